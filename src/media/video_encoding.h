#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The codec a stamped video is written in.
enum class VideoCodecChoice {
    Auto, ///< HEVC for an HEVC source, H.264 for everything else
    H264, ///< H.264 (libx264), 8 bits, 4:2:0
    Hevc, ///< HEVC (libx265), 8 or 10 bits as the source, 4:2:0, `hvc1` sample entry
};

/// The codec choice's name as settings and the command line spell it: "auto", "h264", "hevc".
const char* videoCodecName(VideoCodecChoice choice);
/// The choice a name spells (exactly as videoCodecName writes it), or nothing.
std::optional<VideoCodecChoice> videoCodecFromName(const std::string& name);

/// How a stamped video is encoded, chosen from its source and the caller's wishes.
///
/// The output plays on phones, browsers and hardware decoders: H.264 High (8 bits, 4:2:0) or HEVC Main /
/// Main 10 (4:2:0; 10 bits when the source has more than 8). A picture of odd width or height, which has no
/// 4:2:0 form, keeps full chroma (4:4:4). HEVC keeps the source's colour description and
/// HDR metadata (mastering display, content light level) in the bitstream; an HDR picture (PQ or HLG) written
/// as H.264 is tone-mapped to SDR BT.709, with a note.
///
/// CRF: an explicit CRF goes to the chosen encoder as it is (x264 and x265 both count 0 to 51, lower is
/// better). Without one, H.264 uses 20; HEVC takes its CRF from the source's bits per pixel per frame b,
/// CRF = 28 − 6·log2(b / 0.04) rounded and clamped to 18–34 (x265 halves its bitrate about every 6 CRF steps,
/// and CRF 28 gives about 0.04 bits per pixel on phone footage), and caps its rate at 1.5 times the source's
/// (VBV), so that the stamped copy comes out near the source's size.
struct VideoEncoding {
    VideoCodecChoice codec = VideoCodecChoice::H264; ///< never Auto
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    int crf = 20;
    /// The largest bitrate the encoder may use over a second, in bits per second; 0 for no cap.
    std::int64_t maxBitRate = 0;
    /// x265 parameters ("key=value" joined by ':'); empty for H.264.
    std::string x265Params;
    /// The HDR source is turned into SDR (HdrToneMapper) for an output that cannot carry HDR.
    bool toneMap = false;
    /// The source's brightest light in cd/m² (its mastering display's, else its content light level); 0
    /// when it says neither.
    double peakNits = 0;
    /// What the person should know about the result (metadata that could not be carried).
    std::vector<std::string> notes;

    /// The encoder's name for avcodec_find_encoder_by_name.
    const char* encoderName() const { return codec == VideoCodecChoice::Hevc ? "libx265" : "libx264"; }

    /// Chooses for the video stream `stream` of `format`, whose first decoded frame is `first`.
    static VideoEncoding choose(const AVFormatContext* format, const AVStream* stream, const AVFrame* first,
                                VideoCodecChoice choice, std::optional<int> crf);

    /// The x265 CRF for a source of `bitsPerPixel` (bits per pixel per frame); 26 when that is unknown (0).
    static int hevcCrfFor(double bitsPerPixel);

    /// The video stream's bits per second: its own figure, else the file's less its other streams', else
    /// the file's size over its duration; 0 when none of them is known.
    static std::int64_t sourceBitRate(const AVFormatContext* format, const AVStream* stream);
};

} // namespace qm
