#include "media/hdr_tone_mapper.h"

extern "C" {
#include <libavutil/csp.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qm {

namespace {

constexpr double kReferenceWhite = 203; // cd/m², ITU-R BT.2408
constexpr double kHlgDisplayPeak = 1000;
constexpr double kKnee = 0.8;

double pqToNits(double signal) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(signal, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

double hlgToScene(double signal) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - c) / a) + b) / 12;
}

} // namespace

bool HdrToneMapper::isHdr(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

HdrToneMapper::HdrToneMapper(AVColorTransferCharacteristic transfer, AVColorPrimaries primaries,
                             AVColorSpace matrix, AVColorRange range, double peakNits)
    : transfer_(transfer), wideGamut_(primaries != AVCOL_PRI_BT709), fullRange_(range == AVCOL_RANGE_JPEG),
      toLight_(kSteps + 1), ootfGain_(kSteps + 1), toSignal_(kSteps + 1) {
    const AVLumaCoefficients* weights =
        av_csp_luma_coeffs_from_avcsp(matrix == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_BT2020_NCL : matrix);
    if (!weights)
        weights = av_csp_luma_coeffs_from_avcsp(AVCOL_SPC_BT2020_NCL);
    lumaRed_ = av_q2d(weights->cr);
    lumaBlue_ = av_q2d(weights->cb);
    const bool hlg = transfer == AVCOL_TRC_ARIB_STD_B67;
    peak_ = (hlg ? kHlgDisplayPeak : peakNits > 0 ? peakNits : kHlgDisplayPeak) / kReferenceWhite;
    knee_ = std::min(kKnee, peak_);
    for (int i = 0; i <= kSteps; ++i) {
        const double step = static_cast<double>(i) / kSteps;
        // HLG gives scene light here; the display gain that depends on the scene's luminance follows.
        toLight_[i] = static_cast<float>(hlg ? hlgToScene(step) : pqToNits(step) / kReferenceWhite);
        // Indexed by the square root, for precision near black where these curves are steep.
        const double squared = step * step;
        ootfGain_[i] = static_cast<float>(kHlgDisplayPeak * std::pow(squared, 0.2) / kReferenceWhite);
        toSignal_[i] = static_cast<float>(std::pow(squared, 1 / 2.4));
    }
}

void HdrToneMapper::map(const AVFrame* source, AVFrame* target) const {
    const bool hlg = transfer_ == AVCOL_TRC_ARIB_STD_B67;
    const double lumaGreen = 1 - lumaRed_ - lumaBlue_;
    // Scene luminance for HLG's system gamma, in the source primaries.
    const double sceneRed = wideGamut_ ? 0.2627 : 0.2126, sceneBlue = wideGamut_ ? 0.0593 : 0.0722;
    const double lumaOffset = fullRange_ ? 0 : 64, lumaScale = fullRange_ ? 1023 : 876;
    const double chromaScale = fullRange_ ? 1023 : 896;
    const double span = peak_ - knee_, slope = span / (1 - knee_);
    const auto lookup = [](const std::vector<float>& table, double at) {
        return table[static_cast<std::size_t>(std::clamp(at, 0.0, 1.0) * kSteps + 0.5)];
    };
    const int width = source->width, height = source->height;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            const auto chroma = [&](int plane) {
                const auto* row = reinterpret_cast<const std::uint16_t*>(
                    source->data[plane] + static_cast<std::ptrdiff_t>(y / 2) * source->linesize[plane]);
                return (row[x / 2] - 512) / chromaScale;
            };
            const double cb = chroma(1), cr = chroma(2);
            double sumRed = 0, sumGreen = 0, sumBlue = 0;
            int count = 0;
            for (int dy = 0; dy < 2 && y + dy < height; ++dy) {
                const auto* in = reinterpret_cast<const std::uint16_t*>(
                    source->data[0] + static_cast<std::ptrdiff_t>(y + dy) * source->linesize[0]);
                std::uint8_t* out =
                    target->data[0] + static_cast<std::ptrdiff_t>(y + dy) * target->linesize[0];
                for (int dx = 0; dx < 2 && x + dx < width; ++dx) {
                    const double luma = (in[x + dx] - lumaOffset) / lumaScale;
                    const double red = luma + 2 * (1 - lumaRed_) * cr;
                    const double blue = luma + 2 * (1 - lumaBlue_) * cb;
                    const double green = (luma - lumaRed_ * red - lumaBlue_ * blue) / lumaGreen;
                    double r = lookup(toLight_, red), g = lookup(toLight_, green), b = lookup(toLight_, blue);
                    if (hlg) {
                        const double gain =
                            lookup(ootfGain_,
                                   std::sqrt(std::max(
                                       sceneRed * r + (1 - sceneRed - sceneBlue) * g + sceneBlue * b, 0.0)));
                        r *= gain, g *= gain, b *= gain;
                    }
                    if (wideGamut_) {
                        // BT.2020 to BT.709 primaries, in linear light (ITU-R BT.2087, inverted).
                        const double r2 = 1.6605 * r - 0.5876 * g - 0.0728 * b;
                        const double g2 = -0.1246 * r + 1.1329 * g - 0.0083 * b;
                        const double b2 = -0.0182 * r - 0.1006 * g + 1.1187 * b;
                        r = r2, g = g2, b = b2;
                    }
                    const double light = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                    if (light > knee_ && span > 0) {
                        const double t = std::min((light - knee_) / span, 1.0);
                        const double mapped = knee_ + (1 - knee_) * slope * t / (1 + (slope - 1) * t);
                        const double scale = mapped / light;
                        r *= scale, g *= scale, b *= scale;
                    }
                    const double sr = lookup(toSignal_, std::sqrt(std::clamp(r, 0.0, 1.0)));
                    const double sg = lookup(toSignal_, std::sqrt(std::clamp(g, 0.0, 1.0)));
                    const double sb = lookup(toSignal_, std::sqrt(std::clamp(b, 0.0, 1.0)));
                    out[x + dx] = static_cast<std::uint8_t>(
                        std::lround(16 + 219 * (0.2126 * sr + 0.7152 * sg + 0.0722 * sb)));
                    sumRed += sr, sumGreen += sg, sumBlue += sb;
                    ++count;
                }
            }
            const double red = sumRed / count, green = sumGreen / count, blue = sumBlue / count;
            const double luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
            const auto put = [&](int plane, double difference) {
                target->data[plane][static_cast<std::ptrdiff_t>(y / 2) * target->linesize[plane] + x / 2] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(128 + 224 * difference), 16L, 240L));
            };
            put(1, (blue - luma) / 1.8556);
            put(2, (red - luma) / 1.5748);
        }
    }
}

} // namespace qm
