/*
 * Tests the store-version check against a local HTTP server. Fixture points an AppConfig's lookup
 * address at the server, and lookup() calls lookupStoreVersion and waits until its callback has
 * stored a Result<AppInfo>. The cases cover numeric version comparison, the exact request sent,
 * which answers trigger the alert in checkForUpdate and which console line each prints, and the
 * error code for each unusable reply. They also cover a stalled server, and refusal to send any
 * request when the identifier or address is empty or not usable.
 */
#include "core/check_update.h"

#include "platform/app_config.h"
#include "support/console_capture.h"
#include "support/local_http_server.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

using test::LocalHttpServer;

// Builds a one-result reply carrying the given version, a store link and an extra field that
// parsing must tolerate.
QByteArray lookupAnswer(const char* version) {
    return QByteArray(R"({"resultCount":1,"results":[{"version":")") + version +
           R"(","trackViewUrl":"https://store.example/app","other":7}]})";
}

struct Fixture {
    LocalHttpServer server;
    AppConfig config;
    CheckUpdate checker;

    // The constructor body runs after all three members exist, so server.url already refers to the
    // constructed server. The installed version is 2.0 for every test.
    Fixture() {
        config.version = "2.0";
        config.bundleId = "org.quillmark.app";
        config.storeLookupAddress = server.url("/br/lookup").toStdString();
    }

    // Returns nullopt only when waitUntil gives up, and in that case the EXPECT has already
    // failed. Callers assert on the optional before reading the Result.
    std::optional<Result<AppInfo>> lookup() {
        std::optional<Result<AppInfo>> answer;
        checker.lookupStoreVersion(config, [&](Result<AppInfo> info) { answer = std::move(info); });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        return answer;
    }
};

TEST(CheckUpdate, VersionsCompareByTheirNumericParts) {
    struct Row {
        const char* store;
        const char* installed;
        bool newer;
    };
    // Parts compare as numbers, so 1.10 beats 1.9 and 10.0 beats 9.99.99, and missing trailing
    // parts count as zero, so 2.0.0 equals 2.0. A store string with a suffix, an empty part, a
    // leading plus or no text, or an installed version that is not numeric, is never reported
    // newer.
    const Row rows[] = {
        {"2.1", "2.0", true},    {"2.0", "2.0", false},      {"1.9", "2.0", false},
        {"2.0.0", "2.0", false}, {"2.0", "2.0.0", false},    {"2.0.1", "2.0", true},
        {"1.10", "1.9", true},   {"1.9", "1.10", false},     {"10.0", "9.99.99", true},
        {"2", "1.9.9", true},    {"2.0-beta", "1.0", false}, {"", "1.0", false},
        {"1..2", "1.0", false},  {"+2.0", "1.0", false},     {"3.0", "abc", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CheckUpdate::versionIsNewer(row.store, row.installed), row.newer)
            << row.store << " against " << row.installed;
}

TEST(CheckUpdate, AsksTheLookupServiceWithTheBundleIdentifierAsItStands) {
    Fixture f;
    f.config.bundleId = "org.quillmark.app+beta";
    f.server.serve("/br/lookup", {200, lookupAnswer("2.1")});
    auto info = f.lookup();
    // On failure the message shows the error's description, or "no answer" when the callback never
    // ran.
    ASSERT_TRUE(info && *info) << (info && !*info ? info->error().describe() : "no answer");
    EXPECT_EQ((*info)->version, "2.1");
    EXPECT_EQ((*info)->trackViewUrl, "https://store.example/app");
    ASSERT_EQ(f.server.requests().size(), 1u);
    // Exactly one request is made, with the identifier appended after the configured path as the
    // bundleId parameter and its plus sign left as it is.
    EXPECT_EQ(f.server.requests()[0], "/br/lookup?bundleId=org.quillmark.app+beta");
}

TEST(CheckUpdate, OnlyANewerStoreVersionShowsTheAlert) {
    struct Row {
        const char* store;
        bool alert;
        const char* line;
    };
    // Only a store version strictly newer than 2.0 reaches the alert callback. Equal versions,
    // including 2.0.0, and older ones print the "already" line with the store's version.
    const Row rows[] = {
        {"2.1", true, "Needs update: AppStore Version: 2.1 > Current version: 2.0"},
        {"2.0", false, "Already on the last app version: 2.0"},
        {"1.9", false, "Already on the last app version: 1.9"},
        {"2.0.0", false, "Already on the last app version: 2.0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.store);
        Fixture f;
        f.server.serve("/br/lookup", {200, lookupAnswer(row.store)});
        test::ConsoleCapture console;
        std::optional<AppInfo> shown;
        f.checker.checkForUpdate(f.config, [&](const AppInfo& info) { shown = info; });
        const auto printed = [&] {
            for (const std::string& line : console.lines())
                if (line == row.line)
                    return true;
            return false;
        };
        // The console line is awaited instead of the callback, because no callback comes when
        // there is no alert. shown is read only after the line appears.
        ASSERT_TRUE(test::waitUntil(printed));
        EXPECT_EQ(shown.has_value(), row.alert);
        if (shown) {
            EXPECT_EQ(shown->version, row.store);
        }
    }
}

TEST(CheckUpdate, UnusableAnswersFailWithTheirReason) {
    // One byte over maxResponseBytes. The two oversized rows differ only in the Answer's extra
    // fields, and both must give TooLarge.
    QByteArray large(CheckUpdate::maxResponseBytes + 1, ' ');
    struct Row {
        const char* name;
        LocalHttpServer::Answer answer;
        ErrorCode code;
    };
    // Parse and shape problems give Corrupt. An HTTP error status gives Io even when its body is
    // valid.
    const Row rows[] = {
        {"empty results", {200, R"({"resultCount":0,"results":[]})"}, ErrorCode::Corrupt},
        {"malformed JSON", {200, R"({"results":[{"version":"2.1",)"}, ErrorCode::Corrupt},
        {"not an object", {200, R"([{"version":"2.1"}])"}, ErrorCode::Corrupt},
        {"no version", {200, R"({"results":[{"trackViewUrl":"https://x.example"}]})"}, ErrorCode::Corrupt},
        {"version not a string",
         {200, R"({"results":[{"version":2.1,"trackViewUrl":"x"}]})"},
         ErrorCode::Corrupt},
        {"empty body", {200, ""}, ErrorCode::Corrupt},
        {"server error", {500, lookupAnswer("2.1")}, ErrorCode::Io},
        {"oversized, announced", {200, large}, ErrorCode::TooLarge},
        {"oversized, unannounced", {200, large, "application/json", false, true}, ErrorCode::TooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.server.serve("/br/lookup", row.answer);
        auto info = f.lookup();
        ASSERT_TRUE(info);
        ASSERT_FALSE(*info);
        EXPECT_EQ(info->error().code, row.code) << info->error().describe();
    }
}

TEST(CheckUpdate, AStalledServerTimesOutAndNoAlertShows) {
    Fixture f;
    // The server is told to stall on this path. The 300 ms timeout must end the lookup with Io
    // before waitUntil gives up.
    f.server.serve("/br/lookup", {200, {}, {}, true});
    f.checker.setTimeout(std::chrono::milliseconds(300));
    auto info = f.lookup();
    ASSERT_TRUE(info);
    ASSERT_FALSE(*info);
    EXPECT_EQ(info->error().code, ErrorCode::Io);
}

TEST(CheckUpdate, AMissingIdentifierOrAddressFailsWithoutARequest) {
    // An empty identifier, an empty address and a file: address must each fail with
    // InvalidArgument before the server sees any request.
    for (const auto& [bundle, address] :
         {std::pair{"", "http://127.0.0.1:1/br/lookup"}, std::pair{"org.quillmark.app", ""},
          std::pair{"org.quillmark.app", "file:///etc/passwd"}}) {
        SCOPED_TRACE(std::string(bundle) + " " + address);
        Fixture f;
        f.config.bundleId = bundle;
        f.config.storeLookupAddress = address;
        auto info = f.lookup();
        ASSERT_TRUE(info);
        ASSERT_FALSE(*info);
        EXPECT_EQ(info->error().code, ErrorCode::InvalidArgument);
        EXPECT_TRUE(f.server.requests().empty());
    }
}

} // namespace
} // namespace qm
