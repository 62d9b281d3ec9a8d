#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// One file of a batch.
struct StampInput {
    /// The file as named: an argument or list entry, or a named folder's path joined with the names walked.
    std::filesystem::path path;
    /// Its place under an output folder: for a file found in a named folder its path below that folder; for a
    /// file named itself its path as named when that is relative and stays below the working folder (no
    /// "..", "." parts dropped), else its name alone.
    std::filesystem::path relative;
    /// Found by walking a folder rather than named: a file there that is neither a photo nor a video is
    /// passed over rather than refused.
    bool walked = false;
    /// Why this named or walked folder could not be read; empty for a file.
    std::string error = {};
};

/// The files of a batch, handed out one at a time without ever holding the whole list: the names given on
/// the command line, then the entries of a list file (one a line, or NUL-separated; "-" is standard
/// input). A named folder is walked: its entries in byte order of their names, depth first; hidden entries
/// (a name starting with '.') and the excluded folders (the album, the output folder) are passed over;
/// symbolic links are followed only to a file inside the named folder, never into a folder. The order is
/// fixed by what was given, so that `shard` (every `count`-th file from the `index`-th, counting from 0)
/// splits one list into disjoint parts whose union is the whole, whichever process takes which part.
class StampInputList {
public:
    struct Shard {
        std::int64_t index = 0;
        std::int64_t count = 1;
    };
    struct Sources {
        std::vector<std::filesystem::path> names;
        /// The list file, "-" for standard input; none without a list.
        std::optional<std::filesystem::path> listFile;
        /// '\n' or '\0'; empty entries are passed over.
        char separator = '\n';
        /// Folders never walked into, whether or not they exist yet.
        std::vector<std::filesystem::path> excluded;
        Shard shard;
    };

    /// A list at its start. Standard input is read to its end first (into an unnamed temporary file), so
    /// that the list can be counted before it is stamped. Errors: NotFound, PermissionDenied or Io for a
    /// list file that cannot be read.
    static Result<StampInputList> open(Sources sources);

    StampInputList(StampInputList&&) noexcept;
    StampInputList& operator=(StampInputList&&) noexcept;
    ~StampInputList();

    /// The same list from its start again (sharing the list file).
    StampInputList restarted() const;

    /// The next file of this process's shard, or nothing at the end. Errors: the list file cannot be read.
    Result<std::optional<StampInput>> next();

    /// How many files `restarted().next()` would hand out. Errors: those of `next`.
    Result<std::int64_t> count() const;

private:
    struct State;
    explicit StampInputList(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace qm
