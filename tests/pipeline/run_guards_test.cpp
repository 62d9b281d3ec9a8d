/*
 * Tests RunGuards, which decides from the settings store and a busy flag whether a stamping run
 * may start, and if not, which refusal applies. It also checks the fixed text shown for each
 * refusal. A table of rows fills a cleared store with only the keys a row names, so an absent key
 * falls to the store's default. Each row then compares check() with the expected refusal, or with
 * none.
 */
#include "core/settings_store.h"
#include "pipeline/run_guards.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(RunGuards, RefusalsInOrder) {
    // One case. Each optional setting is written only when present. refusal is what check() must
    // return, and nullopt means the run may go ahead.
    struct Row {
        const char* name;
        std::optional<bool> deviceLineOff; // "getQuillmark"; nothing = absent
        std::optional<bool> creditLineOff; // "getShotBy"
        std::optional<std::string> creditName;
        bool busy;
        std::optional<RunRefusal> refusal;
    };
    using R = RunRefusal;
    // Read together, the rows fix the precedence: both lines off outranks the placeholder name,
    // and the placeholder outranks busy. The placeholder match is exact and case-sensitive, an
    // empty name passes, and the name is ignored while the credit line is off.
    const Row rows[] = {
        {"fresh store: no name yet", std::nullopt, std::nullopt, std::nullopt, false, R::DefaultCreditName},
        {"placeholder name", false, false, "Your Name", false, R::DefaultCreditName},
        {"placeholder even with the device line off", true, false, "Your Name", false, R::DefaultCreditName},
        {"placeholder before busy", false, false, "Your Name", true, R::DefaultCreditName},
        {"placeholder is case-sensitive", false, false, "your name", false, std::nullopt},
        {"empty name is a name", false, false, "", false, std::nullopt},
        {"credit line off ignores the name", false, true, std::nullopt, false, std::nullopt},
        {"both lines off", true, true, "Jane", false, R::BothLinesOff},
        {"both lines off with the placeholder", true, true, "Your Name", false, R::BothLinesOff},
        {"busy", false, false, "Jane", true, R::Busy},
        {"ready", false, false, "Jane", false, std::nullopt},
    };
    test::TempHome home;
    SettingsStore& store = home.store();
    for (const Row& row : rows) {
        // Cleared for every row so that a key written by an earlier row cannot leak into this one.
        ASSERT_TRUE(store.clear());
        if (row.deviceLineOff) {
            ASSERT_TRUE(store.setBool("getQuillmark", *row.deviceLineOff));
        }
        if (row.creditLineOff) {
            ASSERT_TRUE(store.setBool("getShotBy", *row.creditLineOff));
        }
        if (row.creditName) {
            ASSERT_TRUE(store.setString("setShotByName", *row.creditName));
        }
        EXPECT_EQ(RunGuards::check(store, row.busy), row.refusal) << row.name;
    }
}

TEST(RunGuards, MessagesAreTheUsersExactTexts) {
    EXPECT_EQ(RunGuards::message(RunRefusal::DefaultCreditName),
              "Opps! Seems like default capture text is still there! Please add some text to add stamp.");
    EXPECT_EQ(
        RunGuards::message(RunRefusal::BothLinesOff),
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.");
    EXPECT_EQ(RunGuards::message(RunRefusal::Busy), "Please wait stamping is in process");
}

} // namespace
} // namespace qm
