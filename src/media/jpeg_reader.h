#pragma once

#include "media/jpeg_error_state.h"
#include "platform/error.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace qm {

/// An open JPEG file with libjpeg's decompressor over it. Destroying it releases the decompressor (and
/// with it any coefficient arrays it read) before the file.
class JpegReader {
public:
    /// Opens `path` and reads its header, keeping every APPn and COM segment when `keepMarkers` (else only
    /// APP1, for the orientation).
    /// Errors: NotFound, PermissionDenied, Io; Corrupt (empty, damaged); Unsupported (12-bit, lossless, …).
    static Result<std::unique_ptr<JpegReader>> open(const std::filesystem::path& path, bool keepMarkers);
    ~JpegReader();

    jpeg_decompress_struct& info() { return info_; }
    JpegErrorState& errors() { return errors_; }
    const std::filesystem::path& path() const { return path_; }
    /// The open file the decompressor reads: the file whose header was read, whatever is at path() now.
    int descriptor() const { return ::fileno(file_); }

    /// EXIF orientation from the first EXIF APP1 segment, 1 when there is none.
    int orientation() const;

    /// Decodes a CMYK or YCCK JPEG into RGB32 (Adobe files store inverted CMYK).
    /// Errors: Corrupt, Io (out of memory).
    Result<QImage> decodeCmyk();

    /// Decodes a greyscale, YCbCr or RGB JPEG into RGB32 at the smallest of libjpeg's reduced scales
    /// (1/8 to 1) that is at least `atLeast` in both directions: a cheap picture to make small images from.
    /// Errors: Corrupt, Io (out of memory).
    Result<QImage> decodeReduced(QSize atLeast);

private:
    explicit JpegReader(std::filesystem::path path) : path_(std::move(path)) {}

    /// Applies `configure` to the decompressor, starts it and makes the RGB32 image its output fills.
    Result<QImage> start(const std::function<void(jpeg_decompress_struct&)>& configure);

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    JpegErrorState errors_;
    jpeg_decompress_struct info_{};
    bool created_ = false;
};

} // namespace qm
