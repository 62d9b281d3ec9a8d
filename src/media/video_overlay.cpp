/*
 * Burns overlay elements into decoded YUV frames. prepare runs once per video: it places each
 * element in the displayed, square-pixel frame, turns it back into stored orientation, and narrows
 * it to the stored pixel aspect. It then converts the element to premultiplied YUV, through an HDR
 * signal for PQ or HLG, and averages it into one Patch per plane component, holding a
 * premultiplied code and a keep weight per sample. blend then runs on each frame with integer
 * arithmetic only, writing value + sample·keep/255 over each row's span. The patches hold planes,
 * byte offsets and sample coordinates, so blend relies on frames of the format and size given to
 * prepare.
 */
#include "media/video_overlay.h"

#include "media/hdr_tone_mapper.h"
#include "media/overlay_placement.h"
#include "media/video_ffmpeg.h"

extern "C" {
#include <libavutil/csp.h>
#include <libavutil/pixdesc.h>
}

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

struct LumaWeights {
    double red = 0.2126, green = 0.7152, blue = 0.0722;
};

// effectiveColorSpace only returns a space whose coefficients libavutil knows, so the pointer read
// here is not null.
LumaWeights lumaWeights(const VideoFrameFormat& format) {
    const AVColorSpace space =
        effectiveColorSpace(format.colorSpace, format.size.width(), format.size.height());
    const AVLumaCoefficients* coefficients = av_csp_luma_coeffs_from_avcsp(space);
    return {av_q2d(coefficients->cr), av_q2d(coefficients->cg), av_q2d(coefficients->cb)};
}

bool isFullRange(const VideoFrameFormat& format) {
    // The YUVJ formats are full range by definition; any other format follows the frame's range
    // tag.
    switch (format.pixelFormat) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return format.colorRange == AVCOL_RANGE_JPEG;
    }
}

// The visible part of an element's image, at the size it is drawn, and where it lies in the displayed frame
// (origin top-left). Nothing larger than the frame is ever made, whatever size the element asks for.
struct PlacedImage {
    QImage image;
    QRect rect;
};

PlacedImage place(const VideoElement& element, QSize displaySize) {
    const QRectF& frame = element.frame;
    // Nothing to draw, or a frame with a non-finite coordinate, gives an empty PlacedImage, which
    // prepare skips.
    if ((element.image.isNull() && !element.render) || !std::isfinite(frame.x()) ||
        !std::isfinite(frame.y()) || !std::isfinite(frame.width()) || !std::isfinite(frame.height()))
        return {};
    // The frame counts y upwards from the bottom edge; pixel rows count down from the top.
    const double top = displaySize.height() - frame.y() - frame.height();
    // 2²⁴ bounds every coordinate so that lround and the int casts below cannot overflow.
    constexpr double kFar = 1 << 24;
    if (std::abs(frame.x()) > kFar || std::abs(top) > kFar || frame.width() > kFar || frame.height() > kFar)
        return {};
    // Edges are rounded rather than the size, so a frame at x = 10.4 with width 20.3 covers
    // columns 10 to 30, a width of 21.
    const auto left = std::lround(frame.x()), right = std::lround(frame.x() + frame.width());
    const auto upper = std::lround(top), lower = std::lround(top + frame.height());
    if (right <= left || lower <= upper)
        return {};
    const QSize rounded(static_cast<int>(right - left), static_cast<int>(lower - upper));
    if (element.render) {
        // The render callback gets the full rounded size and the visible part in the element's own
        // coordinates; a reply of any other size is dropped.
        const QRect rect(QPoint(static_cast<int>(left), static_cast<int>(upper)), rounded);
        const QRect visible = rect & QRect(QPoint(0, 0), displaySize);
        if (visible.isEmpty())
            return {};
        QImage part = element.render(rounded, visible.translated(-rect.topLeft()));
        if (part.size() != visible.size())
            return {};
        return {part.convertToFormat(QImage::Format_ARGB32_Premultiplied), visible};
    }
    const QImage source = element.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Within one pixel the image keeps its own size, so a 100 × 50 image in a 101 × 50 frame is
    // copied unscaled at the rounded origin.
    const bool oneToOne =
        std::abs(source.width() - rounded.width()) <= 1 && std::abs(source.height() - rounded.height()) <= 1;
    const QRect rect(QPoint(static_cast<int>(left), static_cast<int>(upper)),
                     oneToOne ? source.size() : rounded);
    const QRect visible = rect & QRect(QPoint(0, 0), displaySize);
    if (visible.isEmpty())
        return {};
    if (oneToOne)
        return {source.copy(visible.translated(-rect.topLeft())), visible};
    // Scaling the whole image is allowed only while it is no larger in area than the frame; beyond
    // that only the visible part is painted, keeping memory bounded by the frame.
    if (static_cast<qint64>(rounded.width()) * rounded.height() <=
        static_cast<qint64>(displaySize.width()) * displaySize.height()) {
        const QImage scaled = source.scaled(rounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return {scaled.copy(visible.translated(-rect.topLeft())), visible};
    }
    // Scaled up beyond the frame: only the visible part is painted.
    QImage part(visible.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    QPainter painter(&part);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The element's rect, shifted so the visible part's corner is the origin, lets QPainter clip
    // everything else.
    painter.drawImage(QRectF(rect.translated(-visible.topLeft())), source);
    painter.end();
    return {part, visible};
}

// `image` covering `rect` of the square-pixel grid, resampled horizontally onto the stored pixels, `aspect`
// times as wide as tall, that it covers (a partly covered pixel gets its share through the resampling).
PlacedImage toStoredPixels(const QImage& image, const QRect& rect, double aspect) {
    // Square pixels need no narrowing; the image and rect pass through as they are.
    if (aspect == 1.0)
        return {image, rect};
    // Square-grid edges divided by the aspect give fractional stored columns; for aspect 1.5 and
    // columns 0 to 9, the span is 0 to 6.67, so 7 stored columns are made and the last is covered
    // two-thirds.
    const double left = rect.left() / aspect, right = (rect.right() + 1) / aspect;
    const int first = static_cast<int>(std::floor(left)), end = static_cast<int>(std::ceil(right));
    QImage narrowed(end - first, rect.height(), QImage::Format_ARGB32_Premultiplied);
    narrowed.fill(Qt::transparent);
    QPainter painter(&narrowed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(left - first, 0, right - left, rect.height()), image);
    painter.end();
    return {narrowed, QRect(first, rect.top(), end - first, rect.height())};
}

// An element's colour, premultiplied sRGB code values in 0..1, as the frame's HDR signal (premultiplied
// again): SDR white at the reference white of BT.2408 (203 cd/m², which HLG shows at 75 % of its signal).
class HdrSignal {
public:
    // The BT.2020 conversion is applied only when the frame's primaries are BT.2020; anything else
    // keeps BT.709 primaries.
    explicit HdrSignal(const VideoFrameFormat& format)
        : transfer_(format.transfer), wide_(format.primaries == AVCOL_PRI_BT2020) {}

    bool active() const { return HdrToneMapper::isHdr(transfer_); }

    void apply(float& r, float& g, float& b, float alpha) const {
        // A fully transparent pixel is left as it is, which also avoids dividing by zero alpha.
        if (alpha <= 0)
            return;
        // Divides out alpha so the nonlinear curves see straight colour, then multiplies it back
        // after encoding.
        double rgb[3] = {linear(r / alpha), linear(g / alpha), linear(b / alpha)};
        if (wide_) {
            // BT.709 to BT.2020 primaries, in linear light (ITU-R BT.2087).
            const double r2 = 0.6274 * rgb[0] + 0.3293 * rgb[1] + 0.0433 * rgb[2];
            const double g2 = 0.0691 * rgb[0] + 0.9195 * rgb[1] + 0.0114 * rgb[2];
            const double b2 = 0.0164 * rgb[0] + 0.0880 * rgb[1] + 0.8956 * rgb[2];
            rgb[0] = r2, rgb[1] = g2, rgb[2] = b2;
        }
        r = static_cast<float>(signal(rgb[0]) * alpha);
        g = static_cast<float>(signal(rgb[1]) * alpha);
        b = static_cast<float>(signal(rgb[2]) * alpha);
    }

private:
    static double linear(double value) {
        // Clamping first keeps out-of-range input away from pow; this is the sRGB decoding curve.
        value = std::clamp(value, 0.0, 1.0);
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    }

    double signal(double light) const {
        constexpr double kReferenceWhite = 203;
        light = std::max(light, 0.0);
        // SDR white, light 1.0, maps to 203 cd/m², a PQ signal of about 0.58.
        if (transfer_ == AVCOL_TRC_SMPTE2084) {
            // SMPTE ST 2084 inverse EOTF of absolute luminance.
            constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
            constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
            const double y = std::pow(light * kReferenceWhite / 10000, m1);
            return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
        }
        // HLG (ITU-R BT.2100): display light on a 1000 cd/m² display back to scene light through the system
        // gamma of 1.2, then the OETF.
        const double scene = std::pow(light * kReferenceWhite / 1000, 1 / 1.2);
        constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
        return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
    }

    AVColorTransferCharacteristic transfer_;
    bool wide_;
};

// Premultiplied luma, chroma differences and alpha of one pixel, each in 0..1 (chroma in −0.5..0.5).
struct PremultipliedYuv {
    float y = 0, cb = 0, cr = 0, alpha = 0;
};

} // namespace

bool VideoOverlay::canBlend(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor)
        return false;
    // Only YUV or grey formats with plain little-endian integer samples and no alpha plane remain.
    constexpr auto excluded = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                              AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER |
                              AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_BE;
    if (descriptor->flags & excluded)
        return false;
    if (descriptor->nb_components != 1 && descriptor->nb_components != 3)
        return false;
    // Rejected by name, whatever its flags.
    if (format == AV_PIX_FMT_XYZ12LE)
        return false;
    for (int i = 0; i < descriptor->nb_components; ++i) {
        const AVComponentDescriptor& component = descriptor->comp[i];
        // Samples wider than 8 bits, counting the shift, are read as 16-bit words, so the offset
        // must fall on a whole sample and the step must be one or two samples.
        const int sampleBytes = component.depth + component.shift > 8 ? 2 : 1;
        // Up to 14 bits the blend's division by 255 leaves a fully transparent sample exactly as it was.
        if (component.depth < 8 || component.depth > 14 || component.depth + component.shift > 16 ||
            (component.step != sampleBytes && component.step != 2 * sampleBytes) ||
            component.offset % sampleBytes != 0)
            return false;
    }
    return true;
}

VideoOverlay VideoOverlay::prepare(const std::vector<VideoElement>& elements,
                                   const VideoOrientation& orientation, const VideoFrameFormat& format) {
    VideoOverlay overlay;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format.pixelFormat);
    // An unsupported format or an empty size gives an overlay with no patches, on which blend does
    // nothing.
    if (!descriptor || !canBlend(format.pixelFormat) || format.size.isEmpty())
        return overlay;
    const QSize stored = format.size;
    // A non-finite or non-positive pixel aspect counts as square.
    const double aspect =
        std::isfinite(format.pixelAspect) && format.pixelAspect > 0 ? format.pixelAspect : 1.0;
    // The stored grid with square pixels: what the display turns.
    const QSize square(std::max(1, static_cast<int>(std::lround(stored.width() * aspect))), stored.height());
    const QSize displayed = orientation.displaySize(square);
    const LumaWeights weights = lumaWeights(format);
    const bool full = isFullRange(format);
    const HdrSignal hdr(format);

    for (const VideoElement& element : elements) {
        const PlacedImage placed = place(element, displayed);
        if (placed.image.isNull() || !hasVisiblePixel(placed.image))
            continue;
        // Turned back into the stored orientation on the square grid first, then narrowed to
        // stored pixels, the reverse of how the display builds its picture.
        const auto [image, rect] = toStoredPixels(orientation.toStored(placed.image),
                                                  orientation.storedRect(placed.rect, square), aspect);
        const QRect visible = rect & QRect(QPoint(0, 0), stored);
        if (visible.isEmpty())
            continue;

        // Every visible pixel once in premultiplied YUV; the planes below average these over their samples.
        std::vector<PremultipliedYuv> pixels(static_cast<std::size_t>(visible.width()) * visible.height());
        for (int row = 0; row < visible.height(); ++row) {
            const auto* line =
                reinterpret_cast<const QRgb*>(image.constScanLine(visible.y() - rect.y() + row));
            for (int column = 0; column < visible.width(); ++column) {
                const QRgb pixel = line[visible.x() - rect.x() + column];
                // Qt's premultiplied components stay premultiplied through the weights below,
                // since luma and chroma are linear in them.
                float r = qRed(pixel) / 255.f, g = qGreen(pixel) / 255.f, b = qBlue(pixel) / 255.f;
                if (hdr.active())
                    hdr.apply(r, g, b, qAlpha(pixel) / 255.f);
                const float y = static_cast<float>(weights.red * r + weights.green * g + weights.blue * b);
                PremultipliedYuv& out = pixels[static_cast<std::size_t>(row) * visible.width() + column];
                out.y = y;
                // Cb = (B − Y) / (2(1 − Kb)) and Cr = (R − Y) / (2(1 − Kr)) each fall in
                // −0.5..0.5.
                out.cb = static_cast<float>((b - y) / (2 * (1 - weights.blue)));
                out.cr = static_cast<float>((r - y) / (2 * (1 - weights.red)));
                out.alpha = qAlpha(pixel) / 255.f;
            }
        }

        for (int index = 0; index < descriptor->nb_components; ++index) {
            const AVComponentDescriptor& component = descriptor->comp[index];
            const bool chroma = index > 0;
            const int sw = chroma ? descriptor->log2_chroma_w : 0;
            const int sh = chroma ? descriptor->log2_chroma_h : 0;
            // Ceiling division by shifting a negated width: a width of 1919 with a 2× chroma
            // subsampling gives 960 samples.
            const int planeWidth = -((-stored.width()) >> sw), planeHeight = -((-stored.height()) >> sh);
            Patch patch;
            patch.plane = component.plane;
            patch.offset = component.offset;
            patch.step = component.step;
            patch.shift = component.shift;
            patch.wide = component.depth + component.shift > 8;
            // The patch spans every sample touching a visible pixel, cut to the plane's own size.
            patch.x = visible.x() >> sw;
            patch.y = visible.y() >> sh;
            patch.width = std::min(((visible.right()) >> sw) + 1, planeWidth) - patch.x;
            patch.height = std::min(((visible.bottom()) >> sh) + 1, planeHeight) - patch.y;
            const std::size_t count = static_cast<std::size_t>(patch.width) * patch.height;
            patch.value.resize(count);
            patch.keep.resize(count);
            // Each row's span starts empty (begin at width, end at 0) and grows only over samples
            // the element covers.
            patch.spanBegin.assign(patch.height, patch.width);
            patch.spanEnd.assign(patch.height, 0);

            // Codes are computed on an 8-bit scale, then multiplied by 2^(depth − 8), so 10-bit
            // samples scale by 4.
            const double unit = std::ldexp(1.0, component.depth - 8);
            const double offset = chroma ? 128 : (full ? 0 : 16);
            // Limited range puts luma at 16 + 219·Y and chroma at 128 + 224·C; full range uses 0 +
            // 255·Y and 128 + 255·C.
            const double scale = chroma ? (full ? 255 : 224) : (full ? 255 : 219);
            const double top = std::ldexp(1.0, component.depth) - 1;
            for (int sy = 0; sy < patch.height; ++sy) {
                for (int sx = 0; sx < patch.width; ++sx) {
                    // The luma pixels this sample covers, within the frame; those outside the element are
                    // transparent and count with zero.
                    const int x0 = (patch.x + sx) << sw, y0 = (patch.y + sy) << sh;
                    const int x1 = std::min(x0 + (1 << sw), stored.width());
                    const int y1 = std::min(y0 + (1 << sh), stored.height());
                    double sumValue = 0, sumAlpha = 0;
                    for (int py = std::max(y0, visible.y()); py < std::min(y1, visible.bottom() + 1); ++py) {
                        for (int px = std::max(x0, visible.x()); px < std::min(x1, visible.right() + 1);
                             ++px) {
                            const PremultipliedYuv& p =
                                pixels[static_cast<std::size_t>(py - visible.y()) * visible.width() +
                                       (px - visible.x())];
                            sumValue += index == 0 ? p.y : index == 1 ? p.cb : p.cr;
                            sumAlpha += p.alpha;
                        }
                    }
                    // Dividing by the whole footprint, not just the covered pixels, lets edge
                    // samples blend partially; opaque white in 10-bit limited range gives (16 +
                    // 219) · 4 = 940.
                    const double area = static_cast<double>(x1 - x0) * (y1 - y0);
                    const double alpha = sumAlpha / area;
                    const double code = (offset * alpha + scale * (sumValue / area)) * unit;
                    const std::size_t at = static_cast<std::size_t>(sy) * patch.width + sx;
                    // keep is the share of the frame's sample that survives: alpha 0.5 gives
                    // lround(127.5) = 128, so keep is 127.
                    patch.keep[at] = static_cast<std::uint8_t>(255 - std::lround(alpha * 255));
                    patch.value[at] = static_cast<std::uint16_t>(std::clamp(std::round(code), 0.0, top));
                    // Samples between a row's first and last covered columns are still blended,
                    // but with value 0 and keep 255 they are unchanged.
                    if (patch.keep[at] != 255) {
                        patch.spanBegin[sy] = std::min(patch.spanBegin[sy], sx);
                        patch.spanEnd[sy] = sx + 1;
                    }
                }
            }
            // Patches are stored per element in list order, so later elements blend over earlier
            // ones.
            overlay.patches_.push_back(std::move(patch));
        }
    }
    return overlay;
}

namespace {

// Sixteen 8-bit samples at a time (GCC/Clang vector types: SIMD on x86 and ARM alike). Returns the first
// column it left for the scalar loop.
int blendRun(std::uint8_t* line, const std::uint16_t* values, const std::uint8_t* keeps, int column,
             int end) {
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    using Words = std::uint16_t __attribute__((vector_size(32)));
    // Sixteen bytes per step; t is at most 255 · 255 + 128 = 65153, so it and t + (t >> 8) fit in
    // 16 bits. For example, a sample of 200 under keep 127 gives t = 25528 and adds 100 to value.
    for (; column + 16 <= end; column += 16) {
        Bytes under, keep;
        Words value;
        std::memcpy(&under, line + column, sizeof under);
        std::memcpy(&keep, keeps + column, sizeof keep);
        std::memcpy(&value, values + column, sizeof value);
        const Words t = __builtin_convertvector(under, Words) * __builtin_convertvector(keep, Words) + 128;
        Words blended = value + ((t + (t >> 8)) >> 8);
        // Saturates at 255 before narrowing back to bytes.
        blended = blended > 255 ? 255 : blended;
        const Bytes result = __builtin_convertvector(blended, Bytes);
        std::memcpy(line + column, &result, sizeof result);
    }
    // Fewer than 16 remaining columns are left for the caller's scalar loop.
    return column;
}

} // namespace

template <typename Sample, int Step> void VideoOverlay::blendPatch(const Patch& patch, AVFrame* frame) {
    const int linesize = frame->linesize[patch.plane];
    // origin points at the patch's first sample: row y of the plane, x steps of `step` bytes in,
    // plus the component's byte offset.
    std::uint8_t* origin = frame->data[patch.plane] + static_cast<std::ptrdiff_t>(patch.y) * linesize +
                           static_cast<std::ptrdiff_t>(patch.x) * patch.step + patch.offset;
    const unsigned shift = patch.shift;
    // The largest value the sample holds below its shift: 1023 for 16-bit words shifted by 6, 255
    // for bytes.
    const unsigned top = (1u << (8 * sizeof(Sample) - shift)) - 1;
    for (int row = 0; row < patch.height; ++row) {
        auto* line = reinterpret_cast<Sample*>(origin + static_cast<std::ptrdiff_t>(row) * linesize);
        const std::size_t base = static_cast<std::size_t>(row) * patch.width;
        const std::uint16_t* values = patch.value.data() + base;
        const std::uint8_t* keeps = patch.keep.data() + base;
        // A fully transparent sample keeps its value exactly (value 0, keep 255), and (t + t / 256) / 256
        // is t / 255 rounded for 8-bit samples, so the same arithmetic serves every sample.
        int column = patch.spanBegin[row];
        // The vector path only handles densely packed bytes; interleaved or 16-bit samples take
        // the scalar loop alone.
        if constexpr (sizeof(Sample) == 1 && Step == 1)
            column =
                blendRun(reinterpret_cast<std::uint8_t*>(line), values, keeps, column, patch.spanEnd[row]);
        for (; column < patch.spanEnd[row]; ++column) {
            Sample& sample = line[column * Step];
            // t fits an unsigned even for 14-bit samples: 16383 · 255 + 128 is about 4.2 million.
            const unsigned t = (static_cast<unsigned>(sample) >> shift) * keeps[column] + 128;
            sample = static_cast<Sample>(std::min(values[column] + ((t + (t >> 8)) >> 8), top) << shift);
        }
    }
}

void VideoOverlay::blend(AVFrame* frame) const {
    for (const Patch& patch : patches_) {
        // step is in bytes; divided by the sample size it says whether samples are packed (1) or
        // interleaved with another component (2).
        const int samples = patch.step / (patch.wide ? 2 : 1);
        if (patch.wide)
            samples == 1 ? blendPatch<std::uint16_t, 1>(patch, frame)
                         : blendPatch<std::uint16_t, 2>(patch, frame);
        else
            samples == 1 ? blendPatch<std::uint8_t, 1>(patch, frame)
                         : blendPatch<std::uint8_t, 2>(patch, frame);
    }
}

} // namespace qm
