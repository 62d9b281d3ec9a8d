/*
 * Checks DeviceModelNames: exact lookup of hardware identifiers in a marketing-name table, the
 * simulator and forced-identifier environment variables, rejection of vendor placeholder product
 * names, the model read from a Linux sysfs tree, and caching of the detected name. ScopedEnv
 * changes one environment variable for the length of a scope, so each test sees only the variables
 * it sets.
 */
#include "stamp/device_model_names.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace qm {
namespace {

class ScopedEnv {
public:
    // The previous value is saved before any change; a nullopt value removes the variable instead
    // of setting it empty.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Puts back the saved value, or removes the variable if it did not exist before.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Lookup is exact and case-sensitive: an unknown or differently cased identifier, a non-Apple name
// and the empty string all come back unchanged.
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
    // Cleared so a simulator variable set in the environment cannot change the results.
    ScopedEnv simulator("SIMULATOR_MODEL_IDENTIFIER", std::nullopt);
    for (const auto& [identifier, name] : rows)
        EXPECT_EQ(DeviceModelNames::marketingName(identifier), name) << identifier;
}

TEST(DeviceModelNames, SimulatorIdentifiersNameTheSimulatedModel) {
    // x86_64 and i386 count as simulators: the variable names the simulated model, which is looked
    // up and prefixed; without it the name is Simulator iOS, and an unknown value is prefixed as
    // it stands.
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
    // The forced identifier is returned as the model identifier and maps through the same table.
    ScopedEnv forced("QUILLMARK_MODEL_IDENTIFIER", "iPhone14,5");
    EXPECT_EQ(DeviceModelNames::modelIdentifier(), "iPhone14,5");
    EXPECT_EQ(DeviceModelNames::marketingName(DeviceModelNames::modelIdentifier()), "iPhone 13");
}

TEST(DeviceModelNames, VendorPlaceholdersAreNotModels) {
    // Blank, whitespace-padded and version-like strings all count as placeholders.
    for (const char* placeholder :
         {"System Product Name", "To Be Filled By O.E.M.", " Default string\n", "", "  "})
        EXPECT_TRUE(DeviceModelNames::isPlaceholderProductName(placeholder)) << placeholder;
    for (const char* placeholder : {"System Version", "1.0", "Rev 1.xx", "V2", "x.x"})
        EXPECT_TRUE(DeviceModelNames::isPlaceholderProductName(placeholder)) << placeholder;
    // A real name that contains a revision, such as Rev 1.4, is still a model.
    for (const char* model : {"ThinkPad T14", "XPS 13 9310", "Standard PC (Q35 + ICH9, 2009)", "VivoBook 15",
                              "Raspberry Pi 4 Model B Rev 1.4"})
        EXPECT_FALSE(DeviceModelNames::isPlaceholderProductName(model)) << model;
}

// A sysfs folder of a made-up machine; a missing value leaves its file out.
struct FakeSysfs {
    std::optional<std::string> productName;
    std::optional<std::string> productVersion;
    std::optional<std::string> deviceTreeModel;
    std::string expected;
};

TEST(DeviceModelNames, LinuxModelFromSysfs) {
    // product_name wins when it is real, even over a real product_version; a placeholder name
    // falls back to the version, and two placeholders give Linux. Without DMI files the
    // device-tree model is used with its trailing NUL dropped, and that string is built with
    // length 31 so the NUL reaches the file.
    const FakeSysfs rows[] = {
        {"XPS 13 9310\n", "1.0\n", std::nullopt, "XPS 13 9310"},
        {"System Product Name\n", "ROG STRIX B550-F\n", std::nullopt, "ROG STRIX B550-F"},
        {"To Be Filled By O.E.M.\n", "To Be Filled By O.E.M.\n", std::nullopt, "Linux"},
        {"Default string\n", "Rev 1.xx\n", std::nullopt, "Linux"},
        {"System Product Name\n", "System Version\n", std::nullopt, "Linux"},
        {"20XW0055GE\n", "ThinkPad X1 Carbon Gen 9\n", std::nullopt, "20XW0055GE"},
        {std::nullopt, std::nullopt, std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31),
         "Raspberry Pi 4 Model B Rev 1.4"},
        {std::nullopt, std::nullopt, std::nullopt, "Linux"},
        {"  \n", std::nullopt, std::nullopt, "Linux"},
    };
    for (const FakeSysfs& row : rows) {
        // A fresh folder for each row, so files from one row never show up in the next.
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        const auto write = [&](const std::filesystem::path& relative,
                               const std::optional<std::string>& text) {
            if (!text)
                return;
            std::filesystem::create_directories((root / relative).parent_path());
            // Binary mode writes the bytes exactly, trailing NUL included.
            std::ofstream(root / relative, std::ios::binary) << *text;
        };
        write("class/dmi/id/product_name", row.productName);
        write("class/dmi/id/product_version", row.productVersion);
        write("firmware/devicetree/base/model", row.deviceTreeModel);
        EXPECT_EQ(DeviceModelNames::linuxModelName(root), row.expected)
            << row.productName.value_or("-") << " / " << row.productVersion.value_or("-");
    }
}

TEST(DeviceModelNames, AMachineWithoutAModelIsNoPhoneSimulator) {
    ScopedEnv simulator("SIMULATOR_MODEL_IDENTIFIER", std::nullopt);
    QTemporaryDir empty;
    // Linux, the fallback for an empty tree, passes through the table unchanged and without the
    // Simulator prefix.
    const std::string name =
        DeviceModelNames::marketingName(DeviceModelNames::linuxModelName(empty.path().toStdString()));
    EXPECT_EQ(name, "Linux");
    EXPECT_EQ(name.find("Simulator"), std::string::npos);
}

TEST(DeviceModelNames, DetectedNameIsComputedOnce) {
    // The reference is taken before the forced identifier is set; the same address and value
    // afterwards show the name is computed on the first call and then kept.
    const std::string& first = DeviceModelNames::detectedDeviceName();
    ScopedEnv forced("QUILLMARK_MODEL_IDENTIFIER", "iPhone14,5");
    EXPECT_EQ(&DeviceModelNames::detectedDeviceName(), &first);
    EXPECT_EQ(DeviceModelNames::detectedDeviceName(), first);
}

} // namespace
} // namespace qm
