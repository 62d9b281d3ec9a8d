/*
 * Tests PositionDrag, which follows a stamp element through the phases of a pan. It names the
 * nearest of nine positions by joining a vertical band and a horizontal band, and keeps an index
 * and offsets for that position. Began and Changed pull the frame back inside the screen width and
 * the picture height, then move it by the translation; Ended names the place without moving it. A
 * small element's band depends on where its middle lies against 0.33 and 0.66 of the area, a large
 * one's on its distance from the centred position. saved() gives the values to store and raises
 * edge offsets below 5 to 5.
 */
#include "pipeline/position_drag.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// A 320 × 568 screen whose picture area is 320 × 400 points.
const DragMetrics kMetrics{QSizeF(320, 568), QSizeF(320, 400)};

// One table row: a start frame and the total translation, then the expected position name, index
// and horizontal and vertical offsets.
struct DragCase {
    const char* name;
    QRectF start;
    QPointF translation;
    const char* expectedName;
    int index;
    double horizontal;
    double vertical;
};

class PositionDragTableTest : public testing::TestWithParam<DragCase> {};

// A 60 × 20 element from the middle of the picture, one pan (began, changed, ended) to each position.
TEST_P(PositionDragTableTest, ADragEndsInItsNamedPositionWithItsOffsets) {
    const DragCase& c = GetParam();
    PositionDrag drag(6, 0, 0);
    // The translation is split into two halves, for Began and for Changed, so the frame must end
    // at the start plus the whole translation.
    QRectF frame = drag.handle(PositionDrag::Phase::Began, c.start, c.translation * 0.5, kMetrics);
    frame = drag.handle(PositionDrag::Phase::Changed, frame, c.translation * 0.5, kMetrics);
    frame = drag.handle(PositionDrag::Phase::Ended, frame, {}, kMetrics);
    EXPECT_EQ(frame.topLeft(), c.start.topLeft() + c.translation);
    EXPECT_EQ(drag.name(), c.expectedName);
    EXPECT_EQ(drag.index(), c.index);
    EXPECT_DOUBLE_EQ(drag.horizontalOffset(), c.horizontal);
    EXPECT_DOUBLE_EQ(drag.verticalOffset(), c.vertical);
}

// The middle of this frame is at (130, 110), inside the centre bands of the 320 × 400 area.
const QRectF kMiddle(100, 100, 60, 20);

INSTANTIATE_TEST_SUITE_P(
    NinePositions, PositionDragTableTest,
    testing::Values(DragCase{"TopLeft", kMiddle, {-80, -80}, "Top Left", 0, 20, 20},
                    DragCase{"TopCenter", kMiddle, {50, -80}, "Top Center", 1, 20, 20},
                    DragCase{"TopRight", kMiddle, {150, -80}, "Top Right", 2, 10, 20},
                    DragCase{"CenterLeft", kMiddle, {-80, 110}, "Center Left", 3, 20, 20},
                    DragCase{"Center", kMiddle, {50, 110}, "Center", 4, 20, 20},
                    DragCase{"CenterRight", kMiddle, {150, 110}, "Center Right", 5, 10, 20},
                    DragCase{"BottomLeft", kMiddle, {-80, 250}, "Bottom Left", 6, 20, 30},
                    DragCase{"BottomCenter", kMiddle, {50, 250}, "Bottom Center", 7, 20, 30},
                    DragCase{"BottomRight", kMiddle, {150, 250}, "Bottom Right", 8, 10, 30},
                    // Left of and above the centre lines a centre offset is 0.
                    DragCase{"CenterLeftOfTheMiddle", kMiddle, {0, 80}, "Center", 4, 0, 0}),
    [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// Pull-back keeps a margin of 5: (2, −4) becomes (5, 5), and (300, 390) becomes (320 − 60 − 5, 400
// − 20 − 5) = (255, 375). A frame that is already inside stays where it is.
TEST(PositionDrag, AnElementOutsideIsPulledBackBeforeItMoves) {
    // Horizontally the screen's width bounds it, vertically the picture's height.
    EXPECT_EQ(PositionDrag::pullBack(QRectF(2, -4, 60, 20), kMetrics), QRectF(5, 5, 60, 20));
    EXPECT_EQ(PositionDrag::pullBack(QRectF(300, 390, 60, 20), kMetrics), QRectF(255, 375, 60, 20));
    EXPECT_EQ(PositionDrag::pullBack(QRectF(40, 50, 60, 20), kMetrics), QRectF(40, 50, 60, 20));

    PositionDrag drag(0, 0, 0);
    const QRectF moved =
        drag.handle(PositionDrag::Phase::Changed, QRectF(-30, 0, 60, 20), {10, 10}, kMetrics);
    EXPECT_EQ(moved, QRectF(15, 15, 60, 20)) << "pulled to 5, then moved by the translation";
    // The end of the gesture names the place without moving it.
    EXPECT_EQ(drag.handle(PositionDrag::Phase::Ended, QRectF(-30, 0, 60, 20), {10, 10}, kMetrics),
              QRectF(-30, 0, 60, 20));
}

TEST(PositionDrag, BandsOfSmallElementsAtTheThresholds) {
    const double h = 20;
    // An element no taller than a third of the picture has its middle compared with 0.33 × 400 =
    // 132 and 0.66 × 400 = 264. At 132 it is already Center. At 264 it keeps its previous band,
    // and an empty band stays empty; one point past 264 it is Bottom. The same rule keeps Left at
    // exactly 0.66 of the width.
    const double lower = 0.33 * 400, upper = 0.66 * 400;
    const auto at = [h](double middle) { return QRectF(100, middle - h / 2, 60, h); };
    EXPECT_EQ(PositionDrag::verticalBand(at(lower), kMetrics, "Top"), "Center") << "exactly 0.33 is Center";
    EXPECT_EQ(PositionDrag::verticalBand(at(upper), kMetrics, "Top"), "Top") << "exactly 0.66 keeps its band";
    EXPECT_EQ(PositionDrag::verticalBand(at(upper), kMetrics, ""), "");
    EXPECT_EQ(PositionDrag::verticalBand(at(upper + 1), kMetrics, "Top"), "Bottom");
    EXPECT_EQ(PositionDrag::horizontalBand(QRectF(0.66 * 320 - 30, 0, 60, 20), kMetrics, "Left"), "Left");
}

TEST(PositionDrag, BandsOfLargeElementsFollowTheCentredPosition) {
    // 150 points tall (over a third of 400): centred is y = 125, within 568 × 40 / 568 = 40 points.
    const double e = 40;
    // One point beyond the 40-point tolerance on either side gives Top or Bottom, while exactly at
    // the tolerance it stays Center.
    EXPECT_EQ(PositionDrag::verticalBand(QRectF(0, 125 - e - 1, 60, 150), kMetrics, ""), "Top");
    EXPECT_EQ(PositionDrag::verticalBand(QRectF(0, 125 + e + 1, 60, 150), kMetrics, ""), "Bottom");
    EXPECT_EQ(PositionDrag::verticalBand(QRectF(0, 125 + e, 60, 150), kMetrics, ""), "Center");
    // 200 points wide on a 320-point screen: centred at x = 60 within 320 × 20 / 320 = 20 points.
    EXPECT_EQ(PositionDrag::horizontalBand(QRectF(39, 0, 200, 20), kMetrics, ""), "Left");
    EXPECT_EQ(PositionDrag::horizontalBand(QRectF(81, 0, 200, 20), kMetrics, ""), "Right");
    EXPECT_EQ(PositionDrag::horizontalBand(QRectF(60, 0, 200, 20), kMetrics, ""), "Center");
}

TEST(PositionDrag, NamesJoinTheBandsAndCenterCenterIsCenter) {
    // Center with Center collapses to one word; otherwise the vertical band comes first. A name
    // with an empty vertical band, such as " Left", has no offsets.
    EXPECT_EQ(PositionDrag::positionName("Center", "Center"), "Center");
    EXPECT_EQ(PositionDrag::positionName("Bottom", "Center"), "Bottom Center");
    EXPECT_EQ(PositionDrag::positionName("Center", "Left"), "Center Left");
    EXPECT_FALSE(PositionDrag::offsetsFor(" Left", QRectF(0, 0, 10, 10), QSizeF(320, 400)));
}

TEST(PositionDrag, ANameOutsideTheNineChangesNeitherIndexNorOffsets) {
    // The vertical band of a small element at exactly 0.66 stays empty on the first event.
    PositionDrag drag(7, 12, 34);
    drag.handle(PositionDrag::Phase::Ended, QRectF(10, 0.66 * 400 - 10, 60, 20), {}, kMetrics);
    // " Left" is not one of the nine names, so the index 7 and offsets 12 and 34 from the
    // constructor are kept.
    EXPECT_EQ(drag.name(), " Left");
    EXPECT_EQ(drag.index(), 7);
    EXPECT_EQ(drag.horizontalOffset(), 12);
    EXPECT_EQ(drag.verticalOffset(), 34);
}

TEST(PositionDrag, TheMarginRuleRaisesEdgeOffsetsUnderFiveButNotCentreOnes) {
    PositionDrag corner(0, 0, 0);
    // Moved by (−2, −2) from (5, 5), the live horizontal offset is 3, but saved() raises both
    // offsets to 5. An element named Center saves 0 on both axes.
    corner.handle(PositionDrag::Phase::Changed, QRectF(5, 5, 60, 20), {-2, -2}, kMetrics);
    EXPECT_EQ(corner.name(), "Top Left");
    EXPECT_EQ(corner.horizontalOffset(), 3);
    const PositionDrag::Saved saved = corner.saved();
    EXPECT_EQ(saved.horizontal, 5);
    EXPECT_EQ(saved.vertical, 5);
    EXPECT_EQ(saved.name, "Top Left");

    PositionDrag centre(0, 0, 0);
    centre.handle(PositionDrag::Phase::Ended, QRectF(130, 190, 60, 20), {}, kMetrics);
    ASSERT_EQ(centre.name(), "Center");
    EXPECT_EQ(centre.saved().horizontal, 0);
    EXPECT_EQ(centre.saved().vertical, 0);

    // Without a drag the bands are empty, so the stored edge offsets get the margin too.
    const PositionDrag untouched(8, 2.9, 7.9);
    // Index 8 gives the name Bottom Right. 2.9 is below 5 and becomes 5, while 7.9 is stored as
    // its integer part, 7.
    EXPECT_EQ(untouched.saved().horizontal, 5);
    EXPECT_EQ(untouched.saved().vertical, 7) << "integer part";
    EXPECT_EQ(untouched.saved().name, "Bottom Right");
}

} // namespace
} // namespace qm
