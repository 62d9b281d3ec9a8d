/*
 * Checks how AppPaths finds the resource folder. By default it sits at ../share/quillmark next to
 * the running program; QUILLMARK_RESOURCES can point elsewhere. checkResources must name a missing
 * folder, or a missing part of it, together with its path and the variable it came from.
 * ResourcesVariable sets the variable for one scope and puts the earlier value back on exit.
 */
#include "platform/app_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Sets QUILLMARK_RESOURCES for one test (unset when `value` is empty) and restores it afterwards.
class ResourcesVariable {
public:
    explicit ResourcesVariable(const std::string& value) {
        // The old value is copied now, because a later setenv may change what getenv's pointer
        // refers to.
        if (const char* previous = std::getenv("QUILLMARK_RESOURCES"))
            previous_ = previous;
        if (value.empty())
            unsetenv("QUILLMARK_RESOURCES");
        else
            setenv("QUILLMARK_RESOURCES", value.c_str(), 1);
    }
    ~ResourcesVariable() {
        if (previous_)
            setenv("QUILLMARK_RESOURCES", previous_->c_str(), 1);
        else
            unsetenv("QUILLMARK_RESOURCES");
    }

private:
    // Empty when the variable was not set before, so the destructor unsets it again.
    std::optional<std::string> previous_;
};

TEST(AppPaths, ResourcesFollowTheProgramsOwnFolder) {
    // Unset so the default location beside the program is used.
    const ResourcesVariable unset("");
    // On Linux, /proc/self/exe links to the running executable.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(AppPaths::programDir(), program.parent_path());
    EXPECT_EQ(AppPaths::resourcesDir(),
              (program.parent_path() / ".." / "share" / "quillmark").lexically_normal());
    // The build tree's share/quillmark leads to the real resources, so the test programs use them too.
    auto checked = AppPaths::checkResources();
    ASSERT_TRUE(checked) << checked.error().describe();
    EXPECT_TRUE(fs::exists(*checked / "fonts.json"));
}

TEST(AppPaths, AMissingOrIncompleteResourceFolderNamesTheFolder) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // partial gets icons, logos, samples, config.json and fonts.json but no style folder, so
    // "style" is the part named as missing.
    for (const char* folder : {"icons", "logos", "samples"})
        fs::create_directories(root / "partial" / folder);
    std::ofstream(root / "partial" / "config.json") << "{}";
    std::ofstream(root / "partial" / "fonts.json") << "{}";
    const std::tuple<fs::path, std::string> rows[] = {
        {root / "absent",
         "the resource folder is missing (from QUILLMARK_RESOURCES) (" + (root / "absent").string() + ")"},
        {root / "partial",
         "the resource folder lacks style (from QUILLMARK_RESOURCES) (" + (root / "partial").string() + ")"},
    };
    for (const auto& [folder, message] : rows) {
        // Points the variable at this row's folder only until the end of the iteration.
        const ResourcesVariable variable(folder.string());
        auto checked = AppPaths::checkResources();
        ASSERT_FALSE(checked) << folder;
        EXPECT_EQ(checked.error().code, ErrorCode::NotFound);
        EXPECT_EQ(checked.error().describe(), message);
    }
    // Adding style completes the folder, so checkResources now returns its path.
    fs::create_directories(root / "partial" / "style");
    const ResourcesVariable complete((root / "partial").string());
    EXPECT_EQ(AppPaths::checkResources(), root / "partial");
}

} // namespace
} // namespace qm
