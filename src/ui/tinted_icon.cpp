/*
 * Makes single-colour icons from the SVG files in resources/icons. Each name's file is parsed once
 * into a QSvgRenderer that is cached for the life of the program and shared by every icon and
 * image drawn from it. paint draws the artwork at the requested pixel size and then replaces its
 * colour with the tint while keeping its alpha. TintedIconEngine runs that at whatever
 * device-pixel size Qt asks for, choosing the selected colour for checked or selected icons and
 * fading disabled ones.
 */
#include "ui/tinted_icon.h"

#include "platform/app_paths.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <map>
#include <memory>

namespace qm {

namespace {

QString iconPath(const QString& name) {
    return QString::fromStdString((AppPaths::resourcesDir() / "icons").string()) + QLatin1Char('/') + name +
           QStringLiteral(".svg");
}

/// Parsed SVG documents by name, shared by every icon of the same artwork (main thread only).
std::shared_ptr<QSvgRenderer> renderer(const QString& name) {
    static std::map<QString, std::shared_ptr<QSvgRenderer>> cache;
    // operator[] leaves an empty slot for a name whose file fails to parse, so that file is tried
    // again on the next request rather than cached as a failure.
    auto& slot = cache[name];
    if (!slot) {
        auto made = std::make_shared<QSvgRenderer>(iconPath(name));
        if (!made->isValid())
            return nullptr;
        slot = std::move(made);
    }
    return slot;
}

QImage paint(QSvgRenderer& svg, const QSize& size, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), size));
    // SourceIn keeps only the colour's pixels where the artwork has alpha, so the tint takes the
    // artwork's shape whatever colour the SVG was drawn in.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(std::shared_ptr<QSvgRenderer> svg, QColor color, QColor selected)
        : svg_(std::move(svg)), color_(color), selected_(selected.isValid() ? selected : color) {}

    QIconEngine* clone() const override { return new TintedIconEngine(svg_, color_, selected_); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Rendering at the rect's size times the device's ratio (a 24 × 24 rect at ratio 2 gives
        // 48 × 48) and tagging the pixmap with that ratio keeps it sharp while it is still drawn
        // into the logical rect.
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap pix = pixmap(rect.size() * ratio, mode, state);
        pix.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pix);
    }

    // Qt asks for the device-pixel size (48 × 48 for a 24-point icon at scale 2); render exactly that.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QColor color = (state == QIcon::On || mode == QIcon::Selected) ? selected_ : color_;
        // Disabled icons keep their colour at 40% of its opacity; an opaque tint ends up with
        // alpha 0.4.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return QPixmap::fromImage(qm::paint(*svg_, size, color));
    }

    // `size` is already in device pixels here.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pix = pixmap(size, mode, state);
        pix.setDevicePixelRatio(scale);
        return pix;
    }

    // Any size can be rendered, so the engine reports exactly the size asked for.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

private:
    std::shared_ptr<QSvgRenderer> svg_;
    QColor color_;
    QColor selected_;
};

} // namespace

QIcon TintedIcon::icon(const QString& name, const QColor& color, const QColor& selected) {
    auto svg = renderer(name);
    if (!svg)
        return {};
    return QIcon(new TintedIconEngine(std::move(svg), color, selected));
}

// Uses the same cached renderer as icon(); a size of zero or less returns a null image without
// rendering.
QImage TintedIcon::render(const QString& name, int pixelSize, const QColor& color) {
    auto svg = renderer(name);
    if (!svg || pixelSize <= 0)
        return {};
    return paint(*svg, QSize(pixelSize, pixelSize), color);
}

bool TintedIcon::exists(const QString& name) {
    return QFile::exists(iconPath(name));
}

} // namespace qm
