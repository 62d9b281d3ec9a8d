#include "media/video_element.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct MappingCase {
    const char* name;
    QRectF preview;     ///< the overlay view's frame in the preview (points, origin top-left)
    QSizeF previewSize; ///< the preview container
    QSizeF videoSize;   ///< the video as displayed
    QRectF expected;    ///< the element's frame (pixels, origin bottom-left)
};

class VideoElementFrame : public ::testing::TestWithParam<MappingCase> {};

TEST_P(VideoElementFrame, MapsThePreviewIntoTheVideo) {
    const MappingCase& row = GetParam();
    const QRectF frame = videoElementFrame(row.preview, row.previewSize, row.videoSize);
    EXPECT_NEAR(frame.x(), row.expected.x(), 1e-6);
    EXPECT_NEAR(frame.y(), row.expected.y(), 1e-6);
    EXPECT_NEAR(frame.width(), row.expected.width(), 1e-6);
    EXPECT_NEAR(frame.height(), row.expected.height(), 1e-6);
}

// A 1920 × 1080 clip recorded upright shows 1080 × 1920; on a 390 × 844 screen its preview is 379.8 × 675.2
// (four fifths of the height). Multipliers: 1080 / 379.8 and 1920 / 675.2.
constexpr double kWm = 1080 / 379.8, kHm = 1920 / 675.2;

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoElementFrame,
    ::testing::Values(MappingCase{"PortraitStampAtTheBottomLeft", QRectF(10, 675.2 - 10 - 50, 150, 50),
                                  QSizeF(379.8, 675.2), QSizeF(1080, 1920),
                                  QRectF(10 * kWm, 10 * kHm, 150 * kWm, 50 * kHm)},
                      MappingCase{"TouchingTheBottomEdgeGivesZero", QRectF(0, 240, 100, 60), QSizeF(400, 300),
                                  QSizeF(800, 600), QRectF(0, 0, 200, 120)},
                      MappingCase{"TopOfThePreviewIsTheTopOfTheVideo", QRectF(20, 0, 100, 60),
                                  QSizeF(400, 300), QSizeF(800, 600), QRectF(40, 480, 200, 120)},
                      MappingCase{"NegativeXBecomesZero", QRectF(-12, 100, 100, 50), QSizeF(400, 300),
                                  QSizeF(800, 600), QRectF(0, 300, 200, 100)},
                      // 390 points wide → 780 ≥ 800 − 40: cut to 760 wide, the height following the aspect
                      // ratio; the y still measures from the view's bottom edge.
                      MappingCase{"WideOverlayIsCutToTheVideoLess20Points", QRectF(-5, 100, 390, 60),
                                  QSizeF(400, 300), QSizeF(800, 600),
                                  QRectF(0, 280, 760, 760 / (780.0 / 120))},
                      MappingCase{"ExactlyTheLimitKeepsItsSize", QRectF(10, 100, 380, 60), QSizeF(400, 300),
                                  QSizeF(800, 600), QRectF(20, 280, 760, 120)},
                      MappingCase{"BelowTheBottomEdgeGoesNegative", QRectF(10, 280, 40, 40), QSizeF(400, 300),
                                  QSizeF(800, 600), QRectF(20, -40, 80, 80)},
                      MappingCase{"EmptyPreviewGivesNothing", QRectF(10, 10, 40, 40), QSizeF(0, 0),
                                  QSizeF(800, 600), QRectF()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm
