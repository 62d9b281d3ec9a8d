#pragma once

#include "platform/error.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <filesystem>
#include <map>

namespace qm {

/// The app's look in one place: the palette, the type scale, the 8-point grid, radii, bar heights and
/// animation durations. Kit widgets paint from these values and the style sheet takes them through its
/// `@tokens`; nothing else in the app spells a colour or a pixel size.
class Theme {
public:
    // Palette.
    static QColor accent() { return QColor(0x08, 0x1C, 0xFF); }     ///< selection, links, primary buttons
    static QColor accentSoft() { return QColor(0xE7, 0xEA, 0xFF); } ///< icon tiles, pressed rows
    static QColor inactive() { return QColor(0x76, 0x76, 0x76); }   ///< unselected tabs
    static QColor background() { return QColor(0xF3, 0xF2, 0xF8); } ///< grouped screen background
    static QColor surface() { return QColor(0xFF, 0xFF, 0xFF); }    ///< cards, bars
    static QColor separator() { return QColor(0xC6, 0xC6, 0xC8); }
    static QColor label() { return QColor(0x14, 0x14, 0x18); }
    static QColor secondaryLabel() { return QColor(0x6C, 0x6C, 0x72); }
    static QColor tertiaryLabel() { return QColor(0xA0, 0xA0, 0xA7); }
    static QColor danger() { return QColor(0xE0, 0x2D, 0x3C); }
    static QColor ink() { return QColor(0x12, 0x13, 0x1A); }         ///< dark surfaces: launch, progress
    static QColor scrim() { return QColor(0, 0, 0, 110); }           ///< behind alerts
    static QColor swatchEmpty() { return QColor(0xE9, 0xE9, 0xEE); } ///< behind swatches and thumbnails

    // Type scale, in points of the app's coordinate system (logical pixels). The UI family is Roboto, loaded
    // at start.
    enum class Text { LargeTitle, Title, Headline, Body, Callout, Footnote, Caption };
    static QString fontFamily() { return QStringLiteral("Roboto"); }
    static QFont font(Text role);
    /// `font` at `size` points of the app's coordinate system (one point is one logical pixel, whatever
    /// the screen's dots per inch), rounded to whole points.
    static QFont sized(const QFont& font, double size);

    // The 8-point grid.
    static constexpr int grid = 8;
    static constexpr int space(int steps) { return grid * steps; }
    static constexpr int margin = 16; ///< screen edge to content
    static constexpr int radiusCard = 12;
    static constexpr int radiusButton = 12;
    static constexpr int radiusField = 10;
    static constexpr int iconSize = 24;
    static constexpr int iconTile = 32; ///< the rounded tile behind a row's icon
    static constexpr int tabBarHeight = 50;
    static constexpr int buttonHeight = 48;
    static constexpr int messageBarHeight = 48;
    static constexpr int slideMilliseconds = 300;
    static constexpr int fadeMilliseconds = 180;

    /// Every `@token` the style sheet may use, with its value as QSS text.
    static std::map<QString, QString> styleTokens();

    /// `sheet` with every `@token` replaced. Errors: InvalidArgument naming the first unknown token.
    static Result<QString> resolveStyleSheet(const QString& sheet);

    /// Loads the bundled UI font and the style sheet (resources/style/app.qss) into the application.
    /// Errors: the sheet cannot be read or names an unknown token; the app keeps Qt's look then.
    static Result<void> apply();
};

} // namespace qm
