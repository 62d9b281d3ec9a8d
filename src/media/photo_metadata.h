#pragma once

#include "media/jpeg_writer.h"

#include <filesystem>
#include <vector>

namespace qm {

/// Metadata carried from a photo in another format into the JPEG written for it.
class PhotoMetadata {
public:
    /// The EXIF and XMP of the photo at `path` as JPEG APP1 segments, EXIF first. The EXIF keeps camera,
    /// exposure, GPS and maker-note data, drops the tags that describe the source file's own pixel layout,
    /// and gets `orientation` as its orientation so that the JPEG shows the way the stamped pixels were
    /// placed. A segment too large for JPEG (EXIF even without its thumbnail, or XMP past 64 KB) is left
    /// out. Metadata is a courtesy: a file Exiv2 cannot read gives no segments rather than an error.
    /// Thread-safe.
    static std::vector<JpegSegment> jpegSegments(const std::filesystem::path& path, int orientation);
};

} // namespace qm
