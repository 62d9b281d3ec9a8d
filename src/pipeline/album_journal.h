#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;

namespace qm {

/// Which input files were saved into an album under which name, so that a batch started again skips the
/// files it has already saved there. An input is known by its device, inode, size and modification time:
/// a file edited since, or another file put in its place, is stamped again. The journal is a small SQLite
/// file; several processes may look up and record at once, as may several threads of one.
class AlbumJournal {
public:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0; ///< nanoseconds since the epoch
    };

    /// What identifies the file at `input` now (following a symbolic link); nothing when it cannot be read.
    static std::optional<Identity> identify(const std::filesystem::path& input);

    /// Opens the journal at `file`, creating it when missing. Errors: Io with SQLite's reason.
    static Result<std::unique_ptr<AlbumJournal>> open(const std::filesystem::path& file);

    AlbumJournal(const AlbumJournal&) = delete;
    AlbumJournal& operator=(const AlbumJournal&) = delete;
    ~AlbumJournal();

    /// The file saved for the input `identity` names into the album folder `album`, when the journal
    /// records one and that file is still there.
    std::optional<std::filesystem::path> saved(const std::filesystem::path& album, const Identity& identity);

    /// Records that the input `identity` names was saved into `album` as `file`. Errors: Io.
    Result<void> record(const std::filesystem::path& album, const Identity& identity,
                        const std::filesystem::path& file);

private:
    explicit AlbumJournal(sqlite3* db) : db_(db) {}
    std::mutex mutex_;
    sqlite3* db_;
};

} // namespace qm
