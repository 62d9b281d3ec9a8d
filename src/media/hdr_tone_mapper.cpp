/*
 * Converts 10-bit 4:2:0 PQ or HLG frames to 8-bit limited-range BT.709 4:2:0 using table lookups.
 * The constructor fills three curves once. map walks each 2 × 2 block, decoding every luma sample
 * with the block's shared chroma into RGB, then taking it to display light, converting the gamut,
 * compressing highlights and encoding the result again. The block's output chroma comes from the
 * average of its gamma-encoded results. map only reads the state fixed at construction, so one
 * mapper serves any number of frames of that format.
 */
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

// SMPTE ST 2084 EOTF from a 0..1 signal to cd/m²; a signal of 1.0 gives exactly 10000. The max
// with zero keeps the base of the fractional power non-negative near black.
double pqToNits(double signal) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(signal, 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// HLG inverse OETF to normalised scene light; the two branches meet at 0.5, where each gives 1/12.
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
    // An unspecified matrix is taken as BT.2020 non-constant luminance, and BT.2020 is also used
    // when the lookup yields no coefficients.
    const AVLumaCoefficients* weights =
        av_csp_luma_coeffs_from_avcsp(matrix == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_BT2020_NCL : matrix);
    if (!weights)
        weights = av_csp_luma_coeffs_from_avcsp(AVCOL_SPC_BT2020_NCL);
    lumaRed_ = av_q2d(weights->cr);
    lumaBlue_ = av_q2d(weights->cb);
    const bool hlg = transfer == AVCOL_TRC_ARIB_STD_B67;
    // Peak in units of reference white: a PQ source mastered at 1000 cd/m² gives 1000 / 203 ≈
    // 4.93, keeping the knee at 0.8. A peak below 0.8 lowers the knee to it and leaves no span to
    // compress.
    peak_ = (hlg ? kHlgDisplayPeak : peakNits > 0 ? peakNits : kHlgDisplayPeak) / kReferenceWhite;
    knee_ = std::min(kKnee, peak_);
    for (int i = 0; i <= kSteps; ++i) {
        const double step = static_cast<double>(i) / kSteps;
        // HLG gives scene light here; the display gain that depends on the scene's luminance follows.
        toLight_[i] = static_cast<float>(hlg ? hlgToScene(step) : pqToNits(step) / kReferenceWhite);
        // Indexed by the square root, for precision near black where these curves are steep.
        const double squared = step * step;
        // HLG OOTF gain 1000 · Ys^(1.2 − 1) over reference white; squaring recovers Ys from the
        // square-root index map uses.
        ootfGain_[i] = static_cast<float>(kHlgDisplayPeak * std::pow(squared, 0.2) / kReferenceWhite);
        toSignal_[i] = static_cast<float>(std::pow(squared, 1 / 2.4));
    }
}

void HdrToneMapper::map(const AVFrame* source, AVFrame* target) const {
    // Single precision throughout: the tables have 4096 steps, far coarser than a float's error.
    const bool hlg = transfer_ == AVCOL_TRC_ARIB_STD_B67;
    const auto kr = static_cast<float>(lumaRed_), kb = static_cast<float>(lumaBlue_);
    const float kg = 1 - kr - kb;
    const float crToRed = 2 * (1 - kr), cbToBlue = 2 * (1 - kb);
    // Scene luminance for HLG's system gamma, in the source primaries.
    const float sceneRed = wideGamut_ ? 0.2627f : 0.2126f, sceneBlue = wideGamut_ ? 0.0593f : 0.0722f;
    const float sceneGreen = 1 - sceneRed - sceneBlue;
    // Limited-range 10-bit luma spans 64–940 (876 steps) and chroma 64–960 (896 steps) around 512;
    // full range uses all 1023.
    const float lumaOffset = fullRange_ ? 0 : 64, lumaScale = 1 / (fullRange_ ? 1023.f : 876.f);
    const float chromaScale = 1 / (fullRange_ ? 1023.f : 896.f);
    const auto knee = static_cast<float>(knee_), span = static_cast<float>(peak_ - knee_);
    const float slope = span / (1 - knee);
    const float* light = toLight_.data();
    const float* gain = ootfGain_.data();
    const float* signal = toSignal_.data();
    // Rounds a clamped 0..1 value to an index 0..kSteps, so out-of-range light from the matrix or
    // gamut steps saturates instead of reading outside the tables.
    const auto at = [](float value) { return static_cast<int>(std::clamp(value, 0.f, 1.f) * kSteps + 0.5f); };
    const int width = source->width, height = source->height;
    for (int y = 0; y < height; y += 2) {
        const auto* cbRow = reinterpret_cast<const std::uint16_t*>(
            source->data[1] + static_cast<std::ptrdiff_t>(y / 2) * source->linesize[1]);
        const auto* crRow = reinterpret_cast<const std::uint16_t*>(
            source->data[2] + static_cast<std::ptrdiff_t>(y / 2) * source->linesize[2]);
        std::uint8_t* cbOut = target->data[1] + static_cast<std::ptrdiff_t>(y / 2) * target->linesize[1];
        std::uint8_t* crOut = target->data[2] + static_cast<std::ptrdiff_t>(y / 2) * target->linesize[2];
        for (int x = 0; x < width; x += 2) {
            const float cb = (cbRow[x / 2] - 512) * chromaScale, cr = (crRow[x / 2] - 512) * chromaScale;
            float sumRed = 0, sumGreen = 0, sumBlue = 0;
            int count = 0;
            for (int dy = 0; dy < 2 && y + dy < height; ++dy) {
                const auto* in = reinterpret_cast<const std::uint16_t*>(
                    source->data[0] + static_cast<std::ptrdiff_t>(y + dy) * source->linesize[0]);
                std::uint8_t* out =
                    target->data[0] + static_cast<std::ptrdiff_t>(y + dy) * target->linesize[0];
                for (int dx = 0; dx < 2 && x + dx < width; ++dx) {
                    const float luma = (in[x + dx] - lumaOffset) * lumaScale;
                    const float red = luma + crToRed * cr, blue = luma + cbToBlue * cb;
                    const float green = (luma - kr * red - kb * blue) / kg;
                    float r = light[at(red)], g = light[at(green)], b = light[at(blue)];
                    if (hlg) {
                        const float scene = sceneRed * r + sceneGreen * g + sceneBlue * b;
                        const float factor = gain[at(std::sqrt(std::max(scene, 0.f)))];
                        r *= factor, g *= factor, b *= factor;
                    }
                    if (wideGamut_) {
                        // BT.2020 to BT.709 primaries, in linear light (ITU-R BT.2087, inverted).
                        const float r2 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
                        const float g2 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
                        const float b2 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
                        r = r2, g = g2, b = b2;
                    }
                    // Highlight compression acts on BT.709 luminance and scales all three channels
                    // by one factor, keeping their ratios.
                    const float shown = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                    if (shown > knee && span > 0) {
                        const float t = std::min((shown - knee) / span, 1.f);
                        // Rational roll-off: t = 0 gives the knee with slope 1, joining the linear
                        // part smoothly, and t = 1 maps the source peak to exactly 1.0.
                        const float scale = (knee + (1 - knee) * slope * t / (1 + (slope - 1) * t)) / shown;
                        r *= scale, g *= scale, b *= scale;
                    }
                    const float sr = signal[at(std::sqrt(std::clamp(r, 0.f, 1.f)))];
                    const float sg = signal[at(std::sqrt(std::clamp(g, 0.f, 1.f)))];
                    const float sb = signal[at(std::sqrt(std::clamp(b, 0.f, 1.f)))];
                    // 16.5 is 16 plus 0.5 so truncation rounds; luma is built from the encoded
                    // components, not from linear light.
                    out[x + dx] =
                        static_cast<std::uint8_t>(16.5f + 219 * (0.2126f * sr + 0.7152f * sg + 0.0722f * sb));
                    sumRed += sr, sumGreen += sg, sumBlue += sb;
                    ++count;
                }
            }
            // count is 1 to 4, fewer at the right and bottom edges of odd-sized frames.
            const float red = sumRed / count, green = sumGreen / count, blue = sumBlue / count;
            const float luma = 0.2126f * red + 0.7152f * green + 0.0722f * blue;
            // Rounded, within 16–240 (the differences reach ±0.5 only for pure primaries).
            cbOut[x / 2] =
                static_cast<std::uint8_t>(std::clamp(128.5f + 224 * (blue - luma) / 1.8556f, 16.f, 240.f));
            crOut[x / 2] =
                static_cast<std::uint8_t>(std::clamp(128.5f + 224 * (red - luma) / 1.5748f, 16.f, 240.f));
        }
    }
}

} // namespace qm
