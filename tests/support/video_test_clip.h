#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixfmt.h>
}

#include <QImage>
#include <QSize>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

/// A clip for video tests, made with the FFmpeg libraries.
///
/// Its frames are grey (no colour at all), with a luma pattern that moves from frame to frame and a white
/// 16 × 16 marker in the stored top-left corner, so that colour in a decoded frame can only come from a
/// stamp and the marker shows how a frame was turned. The audio is a 440 Hz sine as long as the video.
struct TestClipSpec {
    QSize size{320, 240};
    int frames = 30;
    int frameRate = 15;
    /// Per-frame durations in milliseconds for a variable frame rate; empty for a constant one.
    std::vector<int> durationsMs;
    std::string container = "mp4";      ///< muxer name
    std::string videoCodec = "libx264"; ///< encoder name; empty for no video track
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    /// The colour description written into the bitstream and the container.
    AVColorPrimaries colorPrimaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic colorTransfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    /// More x265 parameters ("master-display=…:max-cll=…"), joined to the writer's own.
    std::string x265Params;
    /// A Dolby Vision configuration (profile, base-layer compatibility id) for the video track's sample
    /// entry.
    std::optional<std::pair<int, int>> dolbyVision;
    std::string audioCodec = "aac"; ///< encoder name; empty for no audio
    /// Audio length in seconds; negative for as long as the video.
    double audioSeconds = -1;
    /// Width of a stored pixel over its height (the sample aspect ratio); 0/1 leaves it unset.
    AVRational pixelAspect{0, 1};
    /// Linear part (a, b, c, d) of the display matrix; none when unset.
    std::optional<std::array<int, 4>> displayMatrix;
    bool fastStart = true;
    /// Container metadata; keys with a dot are written as QuickTime metadata keys (MOV, MP4).
    std::map<std::string, std::string> metadata;
};

/// The grey level (RGB, full range) the pattern has at stored pixel (x, y) of frame `index`.
int patternGrey(int x, int y, int index);

/// Writes the clip; fails the current test (and returns false) when FFmpeg refuses.
bool writeTestClip(const std::filesystem::path& path, const TestClipSpec& spec);

/// What a test needs to know about a video file, read back with the FFmpeg libraries.
struct DecodedClip {
    std::vector<QImage> frames; ///< every frame as stored (no rotation), RGB32
    std::vector<double> times;  ///< each frame's presentation time in seconds
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    std::uint32_t videoCodecTag = 0; ///< the sample entry's four characters, as MKTAG makes them
    int videoProfile = FF_PROFILE_UNKNOWN;
    AVPixelFormat videoPixelFormat = AV_PIX_FMT_NONE;
    AVColorPrimaries colorPrimaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic colorTransfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    /// The first frame's HDR metadata, as the decoder reads it from the bitstream.
    std::optional<AVMasteringDisplayMetadata> masteringDisplay;
    std::optional<AVContentLightMetadata> contentLight;
    bool dolbyVision = false; ///< the track carries a Dolby Vision configuration
    /// The SEI payload types of the first H.264 or HEVC packet (137 mastering display, 144 content light
    /// level), read from the bitstream itself: FFmpeg's H.264 decoder does not report these two.
    std::set<int> firstSeiTypes;
    /// The first frame's luma plane in its own code values (10-bit frames 0–1023), row after row.
    std::vector<int> firstLuma;
    QSize storedSize;
    std::optional<std::array<int, 4>> displayMatrix;
    double videoDuration = 0; ///< seconds, from the stream header
    std::vector<AVCodecID> audioCodecs;
    std::vector<double> audioDurations;     ///< seconds, from the stream headers
    std::vector<std::int64_t> audioSamples; ///< decoded samples per audio stream
    std::map<std::string, std::string> metadata;
    bool indexFirst = false; ///< the MP4 index ("moov") comes before the media data ("mdat")
};

/// Decodes every frame of `path`; fails the current test when it cannot.
DecodedClip decodeClip(const std::filesystem::path& path);

/// The picture a player shows for the stored frame `stored` of a clip with display matrix (a, b, c, d), from
/// the matrix formula: a stored pixel (p, q) shows at (a·p + c·q, b·p + d·q), moved to start at the origin.
QImage uprightFrame(const QImage& stored, const std::array<int, 4>& matrix);

/// The byte offset where the last sample of `path` begins (its data runs to the end of the media data).
std::int64_t lastSampleOffset(const std::filesystem::path& path);

} // namespace qm::test
