#pragma once

#include "platform/error.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace qm {

/// An APPn or COM segment to write: its marker code (JPEG_APP0 + n or JPEG_COM) and payload.
struct JpegSegment {
    int marker = 0;
    std::vector<std::uint8_t> payload;
};

/// Encodes `image` (flattened onto white when it has alpha) as a baseline JPEG of `quality` with optimised
/// Huffman tables, writing `segments` after the JFIF header and the ICC profile `icc` when not empty.
/// Errors: Io (write failed).
Result<void> writeJpeg(const QImage& image, int quality, std::span<const JpegSegment> segments,
                       std::span<const std::uint8_t> icc, std::FILE* out,
                       const std::filesystem::path& outPath);

} // namespace qm
