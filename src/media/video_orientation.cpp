#include "media/video_orientation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

int sign(std::int64_t value) {
    return (value > 0) - (value < 0);
}

} // namespace

VideoOrientation VideoOrientation::fromDisplayMatrix(const std::int32_t* matrix) {
    if (!matrix)
        return {};
    const std::int64_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    // The larger diagonal decides between a turn by 0/180 degrees (with or without mirroring) and a quarter
    // turn; a matrix with a zero where the chosen diagonal needs a value is singular there.
    if (std::llabs(a) + std::llabs(d) >= std::llabs(b) + std::llabs(c)) {
        if (sign(a) == 0 || sign(d) == 0)
            return {};
        return VideoOrientation(sign(a), 0, 0, sign(d));
    }
    if (sign(b) == 0 || sign(c) == 0)
        return {};
    return VideoOrientation(0, sign(b), sign(c), 0);
}

QSize VideoOrientation::displaySize(QSize stored) const {
    return swapsAxes() ? stored.transposed() : stored;
}

QPoint VideoOrientation::toDisplay(QPoint pixel, QSize stored) const {
    const int w = stored.width(), h = stored.height();
    // A negative coefficient counts from the far edge of the axis it reads.
    int x = a_ * pixel.x() + c_ * pixel.y();
    int y = b_ * pixel.x() + d_ * pixel.y();
    if (a_ < 0)
        x += w - 1;
    if (c_ < 0)
        x += h - 1;
    if (b_ < 0)
        y += w - 1;
    if (d_ < 0)
        y += h - 1;
    return {x, y};
}

QRect VideoOrientation::storedRect(const QRect& displayed, QSize stored) const {
    const VideoOrientation back = inverse();
    const QSize shown = displaySize(stored);
    const QPoint first = back.toDisplay(displayed.topLeft(), shown);
    const QPoint last = back.toDisplay(displayed.bottomRight(), shown);
    return QRect(QPoint(std::min(first.x(), last.x()), std::min(first.y(), last.y())),
                 QPoint(std::max(first.x(), last.x()), std::max(first.y(), last.y())));
}

QImage VideoOrientation::toDisplay(const QImage& stored) const {
    if (isIdentity() || stored.isNull())
        return stored;
    // Whole pixels are moved, so any format of 8 bits or more per pixel can be permuted byte-wise.
    QImage source = stored.depth() < 8 ? stored.convertToFormat(QImage::Format_ARGB32_Premultiplied) : stored;
    const int bytes = source.depth() / 8;
    const QSize size = source.size();
    QImage result(displaySize(size), source.format());
    result.setColorTable(source.colorTable());
    for (int q = 0; q < size.height(); ++q) {
        const uchar* line = source.constScanLine(q);
        for (int p = 0; p < size.width(); ++p) {
            const QPoint target = toDisplay(QPoint(p, q), size);
            std::memcpy(result.scanLine(target.y()) + target.x() * bytes, line + p * bytes, bytes);
        }
    }
    return result;
}

} // namespace qm
