/*
 * Checks StampStyleChoice's static tables and its reads and writes through a SettingsStore: each
 * mode's title maps back to that mode, the row lists have fixed sizes, the logo position row is
 * read from a stored string, and rows outside a list leave the store untouched. Every store test
 * starts from a fresh TempHome, so no key is set beforehand.
 */
#include "pipeline/stamp_style_choice.h"

#include "core/settings_store.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Mode = StampStyleChoice::Mode;

TEST(StampStyleChoice, TitlesNameTheFourModes) {
    for (const Mode mode : {Mode::FontStyle, Mode::LogoPosition, Mode::DateFormat, Mode::FontFormat})
        EXPECT_EQ(StampStyleChoice::modeFor(StampStyleChoice::title(mode)), mode);
    // "Font" is not the title of any mode, so modeFor returns an empty result.
    EXPECT_FALSE(StampStyleChoice::modeFor("Font"));
    EXPECT_EQ(StampStyleChoice::rows(Mode::FontStyle).size(), 36u);
    EXPECT_EQ(StampStyleChoice::rows(Mode::DateFormat).size(), 60u);
    EXPECT_EQ(StampStyleChoice::rows(Mode::LogoPosition),
              (std::vector<std::string>{"Left to Text", "Top to Text"}));
    EXPECT_EQ(StampStyleChoice::fonts()[20].name, "HarvestBarnDEMO-Regular");
    EXPECT_EQ(StampStyleChoice::fonts()[20].display, "HarvestBarnr");
}

TEST(StampStyleChoice, LogoPositionReadsRowOneForAnyTextButLeftToText) {
    test::TempHome home;
    SettingsStore& store = home.store();
    EXPECT_EQ(StampStyleChoice::currentIndex(Mode::LogoPosition, store), 0) << "absent";
    // Only the exact text "Left to Text" gives row 0; any other text, even one that differs only
    // in case, gives row 1.
    for (const auto& [text, row] : {std::pair{"Left to Text", 0}, {"Top to Text", 1}, {"left to text", 1}}) {
        store.setString("setLogoPosition", text);
        EXPECT_EQ(StampStyleChoice::currentIndex(Mode::LogoPosition, store), row) << text;
    }
}

TEST(StampStyleChoice, ARowOutsideTheListWritesNothing) {
    test::TempHome home;
    SettingsStore& store = home.store();
    for (const Mode mode : {Mode::FontStyle, Mode::LogoPosition, Mode::DateFormat, Mode::FontFormat}) {
        // Row 60 is past the end of FontStyle (36 rows), LogoPosition (2 rows) and DateFormat (60
        // rows, last index 59), as are -1 and 99 below.
        StampStyleChoice::choose(mode, 60, store);
        StampStyleChoice::save(mode, -1, store);
        StampStyleChoice::save(mode, 99, store);
    }
    // None of the twelve calls above may write a key, so the store stays empty.
    EXPECT_TRUE(store.keys().empty());
}

} // namespace
} // namespace qm
