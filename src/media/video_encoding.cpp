/*
 * Picks the encoder, pixel format, CRF, rate cap, x265 parameters, tone mapping and notes for a
 * stamped video from its source stream and its first decoded frame. choose reads HDR side data
 * from the frame first and from the stream second, and builds a colon-joined x265 parameter string
 * only for HEVC. For HEVC without an explicit CRF it derives the CRF from sourceBitRate through
 * hevcCrfFor and caps the rate through VBV parameters. The name helpers map codec choices to and
 * from the spelling used in settings.
 */
#include "media/video_encoding.h"

#include "media/hdr_tone_mapper.h"

extern "C" {
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Default CRF for H.264 when the caller gives none; HEVC derives its own.
constexpr int kH264Crf = 20;
// x265 CRF 28 gives about this many bits per pixel per frame on phone footage; each 6 steps halve it.
constexpr double kHevcReferenceBits = 0.04;
constexpr int kHevcReferenceCrf = 28;
constexpr int kHevcLowestCrf = 18;
constexpr int kHevcHighestCrf = 34;
constexpr int kHevcUnknownCrf = 26;
// The cap on the stamped video's rate, over the source's: room for the stamp and for x265's variation
// between scenes, never the doubled size of an encoder that does not look at the source.
constexpr double kHevcRateCap = 1.5;

// Depth of the first component (luma); an unknown format counts as 8 bits.
int bitDepth(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor ? descriptor->comp[0].depth : 8;
}

// In units of 0.00002 (chromaticity) or 0.0001 cd/m² (luminance), as HEVC's SEI counts them.
long units(AVRational value, double scale) {
    // A zero denominator (unset value) gives 0 rather than dividing by zero; for example a
    // chromaticity of 0.3127 at scale 50000 becomes 15635.
    return value.den ? std::lround(av_q2d(value) * scale) : 0;
}

// The mastering display as x265 spells it: G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min).
std::string masterDisplayValue(const AVMasteringDisplayMetadata& display) {
    // Formats one x, y chromaticity pair as "(x,y)" in 0.00002 units.
    const auto point = [](const AVRational* xy) {
        return "(" + std::to_string(units(xy[0], 50000)) + "," + std::to_string(units(xy[1], 50000)) + ")";
    };
    // libavutil keeps the primaries in the order red, green, blue.
    return "G" + point(display.display_primaries[1]) + "B" + point(display.display_primaries[2]) + "R" +
           point(display.display_primaries[0]) + "WP" + point(display.white_point) + "L(" +
           std::to_string(units(display.max_luminance, 10000)) + "," +
           std::to_string(units(display.min_luminance, 10000)) + ")";
}

// Frame side data wins over stream side data; null when neither has it.
const AVMasteringDisplayMetadata* masteringDisplay(const AVStream* stream, const AVFrame* first) {
    if (const AVFrameSideData* side = av_frame_get_side_data(first, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
        return reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
    return reinterpret_cast<const AVMasteringDisplayMetadata*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr));
}

// Same lookup order as masteringDisplay, for MaxCLL and MaxFALL.
const AVContentLightMetadata* contentLight(const AVStream* stream, const AVFrame* first) {
    if (const AVFrameSideData* side = av_frame_get_side_data(first, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
        return reinterpret_cast<const AVContentLightMetadata*>(side->data);
    return reinterpret_cast<const AVContentLightMetadata*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr));
}

std::string dolbyVisionNote(const AVDOVIDecoderConfigurationRecord& record) {
    const std::string profile = "Dolby Vision (profile " + std::to_string(record.dv_profile) + ")";
    // The base layer's compatibility id decides which picture survives once the dynamic metadata
    // is gone: ids 1, 4 and 2 name HDR10, HLG and SDR, and any other id gets the warning text.
    switch (record.dv_bl_signal_compatibility_id) {
    case 1:
        return "the video's " + profile + " dynamic metadata was dropped; it keeps its HDR10 picture";
    case 4:
        return "the video's " + profile + " dynamic metadata was dropped; it keeps its HLG picture";
    case 2:
        return "the video's " + profile + " dynamic metadata was dropped; it keeps its SDR picture";
    default:
        return "the video's " + profile +
               " dynamic metadata was dropped; its picture has no standard base layer, so its colours may "
               "look wrong";
    }
}

} // namespace

const char* videoCodecName(VideoCodecChoice choice) {
    switch (choice) {
    case VideoCodecChoice::H264:
        return "h264";
    case VideoCodecChoice::Hevc:
        return "hevc";
    case VideoCodecChoice::Auto:
        break;
    }
    // Auto, and any value outside the enumerators, spells "auto".
    return "auto";
}

std::optional<VideoCodecChoice> videoCodecFromName(const std::string& name) {
    // Compares against videoCodecName's own spelling, so names round-trip; the match is exact and
    // case-sensitive.
    for (const auto choice : {VideoCodecChoice::Auto, VideoCodecChoice::H264, VideoCodecChoice::Hevc}) {
        if (name == videoCodecName(choice))
            return choice;
    }
    return std::nullopt;
}

int VideoEncoding::hevcCrfFor(double bitsPerPixel) {
    // The negated comparison also catches NaN, and isfinite catches infinity; both give the
    // unknown CRF.
    if (!(bitsPerPixel > 0) || !std::isfinite(bitsPerPixel))
        return kHevcUnknownCrf;
    // Worked values: 0.08 bits gives 28 − 6 = 22; 0.01 bits gives 28 + 12 = 40, which the clamp
    // turns into 34.
    const double crf = kHevcReferenceCrf - 6 * std::log2(bitsPerPixel / kHevcReferenceBits);
    return static_cast<int>(std::clamp<long>(std::lround(crf), kHevcLowestCrf, kHevcHighestCrf));
}

std::int64_t VideoEncoding::sourceBitRate(const AVFormatContext* format, const AVStream* stream) {
    // The stream's own figure is used as it is, with no correction.
    if (stream->codecpar->bit_rate > 0)
        return stream->codecpar->bit_rate;
    std::int64_t total = format->bit_rate;
    // Without a file rate, size over duration is used; duration is in AV_TIME_BASE units, so
    // 10,000,000 bytes over 20 s gives 80,000,000 · 1,000,000 / 20,000,000 = 4,000,000 bit/s.
    if (total <= 0 && format->duration > 0 && format->pb) {
        const std::int64_t size = avio_size(format->pb);
        if (size > 0)
            total = av_rescale(size * 8, AV_TIME_BASE, format->duration);
    }
    if (total <= 0)
        return 0;
    // Other streams with an unknown (zero or negative) rate subtract nothing, so the result can
    // include their share; a 128 kbit/s audio stream leaves 3,872,000 of the 4,000,000 above.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i] != stream)
            total -= std::max<std::int64_t>(format->streams[i]->codecpar->bit_rate, 0);
    }
    return std::max<std::int64_t>(total, 0);
}

VideoEncoding VideoEncoding::choose(const AVFormatContext* format, const AVStream* stream,
                                    const AVFrame* first, VideoCodecChoice choice, std::optional<int> crf) {
    VideoEncoding encoding;
    const bool hevcSource = stream->codecpar->codec_id == AV_CODEC_ID_HEVC;
    // Auto picks HEVC only for an HEVC source; an explicit choice is taken regardless of the
    // source.
    encoding.codec = choice == VideoCodecChoice::Hevc || (choice == VideoCodecChoice::Auto && hevcSource)
                         ? VideoCodecChoice::Hevc
                         : VideoCodecChoice::H264;
    const auto decoded = static_cast<AVPixelFormat>(first->format);
    // YUVJ420P marks full range in the pixel format itself; it is carried over as that format
    // rather than by a range flag.
    const bool fullRangeFormat = decoded == AV_PIX_FMT_YUVJ420P;
    const bool hdr = HdrToneMapper::isHdr(first->color_trc);
    // The enhancement data (RPU units) is not carried through a re-encode; the base layer is.
    if (const auto* record = reinterpret_cast<const AVDOVIDecoderConfigurationRecord*>(
            av_stream_get_side_data(stream, AV_PKT_DATA_DOVI_CONF, nullptr)))
        encoding.notes.push_back(dolbyVisionNote(*record));

    const bool hevc = encoding.codec == VideoCodecChoice::Hevc;
    const AVMasteringDisplayMetadata* display = masteringDisplay(stream, first);
    const AVContentLightMetadata* light = contentLight(stream, first);
    // A picture of odd width or height has no 4:2:0 form; it keeps full chroma.
    const bool oddSize = (first->width | first->height) & 1;
    if (!hevc) {
        // Frames x264 takes as they are stay so; nothing else changes for an 8-bit 4:2:0 source.
        encoding.pixelFormat = decoded == AV_PIX_FMT_NV12 || fullRangeFormat ? decoded
                               : oddSize                                     ? AV_PIX_FMT_YUV444P
                                                                             : AV_PIX_FMT_YUV420P;
        encoding.crf = crf.value_or(kH264Crf);
        if (hdr) {
            // 8-bit H.264 with an HDR transfer bands and few players show it as HDR: the picture becomes SDR.
            encoding.toneMap = true;
            // Tone mapping overrides the format chosen above with plain 8-bit 4:2:0.
            encoding.pixelFormat = AV_PIX_FMT_YUV420P;
            // The mastering display's peak is preferred over MaxCLL; with neither, peakNits stays
            // 0.
            if (display && display->has_luminance && display->max_luminance.num > 0)
                encoding.peakNits = av_q2d(display->max_luminance);
            else if (light && light->MaxCLL > 0)
                encoding.peakNits = light->MaxCLL;
            encoding.notes.push_back("the HDR video was converted to SDR for H.264; the HEVC codec keeps its "
                                     "HDR picture");
        }
        return encoding;
    }

    // Every HEVC parameter string starts with log-level so that add can always prefix ':'.
    std::string params = "log-level=error";
    const auto add = [&params](const std::string& param) { params += ":" + param; };
    // Both primaries and luminance are needed, since x265's master-display value has both.
    if (display && display->has_primaries && display->has_luminance)
        add("master-display=" + masterDisplayValue(*display));
    // Written when either level is non-zero; the missing one goes as 0.
    if (light && (light->MaxCLL || light->MaxFALL))
        add("max-cll=" + std::to_string(light->MaxCLL) + "," + std::to_string(light->MaxFALL));

    // More than 8 bits in the decoded format selects the 10-bit variant of each layout.
    if (oddSize)
        encoding.pixelFormat = bitDepth(decoded) > 8 ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV444P;
    else
        encoding.pixelFormat = bitDepth(decoded) > 8 ? AV_PIX_FMT_YUV420P10LE
                               : fullRangeFormat     ? AV_PIX_FMT_YUVJ420P
                                                     : AV_PIX_FMT_YUV420P;
    // An explicit CRF sets no rate cap and no VBV parameters.
    if (crf) {
        encoding.crf = *crf;
    } else {
        const std::int64_t rate = sourceBitRate(format, stream);
        // The average frame rate is preferred; the real base rate r_frame_rate is the fallback
        // when it is unset.
        const AVRational frameRate =
            stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        const double pixelsPerSecond =
            frameRate.num > 0 && frameRate.den > 0
                ? static_cast<double>(first->width) * first->height * av_q2d(frameRate)
                : 0;
        // Unknown rate or pixel count passes 0, giving the unknown CRF. Example: 1920 × 1080 at 30
        // fps and 8 Mbit/s gives 62,208,000 pixels/s, b ≈ 0.129, CRF ≈ 17.9, rounded and clamped
        // to 18.
        encoding.crf = hevcCrfFor(rate > 0 && pixelsPerSecond > 0 ? rate / pixelsPerSecond : 0);
        if (rate > 0) {
            // The cap is set only when a source rate is known; at 8 Mbit/s it is 12,000,000 bit/s,
            // giving vbv-maxrate=12000 and vbv-bufsize=24000, two seconds of the cap.
            encoding.maxBitRate = static_cast<std::int64_t>(rate * kHevcRateCap);
            // The floor of 1 keeps a rate below 1000 bit/s from writing a zero maxrate.
            const std::int64_t kilobits = std::max<std::int64_t>(encoding.maxBitRate / 1000, 1);
            add("vbv-maxrate=" + std::to_string(kilobits) + ":vbv-bufsize=" + std::to_string(2 * kilobits));
        }
    }
    encoding.x265Params = params;
    return encoding;
}

} // namespace qm
