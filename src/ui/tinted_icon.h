#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace qm {

/// The app's icons: one SVG per icon in resources/icons (black on transparent), rendered at exactly the
/// pixel size asked for and filled with a colour, so they stay sharp at any scale factor.
class TintedIcon {
public:
    /// The icon named `name` (file name without ".svg") filled with `color`; with `selected` valid, the
    /// checked and selected states use that colour. A missing file gives a null icon.
    static QIcon icon(const QString& name, const QColor& color, const QColor& selected = QColor());

    /// The icon rendered `pixelSize` pixels square, filled with `color`; null when the file is missing.
    static QImage render(const QString& name, int pixelSize, const QColor& color);

    /// Whether resources/icons has `name`.svg.
    static bool exists(const QString& name);
};

} // namespace qm
