/*
 * Tests stamp placement by position name: the nine names in a fixed order with a case-sensitive
 * lookup, and the two forms of one placement. The forms are an overlay origin from the container's
 * top left, and pin constants given as leading and bottom distances on a screen of a given width.
 * It also checks names and offsets read from the settings store. Any name outside the nine places
 * like Bottom Left with the same offsets. Each store-backed test uses a fresh temporary home, so
 * absent keys give the defaults.
 */
#include "core/settings_store.h"
#include "stamp/stamp_position.h"
#include "support/console_capture.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

const QSizeF kContainer{300, 400};
const QSizeF kView{100, 50};
// Fields in order xe, ye, xc, yc: edge offsets shift edge positions and centre offsets shift
// centred axes, as the Center rows show.
const PositionOffsets kOffsets{10, 20, 30, 40};

TEST(StampPosition, NamesInIndexOrder) {
    const char* expected[] = {"Top Left",     "Top Center",  "Top Right",     "Center Left", "Center",
                              "Center Right", "Bottom Left", "Bottom Center", "Bottom Right"};
    ASSERT_EQ(StampPosition::names().size(), std::size(expected));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(StampPosition::names()[i], expected[i]);
        EXPECT_EQ(StampPosition::indexOf(expected[i]), i);
    }
    // Lookup is exact and case-sensitive: a lower-case name and the empty string both give -1.
    EXPECT_EQ(StampPosition::indexOf("bottom left"), -1);
    EXPECT_EQ(StampPosition::indexOf(""), -1);
}

TEST(StampPosition, BothFormsForEveryName) {
    // Container 300 × 400, view 100 × 50, xe 10, ye 20, xc 30, yc 40, on a 320-point screen.
    const struct {
        const char* name;
        QPointF origin;
        PinConstants pin;
    } rows[] = {
        {"Top Left", {10, 20}, {10, 330}},       {"Top Center", {130, 20}, {130, 330}},
        {"Top Right", {185, 20}, {185, 330}},    {"Center Left", {10, 215}, {10, 135}},
        {"Center", {130, 215}, {130, 135}},      {"Center Right", {190, 215}, {190, 135}},
        {"Bottom Left", {10, 330}, {10, 25}},    {"Bottom Center", {130, 330}, {130, 25}},
        {"Bottom Right", {185, 330}, {185, 25}}, {"", {10, 330}, {10, 25}},
        {"bottom right", {10, 330}, {10, 25}},   {"Middle", {10, 330}, {10, 25}},
    };
    // Trace for Center: x = (300 − 100) / 2 + xc 30 = 130, y = (400 − 50) / 2 + yc 40 = 215, and
    // pin bottom = 400 − 50 − 215 = 135. For the bottom rows y = 400 − 50 − ye 20 = 330 and pin
    // bottom = ye + 320 × 5 / 320 = 25. The last three names are unknown and match the Bottom Left
    // row.
    for (const auto& row : rows) {
        EXPECT_EQ(StampPosition::placeOverlay(kContainer, kView, row.name, kOffsets), row.origin) << row.name;
        EXPECT_EQ(StampPosition::pinStamp(kContainer, kView, row.name, kOffsets, 320), row.pin) << row.name;
    }
}

TEST(StampPosition, BottomRightWorkedExample) {
    const PositionOffsets offsets{10, 20, 0, 0};
    EXPECT_EQ(StampPosition::placeOverlay(kContainer, kView, "Bottom Right", offsets), QPointF(185, 330));
    EXPECT_EQ(StampPosition::pinStamp(kContainer, kView, "Bottom Right", offsets, 320),
              (PinConstants{185, 25}));
    // The bottom pin grows with screen width by 5 points per 320: at 390 it is 20 + 6.09375.
    EXPECT_EQ(StampPosition::pinStamp(kContainer, kView, "Bottom Right", offsets, 390),
              (PinConstants{185, 20 + 390 * 5.0 / 320}));
}

TEST(StampPosition, CenterOffsetsMoveRightAndDownInBothForms) {
    const QSizeF container{300, 400};
    const QSizeF view{100, 50};
    // Turns a pin back into the frame's top edge, so both forms can be compared as one y.
    auto frameTop = [&](const PinConstants& pin) { return container.height() - view.height() - pin.bottom; };
    const QPointF centred = StampPosition::placeOverlay(container, view, "Center", {});
    EXPECT_EQ(centred, QPointF(100, 175));
    EXPECT_EQ(frameTop(StampPosition::pinStamp(container, view, "Center", {}, 320)), 175);

    // Positive centre offsets move right and down in both forms: 100 + 30 and 175 + 30.
    const QPointF moved = StampPosition::placeOverlay(container, view, "Center", {0, 0, 30, 30});
    EXPECT_EQ(moved, QPointF(130, 205));
    const PinConstants pinned = StampPosition::pinStamp(container, view, "Center", {0, 0, 30, 30}, 320);
    EXPECT_EQ(pinned.leading, 130);
    EXPECT_EQ(frameTop(pinned), 205);
}

TEST(StampPosition, AbsentSettingsPutTheStampAtTheBottomLeft) {
    test::TempHome home;
    const SettingsStore& store = home.store();
    const std::string name = StampPosition::stampPositionName(store);
    EXPECT_EQ(name, "Bottom Left");
    const PositionOffsets offsets = StampPosition::stampOffsets(store);
    // With no keys stored every offset is zero: the origin is 400 − 50 = 350 down at x 0, and the
    // pin keeps only the screen term 390 × 5 / 320.
    EXPECT_EQ(StampPosition::placeOverlay(kContainer, kView, name, offsets), QPointF(0, 350));
    EXPECT_EQ(StampPosition::pinStamp(kContainer, kView, name, offsets, 390),
              (PinConstants{0, 390 * 5.0 / 320}));
    EXPECT_EQ(StampPosition::datePositionName(store), "Bottom Right");
}

TEST(StampPosition, StoredOffsetsAreReadCrosswise) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // The stamp keys swap axes: setYvalue feeds xe and setXvalue feeds ye, while the date keys
    // below map straight across, as the expectations check.
    ASSERT_TRUE(store.setInt("setYvalue", 11));
    ASSERT_TRUE(store.setInt("setXvalue", 22));
    ASSERT_TRUE(store.setInt("setXvalueCenter", 33));
    ASSERT_TRUE(store.setInt("setYvalueCenter", -44));
    ASSERT_TRUE(store.setInt("setdateXvalue", 5));
    ASSERT_TRUE(store.setInt("setDateYvalue", 6));
    ASSERT_TRUE(store.setInt("setDateXvalueCenter", 7));
    ASSERT_TRUE(store.setInt("setDateYvalueCenter", 8));
    ASSERT_TRUE(store.setString("position", "Top Right"));
    ASSERT_TRUE(store.setString("getDatePosition", "Center"));
    const PositionOffsets stamp = StampPosition::stampOffsets(store);
    EXPECT_EQ(stamp.xe, 11);
    EXPECT_EQ(stamp.ye, 22);
    EXPECT_EQ(stamp.xc, 33);
    EXPECT_EQ(stamp.yc, -44);
    const PositionOffsets date = StampPosition::dateOffsets(store);
    EXPECT_EQ(date.xe, 5);
    EXPECT_EQ(date.ye, 6);
    EXPECT_EQ(date.xc, 7);
    EXPECT_EQ(date.yc, 8);
    EXPECT_EQ(StampPosition::stampPositionName(store), "Top Right");
    EXPECT_EQ(StampPosition::datePositionName(store), "Center");
}

TEST(StampPosition, PinDatePrintsTheName) {
    // Captures console output so the name that pinDate prints can be checked; its placement equals
    // the Top Center row of pinStamp.
    test::ConsoleCapture console;
    EXPECT_EQ(StampPosition::pinDate(kContainer, kView, "Top Center", kOffsets, 320),
              (PinConstants{130, 330}));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Top Center"});
}

} // namespace
} // namespace qm
