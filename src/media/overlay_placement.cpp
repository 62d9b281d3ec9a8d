/*
 * Converts overlay elements framed in displayed picture coordinates into pixel blocks on the
 * photo's stored grid, then blends them in. placeOverlays rounds each frame, gets its pixels
 * either from a fixed image (scaled when it does not fit) or from a render callback asked only for
 * the visible part, clips to the picture and remaps every pixel through the EXIF orientation.
 * blendOverlays then writes each placed block into a 32-bit or 64-bit image, skipping fully
 * transparent pixels.
 */
#include "media/overlay_placement.h"

#include "media/exif_orientation.h"
#include "media/pixel_blend.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Far beyond any picture the pixel cap lets through, and small enough that QRect's int arithmetic holds.
constexpr double coordinateLimit = 400'000'000.0;

int roundEdge(double value) {
    // This rounds half up after clamping, so int conversion cannot overflow; for example 2.5
    // becomes 3 and −0.5 becomes 0.
    return int(std::floor(std::clamp(value, -coordinateLimit, coordinateLimit) + 0.5));
}

// The element's pixels covering `visible` (displayed coordinates) when it occupies `rect`.
QImage displayedPixels(const QImage& source, const QRect& rect, const QRect& visible) {
    if (source.size() == rect.size())
        return source.copy(visible.translated(-rect.topLeft()));
    QImage pixels(visible.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode writes the scaled pixels as they are instead of blending them over the
    // transparent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The whole frame is drawn offset by visible's origin, so only the visible part lands in
    // `pixels`.
    painter.drawImage(QRectF(rect.translated(-visible.topLeft())), source);
    return pixels;
}

QImage toStoredOrientation(const QImage& displayed, const QRect& visible, const QRect& stored,
                           QSize storedSize, int orientation) {
    if (orientation == 1)
        return displayed;
    QImage out(stored.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < stored.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < stored.width(); ++x) {
            // Each stored pixel is looked up at its displayed position, relative to visible's
            // origin, so the output is the rotated or mirrored copy of exactly the visible block.
            const QPoint d =
                ExifOrientation::storedToDisplayed(stored.topLeft() + QPoint(x, y), storedSize, orientation) -
                visible.topLeft();
            row[x] = reinterpret_cast<const QRgb*>(displayed.constScanLine(d.y()))[d.x()];
        }
    }
    return out;
}

template <typename Pixel> void blendInto(QImage& image, const PlacedOverlay& overlay) {
    for (int y = 0; y < overlay.rect.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(overlay.image.constScanLine(y));
        auto* base = reinterpret_cast<Pixel*>(image.scanLine(overlay.rect.top() + y)) + overlay.rect.left();
        for (int x = 0; x < overlay.rect.width(); ++x)
            if (source[x] != 0)
                base[x] = blendOverStraight(source[x], base[x]);
    }
}

} // namespace

Result<std::vector<PlacedOverlay>> placeOverlays(const std::vector<OverlayElement>& elements,
                                                 QSize storedSize, int orientation) {
    const QRect picture(QPoint(0, 0), ExifOrientation::displayedSize(storedSize, orientation));
    std::vector<PlacedOverlay> placed;
    for (const OverlayElement& element : elements) {
        const QRectF& f = element.frame;
        if (!std::isfinite(f.x()) || !std::isfinite(f.y()) || !std::isfinite(f.width()) ||
            !std::isfinite(f.height()))
            return fail(ErrorCode::InvalidArgument, "an overlay frame is not a finite rectangle");
        if (element.image.isNull() && !element.render)
            continue;
        const int left = roundEdge(f.left()), top = roundEdge(f.top());
        // Edges are rounded, not the size; for example x 10.4 and width 20.3 give left 10 and
        // right 31, so the width is 21.
        QRect rect(left, top, roundEdge(f.right()) - left, roundEdge(f.bottom()) - top);
        if (rect.width() <= 0 || rect.height() <= 0)
            continue;
        // An image within a pixel of its frame was rendered for it: drawn 1:1, never resampled.
        const QSize imageSize = element.image.size();
        if (!element.render && std::abs(imageSize.width() - rect.width()) <= 1 &&
            std::abs(imageSize.height() - rect.height()) <= 1)
            rect.setSize(imageSize);
        const QRect visible = rect & picture;
        if (visible.isEmpty())
            continue;
        const QImage pixels =
            element.render
                ? element.render(rect.size(), visible.translated(-rect.topLeft()))
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                : displayedPixels(element.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), rect,
                                  visible);
        // A render result of the wrong size is dropped rather than trusted.
        if (pixels.size() != visible.size() || !hasVisiblePixel(pixels))
            continue;
        const QRect stored = ExifOrientation::displayedToStored(visible, storedSize, orientation);
        placed.push_back({toStoredOrientation(pixels, visible, stored, storedSize, orientation), stored});
    }
    return placed;
}

bool hasVisiblePixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(row, row + image.width(), [](QRgb pixel) { return pixel != 0; }))
            return true;
    }
    return false;
}

Error tooSmallForTheStamp(const std::string& path) {
    return {ErrorCode::Unsupported, "the picture is too small to carry the stamp", path};
}

void blendOverlays(QImage& image, const std::vector<PlacedOverlay>& overlays) {
    // The 64-bit formats are written as QRgba64; every other format is treated as 32-bit QRgb.
    const bool wide = image.format() == QImage::Format_RGBX64 || image.format() == QImage::Format_RGBA64;
    for (const PlacedOverlay& overlay : overlays) {
        if (wide)
            blendInto<QRgba64>(image, overlay);
        else
            blendInto<QRgb>(image, overlay);
    }
}

} // namespace qm
