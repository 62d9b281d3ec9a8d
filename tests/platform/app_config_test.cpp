/*
 * Checks AppConfig::loadFrom on the bundled config.json, and on files that are missing, malformed,
 * not an object, partly mistyped, oversized or endless. Each case must map to its ErrorCode, or to
 * a successful load that keeps only the well-typed fields.
 */
#include "platform/app_config.h"
#include "platform/app_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

TEST(AppConfig, ReadsTheBundledConfiguration) {
    auto config = AppConfig::loadFrom(AppPaths::resourcesDir() / "config.json");
    ASSERT_TRUE(config) << config.error().describe();
    EXPECT_FALSE(config->version.empty());
    EXPECT_FALSE(config->bundleId.empty());
    EXPECT_EQ(config->supportAddress.find('@') != std::string::npos, true);
    EXPECT_EQ(config->privacyAddress.rfind("https://", 0), 0u);
}

TEST(AppConfig, BadFilesAreErrors) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::ofstream(folder / "broken.json") << "{\"version\": ";
    std::ofstream(folder / "array.json") << "[1, 2]";
    std::ofstream(folder / "partial.json") << R"({"bundleId": "org.example", "shareLink": 5})";
    // Valid JSON just past the limit: its padding is spaces, so only the size refuses it.
    std::ofstream(folder / "oversized.json") << "{" << std::string(256 * 1024, ' ') << "}";
    const std::tuple<const char*, std::optional<ErrorCode>> rows[] = {
        {"missing.json", ErrorCode::Io},         {"broken.json", ErrorCode::Corrupt},
        {"array.json", ErrorCode::Corrupt},      {"partial.json", std::nullopt},
        {"oversized.json", ErrorCode::TooLarge},
    };
    for (const auto& [name, code] : rows) {
        auto config = AppConfig::loadFrom(folder / name);
        // nullopt stands for a successful load, so partial.json must load even with a mistyped
        // field.
        EXPECT_EQ(config ? std::nullopt : std::optional(config.error().code), code) << name;
    }
    auto partial = AppConfig::loadFrom(folder / "partial.json");
    EXPECT_EQ(partial->bundleId, "org.example");
    // shareLink is the number 5 in the file, so it is skipped and stays an empty string.
    EXPECT_EQ(partial->shareLink, "") << "a value of the wrong type is not taken";
    EXPECT_EQ(partial->version, QUILLMARK_VERSION) << "the build's version when the file names none";
}

// A device that never ends (or a huge file named by mistake) is refused after a bounded read.
TEST(AppConfig, AnEndlessFileIsRefusedAfterABoundedRead) {
    // /dev/zero never reaches end of file, so only the size bound ends the read; the error message
    // names that 256 KiB limit.
    auto config = AppConfig::loadFrom("/dev/zero");
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().code, ErrorCode::TooLarge);
    EXPECT_NE(config.error().message.find("256 KiB"), std::string::npos) << config.error().message;
}

} // namespace
} // namespace qm
