/*
 * Checks how stored pixels and displayed pixels relate under the eight EXIF orientations, how
 * placeOverlays turns overlay elements into placed pictures, and how blendOverStraight compares
 * with Qt's own blending. placeOverlays takes a list of elements, the stored picture size and an
 * orientation. Each element is an image or an on-demand painter with a frame given in displayed
 * coordinates. The call returns either an error with a code, or placed items whose rect and image
 * are in stored coordinates, listed in input order. Elements that would draw nothing are left out
 * of that list.
 */
#include "media/exif_orientation.h"
#include "media/overlay_placement.h"
#include "media/pixel_blend.h"
#include "support/photo_fixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace qm {
namespace {

TEST(ExifOrientation, ReadsTheTagInEitherByteOrderAndIgnoresDamage) {
    // Each orientation from 1 to 8 is built with the fixture's flag both false and true, and the
    // same tag value must come back either way.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        EXPECT_EQ(ExifOrientation::fromApp1(test::exifPayload(orientation, false)), orientation);
        EXPECT_EQ(ExifOrientation::fromApp1(test::exifPayload(orientation, true)), orientation);
    }
    // Values outside 1–8 fall back to 1, the orientation that leaves the picture as stored, just
    // as damaged input does below.
    EXPECT_EQ(ExifOrientation::fromApp1(test::exifPayload(9)), 1) << "out of range";
    EXPECT_EQ(ExifOrientation::fromApp1(test::exifPayload(0)), 1) << "out of range";
    auto truncated = test::exifPayload(6);
    // Thirty bytes keep the header but not a whole entry, so reading must stop at the segment's
    // end instead of running past it.
    truncated.resize(30); // the IFD's entries are cut off
    EXPECT_EQ(ExifOrientation::fromApp1(truncated), 1);
    auto farOffset = test::exifPayload(6);
    farOffset[10] = 0xF0; // IFD0 offset beyond the segment
    EXPECT_EQ(ExifOrientation::fromApp1(farOffset), 1);
    // An APP1 segment that starts like an XMP packet rather than EXIF data is not read as EXIF.
    const std::vector<std::uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n',
                                           's', '.', 'a', 'd', 'o', 'b', 'e'};
    EXPECT_EQ(ExifOrientation::fromApp1(xmp), 1);
}

TEST(ExifOrientation, DisplayedRectanglesMapToExactlyTheSameStoredPixels) {
    // The 7 × 5 grid is not square, so the turning orientations give a different displayed size (5
    // × 7) and mix-ups of width and height show up.
    const QSize stored(7, 5);
    const QRect displayedRect(1, 2, 3, 2);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QSize shown = ExifOrientation::displayedSize(stored, orientation);
        std::set<std::pair<int, int>> shownPixels;
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width(); ++x) {
                // Every stored pixel must land inside the displayed size, and the 35 results must
                // all differ, so the mapping is a bijection.
                const QPoint d = ExifOrientation::storedToDisplayed({x, y}, stored, orientation);
                ASSERT_TRUE(QRect(QPoint(0, 0), shown).contains(d));
                shownPixels.insert({d.x(), d.y()});
            }
        EXPECT_EQ(shownPixels.size(), std::size_t(stored.width() * stored.height())) << "not one-to-one";
        const QRect mapped = ExifOrientation::displayedToStored(displayedRect, stored, orientation);
        int inside = 0;
        for (int y = mapped.top(); y <= mapped.bottom(); ++y)
            for (int x = mapped.left(); x <= mapped.right(); ++x)
                inside +=
                    displayedRect.contains(ExifOrientation::storedToDisplayed({x, y}, stored, orientation));
        EXPECT_EQ(inside, displayedRect.width() * displayedRect.height()) << "orientation " << orientation;
        EXPECT_EQ(mapped.width() * mapped.height(), inside) << "orientation " << orientation;
    }
    // Orientation 6 shows the stored grid turned clockwise: stored top-left is displayed top-right.
    EXPECT_EQ(ExifOrientation::storedToDisplayed({0, 0}, stored, 6), QPoint(4, 0));
}

// Builds a one-colour premultiplied image for overlays whose content only needs to be
// recognisable.
QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Rounding works on edges. The first frame's left 10.4 becomes 10, its top 20.6 becomes 21, and
// its right 30.4 and bottom 30.6 give a 20 × 10 rect. The second frame, (-10, 70, 30, 30), is
// clipped to the 100 × 80 picture as (0, 70, 20, 10). The last frame is 0.2 wide and rounds to no
// width at all.
TEST(PlaceOverlays, RoundsFramesClipsToThePictureAndKeepsOrder) {
    const QSize picture(100, 80);
    const auto placed = placeOverlays({{solid({20, 10}, Qt::red), QRectF(10.4, 20.6, 20, 10)},
                                       {solid({30, 30}, Qt::blue), QRectF(-10, 70, 30, 30)},
                                       {solid({10, 10}, Qt::green), QRectF(200, 200, 10, 10)},
                                       {QImage(), QRectF(0, 0, 10, 10)},
                                       {solid({10, 10}, Qt::green), QRectF(5, 5, 0.2, 10)}},
                                      picture, 1);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->size(), 2u) << "off-picture, null and empty elements draw nothing";
    EXPECT_EQ((*placed)[0].rect, QRect(10, 21, 20, 10));
    EXPECT_EQ((*placed)[1].rect, QRect(0, 70, 20, 10));
    // The image is cut to the clipped 20 × 10 part rather than squeezed into it.
    EXPECT_EQ((*placed)[1].image.size(), QSize(20, 10));
    EXPECT_EQ((*placed)[1].image.pixel(0, 0), QColor(Qt::blue).rgba());
}

TEST(PlaceOverlays, DrawsAnImageWithinAPixelOfItsFrameOneToOneAndScalesOthers) {
    // The red mark sits at the image's last pixel, so any resampling or one-pixel shift would move
    // or blur it.
    QImage marked = solid({21, 10}, Qt::white);
    marked.setPixel(20, 9, qRgb(255, 0, 0));
    const auto placed =
        placeOverlays({{marked, QRectF(0.5, 0, 20.2, 10)}, {solid({5, 5}, Qt::blue), QRectF(40, 40, 20, 10)}},
                      QSize(100, 100), 1);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->size(), 2u);
    // The frame rounds to a width within one pixel of the image's 21, so the rect takes the
    // image's own size and copies it pixel for pixel.
    EXPECT_EQ((*placed)[0].rect, QRect(1, 0, 21, 10)) << "a one-pixel rounding difference is not resampled";
    EXPECT_EQ((*placed)[0].image.pixel(20, 9), qRgb(255, 0, 0));
    EXPECT_EQ((*placed)[1].rect, QRect(40, 40, 20, 10));
    // The 5 × 5 blue image is stretched over the whole 20 × 10 frame, so even its far corner pixel
    // (19, 9) is blue.
    EXPECT_EQ((*placed)[1].image.pixel(19, 9), QColor(Qt::blue).rgba()) << "scaled to fill its frame";
}

TEST(PlaceOverlays, RejectsFramesThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One frame with a NaN or an infinite edge fails the whole call with InvalidArgument instead
    // of producing a partial list.
    for (const QRectF frame : {QRectF(nan, 0, 10, 10), QRectF(0, 0, inf, 10), QRectF(0, -inf, 10, 10)}) {
        const auto placed = placeOverlays({{solid({10, 10}, Qt::red), frame}}, QSize(50, 50), 1);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().code, ErrorCode::InvalidArgument);
    }
    // A finite frame of 2e300 is accepted. It is clipped to the 50 × 40 picture before any pixel
    // is allocated.
    const auto huge =
        placeOverlays({{solid({10, 10}, Qt::red), QRectF(-1e300, -1e300, 2e300, 2e300)}}, QSize(50, 40), 1);
    ASSERT_TRUE(huge);
    ASSERT_EQ(huge->size(), 1u);
    EXPECT_EQ((*huge)[0].rect, QRect(0, 0, 50, 40)) << "a vast frame is clipped, not allocated";
}

// An overlay painted on demand: each pixel holds its own position in the overlay (red x, green y, both
// modulo 256); every request is recorded.
struct PositionPainter {
    // Holds one (frame size, requested part) pair for each time the painter was called.
    std::vector<std::pair<QSize, QRect>> requests;
    // The returned painter captures this object, so the PositionPainter must outlive the
    // placeOverlays call that uses it.
    OverlayPainter painter() {
        // size is the whole rounded frame, part is the wanted piece in frame coordinates, and only
        // a part-sized image is returned.
        return [this](QSize size, QRect part) {
            requests.emplace_back(size, part);
            QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x)
                    image.setPixel(x, y, qRgb((part.x() + x) % 256, (part.y() + y) % 256, 255));
            return image;
        };
    }
};

TEST(PlaceOverlays, AsksAPainterOnlyForThePartOnThePicture) {
    PositionPainter vast;
    // The frame rounds to left -1000 and top 30. The 100 × 80 picture then covers frame columns
    // 1000–1099 and frame rows 0–49, which is part (1000, 0, 100, 50).
    const auto placed =
        placeOverlays({{QImage(), QRectF(-1000.4, 30.2, 200000, 90000), vast.painter()}}, QSize(100, 80), 1);
    ASSERT_TRUE(placed);
    ASSERT_EQ(vast.requests.size(), 1u);
    EXPECT_EQ(vast.requests[0].first, QSize(200000, 90000)) << "the rounded frame's size";
    EXPECT_EQ(vast.requests[0].second, QRect(1000, 0, 100, 50));
    ASSERT_EQ(placed->size(), 1u);
    EXPECT_EQ((*placed)[0].rect, QRect(0, 30, 100, 50));
    // The placed image's first pixel is frame column 1000, so its red holds 1000 % 256, and its
    // last pixel is column 1099 and row 49.
    EXPECT_EQ((*placed)[0].image.pixel(0, 0), qRgb(1000 % 256, 0, 255));
    EXPECT_EQ((*placed)[0].image.pixel(99, 49), qRgb(1099 % 256, 49, 255));

    PositionPainter turned; // orientation 6: displayed 3 × 4 from a stored 4 × 3 grid
    // The displayed picture is 3 × 4, so the frame at (1, 1) covers displayed columns 1–2 and rows
    // 1–3. The painter is asked for that 2 × 3 part in frame coordinates, and the stored rect
    // turns it to 3 × 2.
    const auto stored = placeOverlays({{QImage(), QRectF(1, 1, 500, 700), turned.painter()}}, QSize(4, 3), 6);
    ASSERT_TRUE(stored);
    ASSERT_EQ(turned.requests.size(), 1u);
    EXPECT_EQ(turned.requests[0].second, QRect(0, 0, 2, 3));
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0].rect.size(), QSize(3, 2));

    PositionPainter outside;
    // The frame starts at x 120, beyond the 100-wide picture, so the painter must not be called at
    // all.
    const auto none =
        placeOverlays({{QImage(), QRectF(120, 10, 5000, 5000), outside.painter()}}, QSize(100, 80), 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(outside.requests.empty()) << "nothing lands on the picture, nothing is painted";
}

TEST(PlaceOverlays, LeavesOutOverlaysWithoutAVisiblePixel) {
    // A fully transparent overlay is dropped, while an alpha of 1, barely visible, still counts as
    // a visible pixel.
    const auto placed = placeOverlays({{solid({20, 10}, Qt::transparent), QRectF(0, 0, 20, 10)},
                                       {solid({20, 10}, QColor(0, 0, 0, 1)), QRectF(0, 0, 20, 10)}},
                                      QSize(40, 40), 1);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->size(), 1u);
    EXPECT_EQ(qAlpha((*placed)[0].image.pixel(0, 0)), 1);
}

TEST(PlaceOverlays, TurnsTheImageIntoTheStoredOrientation) {
    // A 2×1 overlay, red then green, at the displayed top-left of a picture stored 4×3 with orientation 6
    // (displayed 3×4, the stored grid turned clockwise): it lands in the stored left column, red below green.
    QImage overlay(2, 1, QImage::Format_ARGB32_Premultiplied);
    overlay.setPixel(0, 0, qRgb(255, 0, 0));
    overlay.setPixel(1, 0, qRgb(0, 255, 0));
    const auto placed = placeOverlays({{overlay, QRectF(0, 0, 2, 1)}}, QSize(4, 3), 6);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->size(), 1u);
    // The stored picture is 4 × 3. Displayed (0, 0) maps to stored (0, 2) and displayed (1, 0) to
    // stored (0, 1), so the placed rect is one column wide, covering stored rows 1–2.
    EXPECT_EQ((*placed)[0].rect, QRect(0, 1, 1, 2));
    // Stored (0, 2) is the rect's second row, so red is at image row 1 and green at row 0.
    EXPECT_EQ((*placed)[0].image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ((*placed)[0].image.pixel(0, 0), qRgb(0, 255, 0));
}

TEST(PixelBlend, MatchesQPainterSourceOverOnOpaqueAndTranslucentBases) {
    // Qt's raster engine is the preview's blender; the compositor agrees with it within a level.
    for (const int alpha : {0, 1, 40, 102, 128, 200, 254, 255})
        for (const int baseAlpha : {255, 180, 60})
            for (const QColor base : {QColor(0, 0, 0), QColor(255, 255, 255), QColor(13, 200, 97)}) {
                // Eight source alphas, including 0 and 255, are tried over three base alphas and
                // three base colours.
                const QColor colour(240, 30, 120, alpha);
                QImage painted(1, 1, QImage::Format_ARGB32_Premultiplied);
                painted.fill(QColor(base.red(), base.green(), base.blue(), baseAlpha));
                QImage overlay(1, 1, QImage::Format_ARGB32_Premultiplied);
                overlay.fill(colour);
                // QPainter's default composition mode is source-over, so this is Qt's reference
                // result for the same pair.
                QPainter(&painted).drawImage(0, 0, overlay);
                // Compared premultiplied: a translucent base's straight colour is only as precise as its
                // alpha.
                const QRgb want = reinterpret_cast<const QRgb*>(painted.constScanLine(0))[0];
                // The raw word is taken from the scanline so that the blend receives the overlay's
                // stored premultiplied value.
                const QRgb source = reinterpret_cast<const QRgb*>(overlay.constScanLine(0))[0];
                const QRgb got = qPremultiply(
                    blendOverStraight(source, qRgba(base.red(), base.green(), base.blue(), baseAlpha)));
                for (const auto& [a, b] : {std::pair{qRed(want), qRed(got)},
                                           {qGreen(want), qGreen(got)},
                                           {qBlue(want), qBlue(got)},
                                           {qAlpha(want), qAlpha(got)}})
                    EXPECT_NEAR(a, b, baseAlpha == 255 ? 1 : 2)
                        << "alpha " << alpha << " over " << base.name().toStdString() << "/" << baseAlpha;
            }
    // A 16-bit base gives a 16-bit result. The source's red of 128 becomes 128 × 257 = 32896, the
    // opaque green base keeps 1 − 128/255 of 65535, and alpha stays full.
    const QRgba64 wide = blendOverStraight(qRgba(128, 0, 0, 128), QRgba64::fromRgba64(0, 65535, 0, 65535));
    EXPECT_NEAR(wide.red(), 128 * 257, 1);
    EXPECT_NEAR(wide.green(), 65535 - 65535 * 128 / 255, 2);
    EXPECT_EQ(wide.alpha(), 65535);
}

} // namespace
} // namespace qm
