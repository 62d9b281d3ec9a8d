#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qm {

/// The data a JPEG file carries after its primary image's end-of-image marker (a motion photo's video,
/// the secondary images of a Multi-Picture Format file), and how to carry it into a stamped copy.
///
/// The trailer is copied unchanged, so offsets measured from the end of the file (a motion photo's XMP)
/// stay valid. MPF offsets are relative to the MPF header inside the primary image; `appendTo` moves them
/// by the primary image's change in size and the header's change in place, and sets the primary image's
/// size in its MP entry.
class JpegTrailer {
public:
    /// Finds where the primary image of the JPEG at `path` ends and remembers what follows it. A file whose
    /// structure cannot be followed to its end-of-image marker has an empty trailer. `imageEnd`, when the
    /// caller knows it (just past the primary image's end-of-image marker), spares the search through
    /// the entropy-coded data; one that does not follow an end-of-image marker is not taken.
    /// Errors: Io (unreadable).
    static Result<JpegTrailer> read(const std::filesystem::path& path,
                                    std::optional<std::uint64_t> imageEnd = std::nullopt);

    /// Whether nothing follows the primary image.
    bool empty() const { return size_ == 0; }

    /// Appends the trailer, read again from the source file, to the stamped JPEG open read-write on `fd`
    /// (the whole primary image, nothing after it) and fixes its MPF entries; without MPF entries the
    /// trailer is appended as it is. Errors: Io (reading the source or writing `fd` failed), Corrupt (the
    /// stamped file has no end-of-image marker).
    Result<void> appendTo(int fd, const std::filesystem::path& outPath) const;

private:
    std::filesystem::path source_;
    std::uint64_t primaryEnd_ = 0; ///< just past the primary image's end-of-image marker
    std::uint64_t size_ = 0;       ///< bytes after it
    std::int64_t mpfHeader_ = -1;  ///< absolute offset of the MPF header (its TIFF byte-order mark), or −1
};

} // namespace qm
