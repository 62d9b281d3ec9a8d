#pragma once

#include "media/video_ffmpeg.h"
#include "media/video_orientation.h"
#include "platform/error.h"

#include <QSize>

#include <filesystem>

namespace qm {

/// A video file opened for reading: its demuxer, the video stream chosen for stamping and that stream's
/// decoder. Only local files are read (libavformat's file protocol alone is allowed, also for files a
/// playlist-like container would name).
class VideoSource {
public:
    /// Opens `path`, reads its stream information and opens a decoder for its main video stream (the
    /// default one, never cover art). `threads` 0 lets the decoder use every core (frame and slice threads),
    /// 1 decodes on the calling thread only.
    /// Errors: NotFound, PermissionDenied, Io (unreadable), Corrupt (not a media file, damaged or truncated
    /// headers), Unsupported (no video track, or a codec this build cannot decode).
    static Result<VideoSource> open(const std::filesystem::path& path, int threads = 0);

    /// True when `path` holds a video this program can stamp: a media container (not a still image format)
    /// with a decodable video track that is not cover art. Reads only what the probe needs.
    static bool isVideo(const std::filesystem::path& path);

    AVFormatContext* format() const { return format_.get(); }
    AVStream* stream() const { return format_->streams[streamIndex_]; }
    int streamIndex() const { return streamIndex_; }
    AVCodecContext* decoder() const { return decoder_.get(); }
    /// The display matrix of the video stream, turned into a quarter turn.
    VideoOrientation orientation() const;
    /// Size of the stored frames (the codec's width and height).
    QSize storedSize() const;
    /// Width of a stored pixel over its height, as the container or the codec gives it; 1 when neither
    /// says.
    double pixelAspect() const;
    const std::filesystem::path& path() const { return path_; }

    /// Reads and decodes until the first frame comes out.
    /// Errors: Corrupt (a read or decoding error, or no frame before the end), Io.
    Result<AvFramePtr> decodeFirstFrame();

private:
    VideoSource() = default;

    std::filesystem::path path_;
    AvInputPtr format_;
    AvCodecContextPtr decoder_;
    int streamIndex_ = -1;
};

} // namespace qm
