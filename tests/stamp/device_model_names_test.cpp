#include "stamp/device_model_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace qm {
namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DeviceModelNames, TableLookupIsExact) {
    const std::pair<const char*, const char*> rows[] = {
        {"iPhone12,8", "iPhone SE (2nd generation)"},
        {"iPhone8,4", "iPhone SE"},
        {"iPad8,10", "iPad Pro (11-inch) (2nd generation)"},
        {"iPad13,10", "iPad Pro (12.9-inch) (5th generation)"},
        {"iPad7,1", "iPad Pro (12.9-inch) (2nd generation)"},
        {"iPod5,1", "iPod Touch 5"},
        {"iPad2,5", "iPad mini"},
        {"iPhone13,1", "iPhone 12 mini"},
        {"AudioAccessory1,1", "HomePod"},
        {"iPhone99,1", "iPhone99,1"},
        {"iphone12,8", "iphone12,8"},
        {"ThinkPad X1 Carbon Gen 9", "ThinkPad X1 Carbon Gen 9"},
        {"", ""},
    };
    ScopedEnv simulator("SIMULATOR_MODEL_IDENTIFIER", std::nullopt);
    for (const auto& [identifier, name] : rows)
        EXPECT_EQ(DeviceModelNames::marketingName(identifier), name) << identifier;
}

TEST(DeviceModelNames, SimulatorIdentifiersNameTheSimulatedModel) {
    const std::tuple<const char*, std::optional<std::string>, const char*> rows[] = {
        {"x86_64", "iPhone14,2", "Simulator iPhone 13 Pro"},
        {"i386", "iPhone14,2", "Simulator iPhone 13 Pro"},
        {"x86_64", std::nullopt, "Simulator iOS"},
        {"x86_64", "Vision1,1", "Simulator Vision1,1"},
        {"x86_64", "x86_64", "Simulator x86_64"},
    };
    for (const auto& [identifier, simulated, name] : rows) {
        ScopedEnv simulator("SIMULATOR_MODEL_IDENTIFIER", simulated);
        EXPECT_EQ(DeviceModelNames::marketingName(identifier), name)
            << identifier << " " << simulated.value_or("-");
    }
}

TEST(DeviceModelNames, ConfiguredIdentifierComesFirst) {
    ScopedEnv forced("QUILLMARK_MODEL_IDENTIFIER", "iPhone14,5");
    EXPECT_EQ(DeviceModelNames::modelIdentifier(), "iPhone14,5");
    EXPECT_EQ(DeviceModelNames::marketingName(DeviceModelNames::modelIdentifier()), "iPhone 13");
}

TEST(DeviceModelNames, VendorPlaceholdersAreNotModels) {
    for (const char* placeholder :
         {"System Product Name", "To Be Filled By O.E.M.", " Default string\n", "", "  "})
        EXPECT_TRUE(DeviceModelNames::isPlaceholderProductName(placeholder)) << placeholder;
    for (const char* model : {"ThinkPad T14", "XPS 13 9310", "Standard PC (Q35 + ICH9, 2009)"})
        EXPECT_FALSE(DeviceModelNames::isPlaceholderProductName(model)) << model;
}

TEST(DeviceModelNames, DetectedNameIsComputedOnce) {
    const std::string& first = DeviceModelNames::detectedDeviceName();
    ScopedEnv forced("QUILLMARK_MODEL_IDENTIFIER", "iPhone14,5");
    EXPECT_EQ(&DeviceModelNames::detectedDeviceName(), &first);
    EXPECT_EQ(DeviceModelNames::detectedDeviceName(), first);
}

} // namespace
} // namespace qm
