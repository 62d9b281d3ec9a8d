#pragma once

#include "media/atomic_file.h"
#include "platform/error.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

/// A folder stamped files are saved into, and how they are named there; the photo and video stampers
/// write into it through AtomicFile (temporary file, flush, rename to the first free name, never
/// overwriting).
struct SaveDestination {
    std::filesystem::path directory;
    FileNamer name;
};

/// The album "Quillmark" inside the photo library, the one place stamped photos and videos are saved.
///
/// The library is a folder; the album is its sub-folder "Quillmark". Access is authorised when the library
/// folder exists (it is created when missing) and can be read and written; otherwise it is denied and the
/// reason is printed on the console. Files in the album are named "Quillmark_YYYYMMDD_HHMMSS_N" (local time
/// of the save, N from 1 up to the first free name) plus the extension the stamper chose.
///
/// The synchronous operations may run on any thread, concurrently. The asynchronous ones
/// (`checkAuthorization`, `ensureAlbum`, `saveImage`, `saveVideo`) do their file work on worker threads and
/// deliver every completion on MainQueue::shared(); the album must outlive their completions.
class CustomPhotoAlbum {
public:
    static constexpr std::string_view kAlbumName = "Quillmark";

    /// An album inside `libraryDir`; nothing is created on disk until it is used.
    explicit CustomPhotoAlbum(std::filesystem::path libraryDir);

    /// The album of the library the program uses (AppPaths::libraryDir() when first used).
    static CustomPhotoAlbum& shared();

    const std::filesystem::path& libraryDir() const { return library_; }
    /// The album folder's path, whether or not it exists yet.
    std::filesystem::path albumDir() const { return library_ / kAlbumName; }

    /// Names "Quillmark_YYYYMMDD_HHMMSS_N", with the local time at which the first name is asked for.
    static FileNamer fileNamer();

    /// The album folder when it exists as a folder, else nothing.
    std::optional<std::filesystem::path> fetchAlbum() const;

    /// Whether saving may proceed: creates the library folder when it is missing, then requires a folder
    /// this process can read and write. Errors: PermissionDenied with the reason.
    Result<void> authorize() const;

    /// Creates the album folder when it is missing and remembers it. Errors: Io with the reason.
    Result<std::filesystem::path> createAlbum();

    /// Where the next stamped file goes: checks access and creates the album when needed. When the album
    /// cannot be created (a file has its name, …) the library folder itself, with a console line giving the
    /// reason and the folder used. Errors: those of `authorize`.
    Result<SaveDestination> destination();

    /// Writes one file into the album: `write` gets the destination and returns the path it saved (a stamper
    /// call). Errors: those of `destination`, then whatever `write` returns.
    using Writer = std::function<Result<std::filesystem::path>(const SaveDestination&)>;
    Result<std::filesystem::path> save(const Writer& write);

    /// Decides whether saving may proceed; `handler` gets true when authorised (the album is then created
    /// when needed, as by `ensureAlbum`), false otherwise with the reason printed, on the main queue.
    void checkAuthorization(std::function<void(bool)> handler);
    /// Remembers the album when it exists, otherwise starts creating it on a worker thread. `done`, when
    /// given, gets whether the album is ready, on the main queue, once a creation in progress has finished.
    void ensureAlbum(std::function<void(bool)> done = {});
    /// The home screen's name for `ensureAlbum`.
    void createAlbumIfNeeded(std::function<void(bool)> done = {}) { ensureAlbum(std::move(done)); }

    using SaveCompletion = std::function<void(Result<std::filesystem::path>)>;
    /// Saves one stamped photo: checks access, waits for the album (a save arriving while the album is still
    /// being created is kept and made once it exists; one that cannot be created gets the library itself, as
    /// `destination` says), runs `write` on a worker thread and posts its result to `completion` on the main
    /// queue. Without access the completion gets PermissionDenied.
    void saveImage(Writer write, SaveCompletion completion) {
        saveAsync(std::move(write), std::move(completion));
    }
    /// Saves one stamped video the same way.
    void saveVideo(Writer write, SaveCompletion completion) {
        saveAsync(std::move(write), std::move(completion));
    }

    /// The album as last found or created, or nothing while it is unknown.
    std::optional<std::filesystem::path> assetCollection() const;

private:
    void saveAsync(Writer write, SaveCompletion completion);

    std::filesystem::path library_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> assetCollection_;
    bool creating_ = false;
    std::vector<std::function<void(bool)>> creationWaiters_;
};

} // namespace qm
