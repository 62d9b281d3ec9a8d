/*
 * Checks CropGeometry's pure functions with plain rectangles: the starting crop for a picture and
 * aspect, moving it within the picture, resizing from a handle with an optional aspect and a
 * minimum side, and fitting an aspect inside a rectangle. Aspect is width over height, and results
 * are compared component by component within 1e-9.
 */
#include "editors/crop_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

using H = CropGeometry::Handle;

// A small tolerance lets results computed by division compare equal to exact expectations.
void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(CropGeometry, TheStartIsTheLargestCentredRectangleOfTheAspect) {
    expectRect(CropGeometry::initial({400, 200}, 1.0), {100, 0, 200, 200});
    expectRect(CropGeometry::initial({200, 400}, 1.0), {0, 100, 200, 200});
    expectRect(CropGeometry::initial({400, 200}, std::nullopt), {0, 0, 400, 200});
    // Aspect 2 on a 400x400 picture gives 400x200, centred by starting at y 100.
    expectRect(CropGeometry::initial({400, 400}, 2.0), {0, 100, 400, 200});
}

TEST(CropGeometry, MovingStopsAtThePictureEdges) {
    struct Row {
        const char* name;
        QPointF delta;
        QRectF expected;
    };
    const QRectF start(100, 100, 50, 50);
    // Moves are clamped: -500 stops at 0, and +500 stops at 200 - 50 = 150 in each direction.
    for (const Row& row : {Row{"inside", {10, -20}, {110, 80, 50, 50}},
                           Row{"past the left and top", {-500, -500}, {0, 0, 50, 50}},
                           Row{"past the right and bottom", {500, 500}, {150, 150, 50, 50}}}) {
        SCOPED_TRACE(row.name);
        expectRect(CropGeometry::moved(start, row.delta, {200, 200}), row.expected);
    }
}

struct ResizeCase {
    const char* name;
    QRectF start;
    H handle;
    QPointF to;
    std::optional<double> aspect;
    QRectF expected;
};

class CropResizeTest : public testing::TestWithParam<ResizeCase> {};

TEST_P(CropResizeTest, TheOppositeCornerStays) {
    const ResizeCase& c = GetParam();
    // Every drag uses a 400x300 picture and a minimum side of 16.
    expectRect(CropGeometry::resized(c.start, c.handle, c.to, {400, 300}, c.aspect, 16), c.expected);
}

// Traces: TopRight to (20, 290) keeps the bottom-left corner (100, 200), so both sides fall to 16
// and the top becomes 200 - 16 = 184. A square drag to (260, 150) takes the longer 160. Dragging
// to (390, 390) stops at 200, the room below before the 300 bottom. Width 300 at aspect 2 gives
// height 150.
INSTANTIATE_TEST_SUITE_P(
    Drags, CropResizeTest,
    testing::Values(
        ResizeCase{"FreeBottomRight",
                   {100, 100, 100, 100},
                   H::BottomRight,
                   {250, 180},
                   std::nullopt,
                   {100, 100, 150, 80}},
        ResizeCase{
            "FreeTopLeft", {100, 100, 100, 100}, H::TopLeft, {50, 150}, std::nullopt, {50, 150, 150, 50}},
        ResizeCase{"FreeClampedToThePicture",
                   {100, 100, 100, 100},
                   H::BottomRight,
                   {900, 900},
                   std::nullopt,
                   {100, 100, 300, 200}},
        ResizeCase{"FreeNeverTurnsInsideOut",
                   {100, 100, 100, 100},
                   H::TopRight,
                   {20, 290},
                   std::nullopt,
                   {100, 184, 16, 16}},
        ResizeCase{"SquareFollowsTheLongerSideOfTheDrag",
                   {100, 100, 100, 100},
                   H::BottomRight,
                   {260, 150},
                   1.0,
                   {100, 100, 160, 160}},
        ResizeCase{"SquareStopsAtTheNearerEdge",
                   {100, 100, 100, 100},
                   H::BottomRight,
                   {390, 390},
                   1.0,
                   {100, 100, 200, 200}},
        ResizeCase{
            "SquareTopLeftStopsAtTheTop", {100, 100, 100, 100}, H::TopLeft, {0, 0}, 1.0, {0, 0, 200, 200}},
        ResizeCase{"SquareShrinksToTheMinimum",
                   {100, 100, 100, 100},
                   H::BottomLeft,
                   {199, 101},
                   1.0,
                   {184, 100, 16, 16}},
        ResizeCase{
            "WideAspectKeepsItsShape", {0, 0, 100, 50}, H::BottomRight, {300, 60}, 2.0, {0, 0, 300, 150}},
        ResizeCase{"MoveHandleLeavesTheSize",
                   {10, 10, 50, 50},
                   H::Move,
                   {300, 300},
                   std::nullopt,
                   {10, 10, 50, 50}}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST(CropGeometry, AFixedAspectFitsInsideTheCurrentRectangleAroundItsCentre) {
    // A 300x100 rectangle with aspect 1 gives the centred 100x100 at x 100; aspect 0.0 leaves the
    // rectangle as it is.
    expectRect(CropGeometry::fitted({0, 0, 300, 100}, 1.0), {100, 0, 100, 100});
    expectRect(CropGeometry::fitted({0, 0, 100, 300}, 1.0), {0, 100, 100, 100});
    expectRect(CropGeometry::fitted({0, 0, 100, 300}, 0.0), {0, 0, 100, 300});
}

TEST(CropGeometry, ATinyPictureIsCroppedWhole) {
    // A 10x8 picture has no room for the 16 minimum, so the square is 8x8, the whole height.
    expectRect(CropGeometry::resized({0, 0, 10, 8}, H::BottomRight, {1, 1}, {10, 8}, 1.0, 16), {0, 0, 8, 8});
}

} // namespace
} // namespace qm
