#pragma once

#include "media/atomic_file.h"
#include "media/video_element.h"
#include "media/video_encoding.h"
#include "platform/error.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace qm {

/// How the stamped video is encoded (see VideoEncoding for the codec, pixel format and CRF rules).
struct VideoStampOptions {
    /// Auto: HEVC (libx265) for an HEVC source, H.264 (libx264) for every other.
    VideoCodecChoice codec = VideoCodecChoice::Auto;
    /// Speed preset, the same names for x264 and x265: ultrafast, superfast, veryfast, faster, fast, medium,
    /// slow, slower, veryslow.
    std::string preset = "veryfast";
    /// Constant rate factor, 0 (lossless) to 51, given to the chosen encoder as it is; none: 20 for H.264,
    /// for HEVC one from the source's bitrate (VideoEncoding).
    std::optional<int> crf;
    /// Threads for the decoder and the encoder; 0 uses every core.
    int threads = 0;
    /// Told, on the stamping thread, what the person should know about a video that was saved: metadata
    /// that could not be carried, an HDR picture made SDR. May be empty.
    std::function<void(const std::string& note)> note;
};

/// Where a stamped video is saved: an existing folder and the name to use; the extension is ".mp4".
struct VideoDestination {
    std::filesystem::path directory;
    FileNamer name;
};

/// How far a stamping has come.
struct VideoStampProgress {
    double fraction = 0;        ///< 0 to 1, by presentation time of the frames encoded so far
    double framesPerSecond = 0; ///< frames stamped per second of wall time since the start
    std::int64_t frames = 0;    ///< frames stamped so far
};

using VideoProgressCallback = std::function<void(const VideoStampProgress&)>;

/// Draws `elements` onto every frame of the video at `input`, in order, and saves an MP4 in `destination`,
/// returning the path written. The original is only read.
///
/// The frames are decoded in their own pixel format and blended in it (only the samples under the elements
/// are touched; a 10-bit frame is blended in 10 bits); frames in another format than the output's are
/// converted first. The codec follows the source (VideoEncoding): HEVC stays HEVC (x265, Main or Main 10 as
/// the source's depth, written with the `hvc1` sample entry that Apple's players ask for) with its colour
/// description and HDR metadata (mastering display, content light level), everything else becomes H.264
/// (x264, 8 bits; an HDR picture tone-mapped to SDR BT.709); the options can ask for either. Each frame's
/// time stamp is kept (a variable frame rate stays variable), as are the colour description and the display
/// matrix, so players turn the stamped video as they turned the original; the elements, placed in displayed
/// coordinates, are turned into the stored orientation to match. Over an HDR picture (PQ or HLG) the
/// elements' colours are placed at the transfer's reference white, as an SDR picture would show them. Audio
/// streams are copied unchanged when MP4 carries their codec (AAC, MP3, MP2, AC-3, E-AC-3, ALAC, Opus), and
/// re-encoded to AAC otherwise. Other video, subtitle and data streams are left out. The container's metadata
/// (creation time, location) is kept; a QuickTime ISO 6709 location is also written as the MP4 location. The
/// index is at the front of the file (fast start). Memory stays bounded whatever the length. What could not
/// be carried (Dolby Vision's dynamic metadata, an HDR picture made SDR for H.264) is told to `options.note`.
///
/// `progress` runs on the calling thread, at most about ten times a second plus once at the end; `cancel`
/// is read between packets.
///
/// Errors: InvalidArgument (unknown preset, CRF outside 0–51), those of opening the input (see
/// `videoSize`), TooLarge (frames larger than H.264's largest, 139 264 macroblocks), Corrupt (a read or
/// decoding error, a truncated file, a video track without frames), Unsupported (an audio codec that cannot
/// be decoded, no libx264 or libx265 in this build; "too small to carry the stamp" when `elements` is not
/// empty and none of them would change a pixel), Cancelled, Io (write errors, disk full) and the errors of
/// AtomicFile for the destination. On any error no file is left in the destination.
Result<std::filesystem::path>
stampVideo(const std::filesystem::path& input, const std::vector<VideoElement>& elements,
           const VideoDestination& destination, const VideoStampOptions& options = {},
           const VideoProgressCallback& progress = {}, const std::atomic<bool>* cancel = nullptr);

using VideoStampCompletion = std::function<void(Result<std::filesystem::path>)>;

/// Runs `stampVideo` on `pool` (QThreadPool::globalInstance() when null) and posts each progress report and
/// then `completion` to MainQueue::shared(). Setting `*cancel` (may be null) stops the work at the next
/// packet; the completion then receives Cancelled. Safe to call from any thread.
void stampVideoAsync(std::filesystem::path input, std::vector<VideoElement> elements,
                     VideoDestination destination, VideoStampOptions options, VideoProgressCallback progress,
                     VideoStampCompletion completion, std::shared_ptr<std::atomic<bool>> cancel = nullptr,
                     QThreadPool* pool = nullptr);

} // namespace qm
