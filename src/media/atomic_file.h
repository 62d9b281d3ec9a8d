#pragma once

#include "platform/error.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

/// Names a file for the n-th try (n = 1, 2, …), without folder and extension. The first name that does not
/// exist yet is taken.
using FileNamer = std::function<std::string(int attempt)>;

/// "stem", then "stem_2", "stem_3", …
FileNamer numberedName(std::string stem);

/// A file that appears whole under its final name or not at all.
///
/// The data goes to a hidden temporary file in the destination folder (so the final rename stays on one
/// file system). `publish` flushes it to disk and links it under the first free name, never replacing an
/// existing file, even when another thread or process publishes into the same folder at the same moment.
/// The temporary file is removed when the object is destroyed without a successful `publish`, so every
/// failure path leaves the folder as it was. The temporary file is named ".quillmark-<pid>-XXXXXX.part" and
/// locked (flock) while it is open; a process that dies while writing leaves it behind, and a later
/// process's first `create` in that folder removes it once that process is gone and the lock is free.
/// Nothing else in the folder is touched.
class AtomicFile {
public:
    /// Creates the temporary file in `directory`, which must exist; the first time this process creates one
    /// there, after removing the temporary files that writers which died left there.
    /// Errors: NotFound (no such folder, or a path component is not a folder), PermissionDenied, Io.
    static Result<AtomicFile> create(const std::filesystem::path& directory);
    /// Removes the temporary files that writers which died left in `directory` (the clean-up `create` does
    /// first), for a program that sweeps its output folder at start. A missing folder is left alone.
    static void removeAbandoned(const std::filesystem::path& directory);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    /// The open descriptor of the temporary file (read and write); owned by this object.
    int descriptor() const { return fd_; }
    /// The temporary file's path, for writers that open files by name.
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    /// Flushes the data to disk (fsync), then gives the file the first free name `name(n) + extension` in
    /// the folder (extension with its dot, e.g. ".jpg"), and flushes the folder. After it returns,
    /// successfully or not, the object holds no file. Tries at most 10 000 names.
    /// Errors: Io (flush failed, e.g. disk full; no free name), PermissionDenied.
    Result<std::filesystem::path> publish(const FileNamer& name, std::string_view extension);

private:
    AtomicFile(int fd, std::filesystem::path directory, std::filesystem::path temporary);
    void discard();

    int fd_ = -1;
    std::filesystem::path directory_;
    std::filesystem::path temporary_;
};

} // namespace qm
