#pragma once

#include "platform/error.h"

#include <filesystem>

namespace qm {

/// Walks the chunk headers of the PNG at `path` (nothing is decoded) and checks that every chunk up to IEND
/// lies inside the file. libpng allocates a chunk's buffer from its length field before it reads the data,
/// so a small damaged file claiming a 2 GB text chunk would cost 2 GB in the decoder; this check refuses
/// it first, keeping a PNG's memory within its own size and pixel count.
/// Errors: Io (unreadable), Corrupt (a chunk longer than PNG allows or running past the end of the file).
Result<void> checkPngChunks(const std::filesystem::path& path);

} // namespace qm
