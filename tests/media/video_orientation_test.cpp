/*
 * Checks that VideoOrientation, built from a nine-entry display matrix, keeps only the upper-left
 * 2 × 2 and rounds it to entries of −1, 0 and 1, and that its image, point, size and rectangle
 * mappings agree with one another. The parameterised cases compare the four rounded entries, a
 * null matrix must give the identity, and the last test turns a small image through all eight
 * turns and back.
 */
#include "media/video_orientation.h"

#include <gtest/gtest.h>

#include <array>

namespace qm {
namespace {

// Scales each entry by 65536 into a 16.16 fixed-point value (0.5 becomes 32768) at positions 0, 1,
// 3 and 4. The translation entries stay zero and the last entry is 1 << 30.
std::array<std::int32_t, 9> matrix(double a, double b, double c, double d) {
    return {static_cast<std::int32_t>(a * 65536),
            static_cast<std::int32_t>(b * 65536),
            0,
            static_cast<std::int32_t>(c * 65536),
            static_cast<std::int32_t>(d * 65536),
            0,
            0,
            0,
            1 << 30};
}

struct MatrixCase {
    const char* name;
    std::array<std::int32_t, 9> matrix;
    std::array<int, 4> expected; ///< a, b, c, d
};

class VideoOrientationMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(VideoOrientationMatrix, RoundsToAQuarterTurn) {
    const auto& row = GetParam();
    const VideoOrientation orientation = VideoOrientation::fromDisplayMatrix(row.matrix.data());
    EXPECT_EQ((std::array<int, 4>{orientation.a(), orientation.b(), orientation.c(), orientation.d()}),
              row.expected);
}

// The expected rows show that scale is dropped ((0, −0.5, 0.5, 0) gives (0, −1, 1, 0)), a slightly
// rotated matrix snaps to the half turn, a mirror is kept, and a matrix with a zero row or zero
// determinant falls back to the identity.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoOrientationMatrix,
    ::testing::Values(MatrixCase{"Identity", matrix(1, 0, 0, 1), {1, 0, 0, 1}},
                      MatrixCase{"PortraitPhone", matrix(0, 1, -1, 0), {0, 1, -1, 0}},
                      MatrixCase{"ScaledQuarterTurn", matrix(0, -0.5, 0.5, 0), {0, -1, 1, 0}},
                      MatrixCase{"NearlyAHalfTurn", matrix(-0.98, 0.17, -0.17, -0.98), {-1, 0, 0, -1}},
                      MatrixCase{"Mirror", matrix(-1, 0, 0, 1), {-1, 0, 0, 1}},
                      MatrixCase{"Singular", matrix(0, 0, 0, 0), {1, 0, 0, 1}},
                      MatrixCase{"HalfSingular", matrix(1, 0, 0, 0), {1, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoOrientation, NoMatrixIsNoTurn) {
    EXPECT_TRUE(VideoOrientation::fromDisplayMatrix(nullptr).isIdentity());
}

// Every one of the eight turns maps a rectangle and an image consistently, and turning back restores the
// image.
TEST(VideoOrientation, ImagesAndRectanglesTurnTogether) {
    // 7 × 4 rather than square, so a quarter turn must swap the size. Each pixel gets its own
    // colour from x and y, so any misplaced pixel changes the comparison.
    const QSize stored(7, 4);
    QImage image(stored, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 60, 0));
    // Covers stored columns 1 to 3 and rows 2 to 3.
    const QRect storedPatch(1, 2, 3, 2);
    // Four rotations followed by the same four combined with a mirror.
    for (const auto& m :
         {matrix(1, 0, 0, 1), matrix(0, 1, -1, 0), matrix(0, -1, 1, 0), matrix(-1, 0, 0, -1),
          matrix(-1, 0, 0, 1), matrix(1, 0, 0, -1), matrix(0, 1, 1, 0), matrix(0, -1, -1, 0)}) {
        const VideoOrientation orientation = VideoOrientation::fromDisplayMatrix(m.data());
        SCOPED_TRACE(::testing::Message()
                     << orientation.a() << orientation.b() << orientation.c() << orientation.d());
        const QImage shown = orientation.toDisplay(image);
        ASSERT_EQ(shown.size(), orientation.displaySize(stored));
        EXPECT_EQ(orientation.toStored(shown), image);
        // The displayed rectangle covering the patch maps back onto exactly the patch.
        QRect displayed;
        for (int y = storedPatch.top(); y <= storedPatch.bottom(); ++y)
            for (int x = storedPatch.left(); x <= storedPatch.right(); ++x) {
                const QPoint at = orientation.toDisplay(QPoint(x, y), stored);
                EXPECT_EQ(shown.pixel(at), image.pixel(x, y));
                // Grows the displayed rectangle as the union of each mapped pixel's 1 × 1 square.
                displayed |= QRect(at, QSize(1, 1));
            }
        EXPECT_EQ(orientation.storedRect(displayed, stored), storedPatch);
    }
}

} // namespace
} // namespace qm
