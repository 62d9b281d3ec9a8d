#pragma once

#include <QRgb>
#include <QRgba64>

#include <algorithm>
#include <cstdint>

namespace qm {

/// x / 255 rounded to nearest, exact for 0 ≤ x ≤ 255 · 255 · 2.
inline std::uint32_t divideBy255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

/// Premultiplied `source` over an opaque `base` (8-bit sRGB, like QPainter's source-over): each channel
/// is source + base · (255 − source alpha) / 255. The result is opaque.
inline QRgb blendOverOpaque(QRgb source, QRgb base) {
    const std::uint32_t keep = 255 - qAlpha(source);
    const auto channel = [keep](int s, int b) {
        return std::min<std::uint32_t>(255, std::uint32_t(s) + divideBy255(std::uint32_t(b) * keep));
    };
    return qRgb(channel(qRed(source), qRed(base)), channel(qGreen(source), qGreen(base)),
                channel(qBlue(source), qBlue(base)));
}

/// Premultiplied `source` over a base with straight (non-premultiplied) alpha; returns straight alpha. An
/// opaque base gives exactly `blendOverOpaque`.
inline QRgb blendOverStraight(QRgb source, QRgb base) {
    const std::uint32_t baseAlpha = qAlpha(base);
    if (baseAlpha == 255)
        return blendOverOpaque(source, base);
    const std::uint32_t sourceAlpha = qAlpha(source);
    const std::uint32_t keep = 255 - sourceAlpha;
    // Alpha and premultiplied colours scaled by 255 · 255 keep every step in integers.
    const std::uint32_t alpha255 = sourceAlpha * 255 + baseAlpha * keep;
    if (alpha255 == 0)
        return 0;
    const auto channel = [&](int s, int b) {
        const std::uint32_t premultiplied = std::uint32_t(s) * 65025 + std::uint32_t(b) * baseAlpha * keep;
        return std::min<std::uint32_t>(255, (premultiplied + alpha255 / 2) / alpha255);
    };
    return qRgba(channel(qRed(source), qRed(base)), channel(qGreen(source), qGreen(base)),
                 channel(qBlue(source), qBlue(base)), divideBy255(alpha255));
}

/// The same over a 16-bit base; the 8-bit source is widened exactly (× 257).
inline QRgba64 blendOverStraight(QRgb source, QRgba64 base) {
    const std::uint64_t sourceAlpha = qAlpha(source) * 257u;
    const std::uint64_t baseAlpha = base.alpha();
    const std::uint64_t keep = 65535 - sourceAlpha;
    const std::uint64_t alpha = sourceAlpha * 65535 + baseAlpha * keep;
    if (alpha == 0)
        return QRgba64::fromRgba64(0);
    const auto channel = [&](int s, std::uint64_t b) {
        const std::uint64_t premultiplied = std::uint64_t(s) * 257u * 65535u * 65535u + b * baseAlpha * keep;
        return std::uint16_t(std::min<std::uint64_t>(65535, (premultiplied + alpha / 2) / alpha));
    };
    return QRgba64::fromRgba64(channel(qRed(source), base.red()), channel(qGreen(source), base.green()),
                               channel(qBlue(source), base.blue()), std::uint16_t((alpha + 32767) / 65535));
}

} // namespace qm
