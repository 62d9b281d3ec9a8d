#pragma once

#include "media/camera_tags.h"
#include "platform/error.h"

#include <QImage>
#include <QSize>

#include <filesystem>

namespace qm {

/// The display size of the video at `path`: the stored size of its main video track, its width times the
/// pixel aspect ratio (1440 × 1080 stored with 4:3 pixels shows 1920 × 1080), with the track's rotation
/// (display matrix) applied, as absolute values, so a clip recorded upright reports its upright size. Errors:
/// NotFound, PermissionDenied, Io (unreadable), Corrupt (not a media file, damaged headers), Unsupported (no
/// video track, or a video codec this build cannot decode).
Result<QSize> videoSize(const std::filesystem::path& path);

/// The first frame of the video at `path` as shown (pixel aspect and rotation applied), as an RGB32 image of
/// `videoSize`.
/// Errors: those of `videoSize`, plus Corrupt when no frame can be decoded; each failure also prints the
/// console line "*** Error generating thumbnail: " and the error.
Result<QImage> videoThumbnail(const std::filesystem::path& path);

/// True when `path` holds a video, judged by its content (a media container with a decodable video track
/// that is not a still image or cover art), whatever the file is called.
bool isVideoFile(const std::filesystem::path& path);

/// The camera the video at `path` names in its container's tags: the first of the pairs
/// "com.apple.quicktime.make"/"…model" (QuickTime keys), "com.android.manufacturer"/"com.android.model"
/// (Android recorders) and "make"/"model" (QuickTime user data, Matroska and other tags; letter case
/// ignored) that gives either, looked for in the file's tags, then in its main video track's. Empty for a
/// video that names no camera or cannot be opened (see VideoSource::open).
CameraTags videoCamera(const std::filesystem::path& path);

} // namespace qm
