#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace qm {

/// `font` set smaller, down to three quarters of its pixel size, until `text` fits in `width` points: a
/// narrow window's long title or row label shrinks a little before it would end in an ellipsis.
inline QFont fontToFit(QFont font, const QString& text, double width) {
    const int fullSize = font.pixelSize();
    for (int size = fullSize; size * 4 >= fullSize * 3; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

} // namespace qm
