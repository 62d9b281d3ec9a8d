/*
 * Tests `ColorValues` in three parts: parsing hex text into a `Color`, formatting a `Color` back
 * as hex, and the recent-colours list kept in a `SettingsStore`. A table of text inputs fixes how
 * surrounding junk is trimmed, how the trimmed length chooses a format and what a failed scan
 * yields. The formatter's rows fix truncation, clamping and the dropped alpha, and a round trip
 * checks the two agree on typical values. The last two tests push colours into the store of a
 * temporary home and read the list back.
 */
#include "core/settings_store.h"
#include "stamp/color_values.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct HexRow {
    const char* text;
    int red, green, blue, alpha;
};

// After trimming, 3, 6 or 8 characters select shorthand, RGB or ARGB; any other length gives
// opaque black. A scan that stops early keeps only the digits before the stop: "12zz34" scans 0x12
// as a six-digit value, so it lands in blue.
const HexRow kHexRows[] = {
    {"#ff670b", 255, 103, 11, 255},
    {"ff670b", 255, 103, 11, 255},
    {"#FF670B", 255, 103, 11, 255},
    {" #FFF ", 255, 255, 255, 255},
    {"#abc", 0xAA, 0xBB, 0xCC, 255},
    {"80ff0000", 255, 0, 0, 128},
    {"#00000000", 0, 0, 0, 0},
    {"\t#1a2b3c;\n", 0x1A, 0x2B, 0x3C, 255},
    {"  ##12345678!!", 0x34, 0x56, 0x78, 0x12},
    {"12345", 0, 0, 0, 255},
    {"", 0, 0, 0, 255},
    {"###", 0, 0, 0, 255},
    {"zz12", 0, 0, 0, 255},
    {"zz1234", 0, 0, 0, 255},       // six characters, nothing scanned: 0
    {"12zz34", 0, 0, 0x12, 255},    // scanning stops at the first z
    {"1 2", 0, 0, 17, 255},         // the inner space is kept: three characters, v = 1
    {"0x1234", 0, 0x12, 0x34, 255}, // the scanner's optional prefix
    {"123456789", 0, 0, 0, 255},
    {"ﬀé12", 0, 0, 0, 255}, // letters outside ASCII are kept by the trimming
};

TEST(ColorValues, ColorFromHexTable) {
    for (const HexRow& row : kHexRows) {
        const Color c = ColorValues::colorFromHex(row.text);
        // Expected channels are the byte values divided by 255 and compared exactly.
        EXPECT_EQ(c, (Color{row.red / 255.0, row.green / 255.0, row.blue / 255.0, row.alpha / 255.0}))
            << '"' << row.text << '"';
    }
}

TEST(ColorValues, HexStringTruncatesAndIgnoresAlpha) {
    const struct {
        Color color;
        const char* expected;
    } rows[] = {
        {{0.5, 0.25, 1.0, 1.0}, "#7F3FFF"},
        {Color::black(), "#000000"},
        {Color::white(), "#FFFFFF"},
        {Color::clear(), "#000000"},
        {{1.0, 103 / 255.0, 11 / 255.0, 0.3}, "#FF670B"},
        {{0.999, 0.0039, 0.004, 1}, "#FE0001"},
        {{-0.5, 1.5, 0.5, 1}, "#00FF7F"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ColorValues::hexString(row.color), row.expected) << row.expected;
}

TEST(ColorValues, HexRoundTripOfEveryPaletteLikeValue) {
    for (const char* hex : {"#FF670B", "#000000", "#FFFFFF", "#12AB9C", "#808080"})
        EXPECT_EQ(ColorValues::hexString(ColorValues::colorFromHex(hex)), hex);
}

TEST(ColorValues, PushRecentColorShiftsTheFirstFive) {
    test::TempHome home;
    SettingsStore& store = home.store();
    const Color c{0.1, 0.2, 0.3, 1};
    store.storeRecentColors(std::vector<Color>(5, Color::white()));
    ColorValues::pushRecentColor(store, c);
    ColorValues::pushRecentColor(store, c);
    EXPECT_EQ(store.loadRecentColors(),
              (std::vector<Color>{c, c, Color::white(), Color::white(), Color::white()}));

    const Color a{1, 0, 0, 1}, b{0, 1, 0, 1}, d{0, 0, 1, 1}, e{1, 1, 0, 1}, f{0, 1, 1, 1}, g{1, 0, 1, 1};
    store.storeRecentColors({a, b, d, e, f, g});
    ColorValues::pushRecentColor(store, c);
    // Only the first five slots shift: c goes in front, f falls out of slot five, and g in slot
    // six stays.
    EXPECT_EQ(store.loadRecentColors(), (std::vector<Color>{c, a, b, d, e, g}));
}

// A missing list starts with the pushed colour, and a short list grows by one at the front.
TEST(ColorValues, PushRecentColorOnAShortOrMissingList) {
    test::TempHome home;
    SettingsStore& store = home.store();
    const Color a{1, 0, 0, 1}, b{0, 1, 0, 1};
    ColorValues::pushRecentColor(store, a);
    EXPECT_EQ(store.loadRecentColors(), (std::vector<Color>{a}));
    ColorValues::pushRecentColor(store, b);
    EXPECT_EQ(store.loadRecentColors(), (std::vector<Color>{b, a}));
}

} // namespace
} // namespace qm
