#include "stamp/stamp_renderer.h"

#include "stamp/stamp_composer.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// 72 dots per inch: one point of the template is one unit before the painter's scale.
constexpr int kPointDotsPerMeter = 2835;

QRectF aspectFit(const QSizeF& natural, const QRectF& frame) {
    if (natural.isEmpty())
        return frame;
    const QSizeF fitted = natural.scaled(frame.size(), Qt::KeepAspectRatio);
    return {frame.x() + (frame.width() - fitted.width()) / 2,
            frame.y() + (frame.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void paintLabel(QPainter& painter, const StampLabel& label, const QPaintDevice& device) {
    if (label.hidden)
        return;
    if (label.background.alpha > 0)
        painter.fillRect(label.frame, toQColor(label.background));
    if (label.text.empty())
        return;
    QFont font = label.font;
    if (label.fontScale != 1 && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * label.fontScale);
    const QFontMetricsF metrics(font, &device);
    QString text = QString::fromStdString(label.text);
    // A text that still does not fit after shrinking is cut at the end, as the label would show it.
    if (metrics.horizontalAdvance(text) > label.frame.width() + 0.5)
        text = metrics.elidedText(text, Qt::ElideRight, label.frame.width());
    const double baseline =
        label.frame.y() + (label.frame.height() - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(toQColor(label.textColor));
    painter.drawText(QPointF(label.frame.x(), baseline), text);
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
    if (svg.constData() != artworkData_ || svg.size() != artworkBytes_) {
        artworkSize_ = QSvgRenderer(svg).viewBoxF().size();
        artworkData_ = svg.constData();
        artworkBytes_ = svg.size();
        artworkOwner_ = svg;
    }
    return artworkSize_;
}

QImage StampRenderer::logoRaster(const StampImageView& view, const QSize& pixels) const {
    std::size_t key = qHash(view.svg);
    key = key * 31 + static_cast<std::size_t>(pixels.width());
    key = key * 31 + static_cast<std::size_t>(pixels.height());
    if (view.tint)
        key = key * 31 + toQColor(*view.tint).rgba();
    std::lock_guard lock(cacheMutex_);
    if (key == cacheKey_ && !cacheImage_.isNull())
        return cacheImage_;
    QImage raster(pixels, QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    QSvgRenderer svg(view.svg);
    if (svg.isValid()) {
        QPainter painter(&raster);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    if (view.tint)
        raster = StampComposer::tintLogo(*view.tint, raster);
    cacheKey_ = key;
    cacheImage_ = raster;
    return raster;
}

QImage StampRenderer::render(const StampTemplate& stamp, Element element, double scale) const {
    const QSizeF size = elementSize(stamp, element);
    const QSize pixels(static_cast<int>(std::lround(size.width() * scale)),
                       static_cast<int>(std::lround(size.height() * scale)));
    if (!(scale > 0) || pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kPointDotsPerMeter);
    image.setDotsPerMeterY(kPointDotsPerMeter);

    const Color background = element == Element::ViewStamp      ? stamp.viewStamp.background
                             : element == Element::ViewStampTop ? stamp.viewStampTop.background
                                                                : stamp.lblDate.background;
    image.fill(toQColor(background));

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);

    auto paintLogo = [&](const StampImageView& view) {
        if (view.hidden || !view.hasImage() || view.frame.isEmpty())
            return;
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
        painter.save();
        painter.resetTransform();
        painter.drawImage(QPointF(std::round(device.x()), std::round(device.y())),
                          logoRaster(view, logoPixels));
        painter.restore();
    };

    switch (element) {
    case Element::ViewStamp:
        paintLogo(stamp.imgViewStamp);
        for (const StampLabel* label : {&stamp.lblStamp, &stamp.lblDname, &stamp.lblShotBy})
            paintLabel(painter, *label, image);
        break;
    case Element::ViewStampTop:
        paintLogo(stamp.imgViewTop);
        for (const StampLabel* label : {&stamp.lblDeviceNameTop, &stamp.lblShotByTop})
            paintLabel(painter, *label, image);
        break;
    case Element::Date: {
        StampLabel date = stamp.lblDate;
        date.hidden = false;
        date.background = Color::clear();
        date.frame.moveTopLeft({0, 0});
        paintLabel(painter, date, image);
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
    const unsigned a = static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    if (a == 255 || out.isNull())
        return out;
    for (int y = 0; y < out.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = pixel[x];
            auto scaled = [a](unsigned c) { return (c * a + 127) / 255; };
            pixel[x] = qRgba(static_cast<int>(scaled(qRed(p))), static_cast<int>(scaled(qGreen(p))),
                             static_cast<int>(scaled(qBlue(p))), static_cast<int>(scaled(qAlpha(p))));
        }
    }
    return out;
}

} // namespace qm
