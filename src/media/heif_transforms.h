#pragma once

#include "media/iso_boxes.h"
#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qm {

/// The geometric transforms a HEIF file (HEIC, AVIF) gives its primary image: the rotation (`irot`) and
/// mirror (`imir`) properties folded into one EXIF orientation, and whether a crop (`clap`) is applied.
/// libheif 1.15 applies these when it decodes but does not report them, and a stamped file must carry them
/// again, so they are read from the file's `meta` box here.
struct HeifTransforms {
    /// The EXIF orientation (1–8) that shows the stored pixels the way the transforms do.
    int orientation = 1;
    /// Whether a clean-aperture crop applies to the primary image.
    bool cropped = false;

    /// Reads the transforms of `path`'s primary image. Only the `ftyp` and `meta` boxes are read (at most
    /// 64 MiB of `meta`), never the coded picture data.
    /// Errors: Io (unreadable), Corrupt (no `meta` box, a box running past its parent or the file end).
    static Result<HeifTransforms> read(const std::filesystem::path& path);

    /// The same from the bytes of a `meta` box's payload (after its size and type, before its version).
    static Result<HeifTransforms> fromMeta(std::span<const std::uint8_t> meta);

    /// The same from an item's properties, in the order it lists them.
    static HeifTransforms fromProperties(const std::vector<IsoBox>& properties);
};

} // namespace qm
