#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qm {

/// What the chunk walk of a PNG found besides its pixels.
struct PngChunks {
    /// The payload of the first `eXIf` chunk (a TIFF structure from its byte-order mark on), empty when
    /// there is none.
    std::vector<std::uint8_t> exif;
};

/// Walks the chunk headers of the PNG at `path` (nothing is decoded) and checks that every chunk up to IEND
/// lies inside the file, keeping the `eXIf` chunk's payload, which Qt's reader neither honours nor keeps.
/// libpng allocates a chunk's buffer from its length field before it reads the data, so a small damaged
/// file claiming a 2 GB text chunk would cost 2 GB in the decoder; this check refuses it first, keeping a
/// PNG's memory within its own size and pixel count.
/// Errors: Io (unreadable), Corrupt (a chunk longer than PNG allows or running past the end of the file).
Result<PngChunks> readPngChunks(const std::filesystem::path& path);

/// The PNG `png` (a whole file as a PNG writer made it) with an `eXIf` chunk holding `exif` before its first
/// `IDAT`, where PNG wants it; `png` unchanged when `exif` is empty or `png` has no `IDAT`.
std::vector<std::uint8_t> withExifChunk(std::span<const std::uint8_t> png,
                                        std::span<const std::uint8_t> exif);

} // namespace qm
