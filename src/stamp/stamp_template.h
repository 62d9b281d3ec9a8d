#pragma once

#include "core/color.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>

namespace qm {

/// The colour as Qt takes it (components clamped to [0, 1]).
inline QColor toQColor(const Color& c) {
    auto unit = [](double v) { return static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v); };
    return QColor::fromRgbF(unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha));
}

/// A text label of the stamp. Lengths are points; the frame is in its container's coordinates (y down).
struct StampLabel {
    std::string text; ///< UTF-8
    QFont font;       ///< the font as set, at its nominal point size
    Color textColor = Color::black();
    Color background = Color::clear();
    bool hidden = false;
    /// The label hugs its text: width = the text's advance (at most maxWidth), height = the font's line
    /// height; an empty text gives an empty frame.
    QRectF frame;
    /// The widest the label may be; 0 means no limit.
    double maxWidth = 0;
    /// Fit-to-width: a text wider than maxWidth is drawn with the font shrunk by fontScale, which is never
    /// below minimumScaleFactor (text that still does not fit is cut with an ellipsis).
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;
    double fontScale = 1; ///< the shrink applied when drawing (1 when the text fits)
};

/// An image view of the stamp (the logo). Either vector artwork, drawn at the target resolution and filled
/// with `tint`, or a bitmap (the user's custom logos), drawn as it is. Aspect-fit inside the frame.
struct StampImageView {
    QByteArray svg;            ///< SVG document of a built-in logo; empty for a bitmap
    std::optional<Color> tint; ///< the colour the artwork is filled with (built-in logos)
    QImage image;              ///< bitmap logo, used when `svg` is empty
    bool hidden = false;
    QRectF frame;

    bool hasImage() const { return !svg.isEmpty() || !image.isNull(); }
};

/// A container of the stamp: its background and visibility; its size is given by its constraints.
struct StampContainer {
    Color background = Color::clear();
    bool hidden = false;
};

/// The stamp every stamp-showing screen owns: two containers (logo left of the text, logo above the text),
/// their labels and logo views, the date label, and the layout constraints as plain numbers (points).
/// StampComposer fills and lays it out; StampRenderer paints it.
struct StampTemplate {
    // The stamp with the logo left of the text ("Left to Text").
    StampContainer viewStamp;
    StampLabel lblStamp;  ///< the only text label when exactly one line is shown
    StampLabel lblDname;  ///< device line when both lines are shown
    StampLabel lblShotBy; ///< credit line when both lines are shown
    StampImageView imgViewStamp;
    double stampImgViewWidth = 0;
    double stampImgViewHeight = 0;
    double constraintWidthStampview = 0;
    double constraintheightStampview = 0;

    // The stamp with the logo above the text ("Top to Text").
    StampContainer viewStampTop;
    StampLabel lblDeviceNameTop; ///< first text line
    StampLabel lblShotByTop;     ///< second text line
    StampImageView imgViewTop;
    double constraintimgViewWidthtop = 0;
    double constraintimgViewHeighttop = 0;
    double constraintstampviewwidthtop = 0;
    double constraintstampviewHeighttop = 0;

    // The date stamp; its frame's origin is (0, 0) and its size is the element's size.
    StampLabel lblDate;

    QSizeF viewStampSize() const { return {constraintWidthStampview, constraintheightStampview}; }
    QSizeF viewStampTopSize() const { return {constraintstampviewwidthtop, constraintstampviewHeighttop}; }
};

} // namespace qm
