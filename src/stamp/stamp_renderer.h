#pragma once

#include "stamp/stamp_template.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRawFont>
#include <QSizeF>

#include <cstddef>
#include <map>
#include <mutex>
#include <tuple>

class QPainter;

namespace qm {

/// Paints a laid-out StampTemplate element into an image with alpha, at any scale.
///
/// Text and built-in logo artwork are drawn as vectors at the target resolution (never an upscaled bitmap),
/// so a stamp rendered 4 000 pixels wide is as sharp as one rendered 400 wide; custom bitmap logos are
/// resampled smoothly. The last rasterised logo is cached, so repeated renders at one size (a live drag)
/// only draw text. One renderer per thread; distinct renderers may run in parallel.
class StampRenderer {
public:
    enum class Element {
        ViewStamp,    ///< the container with the logo left of the text
        ViewStampTop, ///< the container with the logo above the text
        Date,         ///< the date label
    };

    /// The element's size in points (its container constraints, or the date label's frame).
    static QSizeF elementSize(const StampTemplate& stamp, Element element);

    /// The element with its background, its visible labels and logo, at `scale` pixels per point:
    /// Format_ARGB32_Premultiplied of round(size × scale) pixels. A null image when the element has no
    /// area or the scale is not positive.
    QImage render(const StampTemplate& stamp, Element element, double scale) const;
    /// The same, scaled so that the image is `pixelWidth` pixels wide (its height keeps the proportions).
    QImage renderToWidth(const StampTemplate& stamp, Element element, double pixelWidth) const;
    /// The part `part` (pixels, origin at the element's top-left corner) of the element drawn `pixels` large
    /// at `pixels.width()` / its width in points pixels per point: the pixels `render` gives there at that
    /// scale, transparent where the element does not reach. Only `part` is painted and rasterised, so memory
    /// follows `part` whatever the scale. A null image when the element has no area or `part` is empty.
    QImage renderPart(const StampTemplate& stamp, Element element, QSize pixels, QRect part) const;

    /// `image` drawn with `opacity` (0 to 1, clamped): every component of every pixel times the opacity,
    /// so the transparency is part of the pixels. Format_ARGB32_Premultiplied.
    static QImage bakeOpacity(const QImage& image, double opacity);

private:
    struct Glyph {
        QImage image;  ///< the glyph's coverage (Alpha8), or a colour glyph as it is drawn
        QPoint offset; ///< of the image's top-left corner from the glyph's origin, in pixels
    };
    using GlyphKey = std::tuple<QString, QString, int, double, quint32>;

    QImage paint(const StampTemplate& stamp, Element element, double scale, QSize pixels, QRect part) const;
    void paintLabel(QPainter& painter, const StampLabel& label, const QImage& device, double scale,
                    const QRect& part) const;
    static Glyph rasteriseGlyph(const QRawFont& font, quint32 index);
    // The glyph in `premultiplied` colour, ready to draw (a colour glyph as it is).
    static QImage coloured(const QImage& glyph, QRgb premultiplied);
    QImage logoRaster(const StampImageView& view, const QSize& pixels, const QRect& part) const;
    QSizeF artworkSize(const QByteArray& svg) const;

    mutable std::mutex cacheMutex_;
    mutable std::size_t cacheKey_ = 0;
    mutable QImage cacheImage_;
    // The proportions of the last artwork, keyed by its (implicitly shared, so kept alive) data.
    mutable QByteArray artworkOwner_;
    mutable const char* artworkData_ = nullptr;
    mutable qsizetype artworkBytes_ = 0;
    mutable QSizeF artworkSize_;
    // Large glyphs' coverage by font, pixel size and glyph (cleared when it grows past a few thousand):
    // a quarter of the memory of coloured images, each coloured as it is drawn.
    mutable std::map<GlyphKey, Glyph> glyphs_;
};

} // namespace qm
