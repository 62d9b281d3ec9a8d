/*
 * Paints a StampTemplate element, or only a rectangular part of it, into a premultiplied ARGB
 * image at any scale. render, renderPart and renderToWidth all reach paint. paint allocates only
 * the part, fills the background in device pixels, then scales to points and draws the logo and
 * labels. paintLabel chooses by glyph pixel size between Qt's text drawing and cached glyph
 * images, and logoRaster keeps the last logo raster. Both caches are mutable and guarded by
 * cacheMutex_, so const renders may fill them.
 */
#include "stamp/stamp_renderer.h"

#include "stamp/large_raster.h"
#include "stamp/stamp_composer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// 72 dots per inch: one point of the template is one unit before the painter's scale.
constexpr int kPointDotsPerMeter = 2835;

// From this glyph size on (pixels), Qt's painter fills text as outlines, far slower than FreeType's glyph
// rasteriser; larger text is drawn from glyph images instead, up to the size where a glyph image costs more
// memory than a photo's stamp should (filled outlines cost only the pixels painted).
constexpr double kLargeGlyphPixels = 64;
constexpr double kLargestGlyphImage = 1024;

// Every component of a premultiplied pixel times a / 255, rounded, two components per multiplication.
inline QRgb scalePixel(QRgb p, unsigned a) {
    // Red and blue, the two even bytes, are multiplied together; each product fits in 16 bits, so
    // the two halves never overlap.
    unsigned lo = (p & 0x00FF00FFu) * a;
    // (x + x/256 + 128) / 256 divides by 255 with rounding: component 255 at a = 128 gives 32640,
    // then (32640 + 127 + 128) >> 8 = 128.
    lo = ((lo + ((lo >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    unsigned hi = ((p >> 8) & 0x00FF00FFu) * a;
    // Alpha and green are shifted down to multiply; each result already sits in the upper byte of
    // its half, so it is masked in place without a shift back.
    hi = (hi + ((hi >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return hi | lo;
}

QRectF aspectFit(const QSizeF& natural, const QRectF& frame) {
    // An image with no natural size fills the frame as it is; otherwise it is centred, so 200×100
    // in a 100×100 frame becomes 100×50 at y + 25.
    if (natural.isEmpty())
        return frame;
    const QSizeF fitted = natural.scaled(frame.size(), Qt::KeepAspectRatio);
    return {frame.x() + (frame.width() - fitted.width()) / 2,
            frame.y() + (frame.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

} // namespace

QSizeF StampRenderer::elementSize(const StampTemplate& stamp, Element element) {
    switch (element) {
    case Element::ViewStamp:
        return stamp.viewStampSize();
    case Element::ViewStampTop:
        return stamp.viewStampTopSize();
    case Element::Date:
        return stamp.lblDate.frame.size();
    }
    return {};
}

QSizeF StampRenderer::artworkSize(const QByteArray& svg) const {
    std::lock_guard lock(cacheMutex_);
    // Keyed by buffer address and length; holding artworkOwner_ keeps that buffer alive, so the
    // address cannot be reused by other data while it is the key.
    if (svg.constData() != artworkData_ || svg.size() != artworkBytes_) {
        artworkSize_ = QSvgRenderer(svg).viewBoxF().size();
        artworkData_ = svg.constData();
        artworkBytes_ = svg.size();
        artworkOwner_ = svg;
    }
    return artworkSize_;
}

void StampRenderer::paintLabel(QPainter& painter, const StampLabel& label, const QImage& device, double scale,
                               const QRect& part) const {
    if (label.hidden)
        return;
    if (label.background.alpha > 0)
        painter.fillRect(label.frame, toQColor(label.background));
    if (label.text.empty())
        return;
    QFont font = label.font;
    if (label.fontScale != 1 && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * label.fontScale);
    // Laid out at k times the size, in units of 1/k point, so that a fractional size draws exactly as the
    // composer measured it.
    const auto [large, k] = StampComposer::oversampled(font);
    const QFontMetricsF metrics(large, &device);
    QString text = QString::fromStdString(label.text);
    // A text that still does not fit after shrinking is cut at the end, as the label would show it.
    if (metrics.horizontalAdvance(text) / k > label.frame.width() + 0.5)
        text = metrics.elidedText(text, Qt::ElideRight, label.frame.width() * k);
    // Centred vertically with the unscaled line height: a 20-point frame at y 10 with a 14-point
    // line puts the top at 13.
    const QPointF topLeft(label.frame.x(),
                          label.frame.y() + (label.frame.height() - metrics.height() / k) / 2);
    const QColor color = toQColor(label.textColor);
    const double glyphPixels = font.pointSizeF() * scale;
    // Example: a 12-point font at scale 4 is 48 pixels and is drawn as text; at scale 8 it is 96
    // pixels and is drawn from cached glyph images.
    if (glyphPixels < kLargeGlyphPixels || glyphPixels > kLargestGlyphImage) {
        painter.save();
        // Scaling by 1/k undoes the oversampling, so the large font draws at the label's point
        // size; adding the ascent turns the top-left into a baseline.
        painter.scale(1 / k, 1 / k);
        painter.setFont(large);
        painter.setPen(color);
        painter.drawText(topLeft * k + QPointF(0, metrics.ascent()), text);
        painter.restore();
        return;
    }

    // One unwrapped line with a very wide width yields positioned glyph runs for the whole text.
    QTextLayout layout(text, large, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();

    const QRgb premultiplied = qPremultiply(color.rgba());
    painter.save();
    // Replacing the whole transform drops the point scale, so from here glyphs are placed in
    // device pixels of the part.
    painter.setTransform(QTransform::fromTranslate(-part.x(), -part.y()));
    // Held for the whole loop, because glyphs_ is read and filled at every glyph.
    std::lock_guard lock(cacheMutex_);
    if (glyphs_.size() > 4096)
        glyphs_.clear();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        QRawFont raw = run.rawFont();
        // The run's font is in 1/k-point units; dividing by k and multiplying by scale gives the
        // device pixel size, which is also part of the cache key, so each scale has its own glyph
        // images.
        raw.setPixelSize(raw.pixelSize() * scale / k);
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            // Glyph origins are rounded to whole pixels: at this size the shift is invisible.
            const QPointF exact = (topLeft + positions[i] / k) * scale;
            const QPoint origin(static_cast<int>(std::lround(exact.x())),
                                static_cast<int>(std::lround(exact.y())));
            // Glyphs wholly outside the part are neither rasterised nor drawn.
            if (!raw.boundingRect(indexes[i]).translated(origin).intersects(part))
                continue;
            const GlyphKey key{raw.familyName(), raw.styleName(), raw.weight(), raw.pixelSize(), indexes[i]};
            auto it = glyphs_.find(key);
            if (it == glyphs_.end())
                it = glyphs_.emplace(key, rasteriseGlyph(raw, indexes[i])).first;
            painter.drawImage(origin + it->second.offset, coloured(it->second.image, premultiplied));
        }
    }
    painter.restore();
}

StampRenderer::Glyph StampRenderer::rasteriseGlyph(const QRawFont& font, quint32 index) {
    const QImage mask = font.alphaMapForGlyph(index, QRawFont::PixelAntialiasing);
    // The offset is the bounding box corner relative to the glyph's origin, added to the pen
    // position when the glyph is drawn.
    const QRect box = font.boundingRect(index).toAlignedRect();
    Glyph glyph{QImage(), box.topLeft()};
    if (mask.isNull())
        return glyph;
    if (mask.format() != QImage::Format_Alpha8 && mask.format() != QImage::Format_Indexed8 &&
        mask.format() != QImage::Format_Grayscale8) {
        // A colour glyph (emoji) is drawn as it is.
        glyph.image = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return glyph;
    }
    // Coverage masks in any of the three grey formats are stored as Alpha8, the format coloured
    // recognises.
    glyph.image = mask.convertToFormat(QImage::Format_Alpha8);
    return glyph;
}

QImage StampRenderer::coloured(const QImage& glyph, QRgb premultiplied) {
    if (glyph.format() != QImage::Format_Alpha8)
        return glyph;
    QImage image(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < glyph.height(); ++y) {
        const uchar* in = glyph.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each pixel is the premultiplied colour scaled by the coverage, so coverage 0 gives full
        // transparency.
        for (int x = 0; x < glyph.width(); ++x)
            out[x] = scalePixel(premultiplied, in[x]);
    }
    return image;
}

namespace {
constexpr qsizetype kCachedLogoBytes = 1 << 20;
} // namespace

QImage StampRenderer::logoRaster(const StampImageView& view, const QSize& pixels, const QRect& part) const {
    // One key folds together the artwork bytes, its full pixel size, the requested part and the
    // tint, so a change in any of them redraws the logo.
    std::size_t key = qHash(view.svg);
    for (const int value : {pixels.width(), pixels.height(), part.x(), part.y(), part.width(), part.height()})
        key = key * 31 + static_cast<std::size_t>(value);
    if (view.tint)
        key = key * 31 + toQColor(*view.tint).rgba();
    std::lock_guard lock(cacheMutex_);
    if (key == cacheKey_ && !cacheImage_.isNull())
        return cacheImage_;
    // Only the part is allocated; a null raster is returned as it is and is not cached.
    QImage raster = largeRaster(part.size());
    if (raster.isNull())
        return raster;
    raster.fill(Qt::transparent);
    QSvgRenderer svg(view.svg);
    if (svg.isValid()) {
        QPainter painter(&raster);
        painter.setRenderHint(QPainter::Antialiasing);
        // The artwork is drawn over its full pixel size, shifted so that only the requested part
        // lands in the raster; an invalid SVG leaves the raster transparent.
        painter.translate(-part.topLeft());
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    if (view.tint)
        raster = StampComposer::tintLogo(*view.tint, std::move(raster));
    // A preview's logo is redrawn at one size many times (a live drag); a photo-sized one is drawn once and
    // not held after.
    if (raster.sizeInBytes() <= kCachedLogoBytes) {
        cacheKey_ = key;
        cacheImage_ = raster;
    }
    return raster;
}

QImage StampRenderer::render(const StampTemplate& stamp, Element element, double scale) const {
    const QSizeF size = elementSize(stamp, element);
    const QSize pixels(static_cast<int>(std::lround(size.width() * scale)),
                       static_cast<int>(std::lround(size.height() * scale)));
    // The negated test also rejects NaN. Example: 160×40 points at scale 2.5 gives 400×100 pixels.
    if (!(scale > 0) || pixels.isEmpty())
        return {};
    return paint(stamp, element, scale, pixels, QRect(QPoint(0, 0), pixels));
}

QImage StampRenderer::renderPart(const StampTemplate& stamp, Element element, QSize pixels,
                                 QRect part) const {
    const QSizeF size = elementSize(stamp, element);
    if (!(size.width() > 0) || pixels.isEmpty() || part.isEmpty())
        return {};
    // Example: an element 160 points wide asked for 640 pixels has scale 4; at 40 points high, 160
    // rows are drawn even if pixels is taller.
    const double scale = pixels.width() / size.width();
    // The element as `render` sizes it at this scale; the rest of `pixels` stays transparent.
    const QSize drawn(pixels.width(), static_cast<int>(std::lround(size.height() * scale)));
    return paint(stamp, element, scale, drawn, part);
}

QImage StampRenderer::paint(const StampTemplate& stamp, Element element, double scale, QSize pixels,
                            QRect part) const {
    QImage image = largeRaster(part.size());
    if (image.isNull())
        return {};
    // At 72 dots per inch, the font metrics and text layouts made on this image treat one point as
    // one pixel before scaling; the default resolution is put back after painting.
    image.setDotsPerMeterX(kPointDotsPerMeter);
    image.setDotsPerMeterY(kPointDotsPerMeter);

    const Color background = element == Element::ViewStamp      ? stamp.viewStamp.background
                             : element == Element::ViewStampTop ? stamp.viewStampTop.background
                                                                : stamp.lblDate.background;
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.translate(-part.topLeft());
    // Source mode writes the background colour and alpha exactly. Only the drawn rows are filled,
    // so the rest of a taller renderPart request stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), pixels), toQColor(background));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.scale(scale, scale);

    auto paintLogo = [&](const StampImageView& view) {
        if (view.hidden || !view.hasImage() || view.frame.isEmpty())
            return;
        // A bitmap logo is drawn in points and resampled by the painter's smooth transform.
        if (view.svg.isEmpty()) {
            painter.drawImage(aspectFit(view.image.deviceIndependentSize(), view.frame), view.image);
            return;
        }
        const QRectF fitted = aspectFit(artworkSize(view.svg), view.frame);
        // Rasterised at the device size and drawn 1:1, so the artwork is as sharp as the text.
        const QRectF device(fitted.x() * scale, fitted.y() * scale, fitted.width() * scale,
                            fitted.height() * scale);
        const QSize logoPixels(std::max(1, static_cast<int>(std::lround(device.width()))),
                               std::max(1, static_cast<int>(std::lround(device.height()))));
        const QRect logo(
            QPoint(static_cast<int>(std::round(device.x())), static_cast<int>(std::round(device.y()))),
            logoPixels);
        // The visible piece is passed to logoRaster relative to the logo's own corner.
        const QRect shown = logo & part;
        if (shown.isEmpty())
            return;
        painter.save();
        painter.setTransform(QTransform::fromTranslate(-part.x(), -part.y()));
        painter.drawImage(shown.topLeft(), logoRaster(view, logoPixels, shown.translated(-logo.topLeft())));
        painter.restore();
    };

    switch (element) {
    case Element::ViewStamp:
        paintLogo(stamp.imgViewStamp);
        for (const StampLabel* label : {&stamp.lblStamp, &stamp.lblDname, &stamp.lblShotBy})
            paintLabel(painter, *label, image, scale, part);
        break;
    case Element::ViewStampTop:
        paintLogo(stamp.imgViewTop);
        for (const StampLabel* label : {&stamp.lblDeviceNameTop, &stamp.lblShotByTop})
            paintLabel(painter, *label, image, scale, part);
        break;
    case Element::Date: {
        // Drawn from a copy that is made visible, stripped of its own background and moved to the
        // origin, because the date image is the label alone and paint has already filled its
        // background.
        StampLabel date = stamp.lblDate;
        date.hidden = false;
        date.background = Color::clear();
        date.frame.moveTopLeft({0, 0});
        paintLabel(painter, date, image, scale, part);
        break;
    }
    }
    painter.end();
    image.setDotsPerMeterX(QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX());
    image.setDotsPerMeterY(QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterY());
    return image;
}

QImage StampRenderer::renderToWidth(const StampTemplate& stamp, Element element, double pixelWidth) const {
    const QSizeF size = elementSize(stamp, element);
    if (!(size.width() > 0))
        return {};
    return render(stamp, element, pixelWidth / size.width());
}

QImage StampRenderer::bakeOpacity(const QImage& image, double opacity) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Opacity 0.5 gives a = round(127.5) = 128; at 255 the image is only converted and returned.
    const unsigned a = static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    if (a == 255 || out.isNull())
        return out;
    for (int y = 0; y < out.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            pixel[x] = scalePixel(pixel[x], a);
    }
    return out;
}

} // namespace qm
