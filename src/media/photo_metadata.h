#pragma once

#include "media/camera_tags.h"
#include "media/jpeg_writer.h"

#include <filesystem>
#include <vector>

namespace qm {

/// A photo's metadata as Exiv2 reads it: the camera that took it, and what is carried from a photo in another
/// format into the JPEG written for it.
class PhotoMetadata {
public:
    /// The camera the photo at `path` names: the EXIF Make and Model of its first image (JPEG APP1, PNG eXIf
    /// or an EXIF text chunk, WebP EXIF, TIFF IFD0, or any other format Exiv2 reads), each taken from the
    /// XMP tiff:Make and tiff:Model when the EXIF lacks it. Empty for a photo that names no camera or that
    /// Exiv2 cannot read. Thread-safe.
    static CameraTags camera(const std::filesystem::path& path);

    /// The EXIF and XMP of the photo at `path` as JPEG APP1 segments, EXIF first. The EXIF keeps camera,
    /// exposure, GPS and maker-note data, drops the tags that describe the source file's own pixel layout,
    /// and gets `orientation` as its orientation so that the JPEG shows the way the stamped pixels were
    /// placed. A segment too large for JPEG (EXIF even without its thumbnail, or XMP past 64 KB) is left
    /// out. Metadata is a courtesy: a file Exiv2 cannot read gives no segments rather than an error.
    /// Thread-safe.
    static std::vector<JpegSegment> jpegSegments(const std::filesystem::path& path, int orientation);
};

} // namespace qm
