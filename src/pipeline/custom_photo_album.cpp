/*
 * Keeps a photo-library folder and its album sub-folder, checks that the library can be used, and
 * sends each save to the album or, failing that, to the library itself. authorize, createAlbum,
 * destination and save do their disk work directly on the calling thread. The asynchronous path
 * runs saveAsync, then checkAuthorization, then ensureAlbum, then save, doing disk work on Qt's
 * global thread pool and posting each result to the main queue. mutex_ guards assetCollection_,
 * creating_ and creationWaiters_, which worker threads and the main queue share.
 */
#include "pipeline/custom_photo_album.h"

#include "platform/app_paths.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "platform/main_queue.h"

#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

void onWorker(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

} // namespace

CustomPhotoAlbum::CustomPhotoAlbum(fs::path libraryDir) : library_(std::move(libraryDir)) {
    assetCollection_ = fetchAlbum();
}

CustomPhotoAlbum& CustomPhotoAlbum::shared() {
    static CustomPhotoAlbum album(AppPaths::libraryDir());
    return album;
}

FileNamer CustomPhotoAlbum::fileNamer() {
    // The time is fixed at the first name asked for, so that N counts within one second's names.
    auto stamp = std::make_shared<std::string>();
    // Every copy of the returned namer shares one stamp, and each fileNamer() call starts a fresh
    // one, so attempts 1, 2 and 3 of one save differ only in the trailing number.
    return [stamp](int attempt) {
        if (stamp->empty())
            *stamp = std::string(kAlbumName) + "_" + localTimestamp("%Y%m%d_%H%M%S") + "_";
        return *stamp + std::to_string(attempt);
    };
}

std::optional<fs::path> CustomPhotoAlbum::fetchAlbum() const {
    std::error_code error;
    if (fs::is_directory(albumDir(), error))
        return albumDir();
    return std::nullopt;
}

std::optional<fs::path> CustomPhotoAlbum::assetCollection() const {
    std::lock_guard lock(mutex_);
    return assetCollection_;
}

Result<void> CustomPhotoAlbum::authorize() const {
    std::error_code error;
    fs::create_directories(library_, error);
    if (error)
        return fail(ErrorCode::PermissionDenied, "the photo library cannot be created: " + error.message(),
                    library_.string());
    if (!fs::is_directory(library_, error))
        return fail(ErrorCode::PermissionDenied, "the photo library is not a folder", library_.string());
    // X_OK is required because entering the folder is needed to create files in it; errno is read
    // straight after the failing call, before anything can change it.
    if (::access(library_.c_str(), R_OK | W_OK | X_OK) != 0)
        return fail(ErrorCode::PermissionDenied,
                    std::string("the photo library cannot be read and written: ") + std::strerror(errno),
                    library_.string());
    return {};
}

Result<fs::path> CustomPhotoAlbum::createAlbum() {
    std::error_code error;
    fs::create_directory(albumDir(), error);
    // This check runs before `error` is looked at, so a non-folder at the album path gets this
    // message whatever create_directory reported; symlink_status also counts a dangling link as
    // existing.
    if (fs::exists(fs::symlink_status(albumDir())) && !fs::is_directory(albumDir()))
        return fail(ErrorCode::Io, "the album cannot be created: a file has its name", albumDir().string());
    if (error)
        return fail(ErrorCode::Io, "the album cannot be created: " + error.message(), albumDir().string());
    std::lock_guard lock(mutex_);
    assetCollection_ = albumDir();
    return albumDir();
}

Result<SaveDestination> CustomPhotoAlbum::destination() {
    if (auto access = authorize(); !access)
        return std::unexpected(access.error());
    auto album = createAlbum();
    if (!album) {
        Console::print(album.error().describe() +
                       "; saving into the photo library itself: " + library_.string());
        // Each destination gets a new namer, so the time in the names is that of this save's first
        // name.
        return SaveDestination{library_, fileNamer()};
    }
    return SaveDestination{*album, fileNamer()};
}

Result<fs::path> CustomPhotoAlbum::save(const Writer& write) {
    // destination() runs authorize and createAlbum again on every save, so each save follows the
    // disk as it is now.
    auto target = destination();
    if (!target)
        return std::unexpected(target.error());
    return write(*target);
}

void CustomPhotoAlbum::checkAuthorization(std::function<void(bool)> handler) {
    // authorize touches the disk, so it runs on a worker; only its result crosses to the main
    // queue.
    onWorker([this, handler = std::move(handler)]() mutable {
        auto access = authorize();
        MainQueue::shared().post([this, access, handler = std::move(handler)] {
            if (!access) {
                Console::print("photo library access denied: " + access.error().describe());
                handler(false);
                return;
            }
            // Started without a callback, so handler(true) below can fire before the album exists.
            ensureAlbum();
            handler(true);
        });
    });
}

void CustomPhotoAlbum::ensureAlbum(std::function<void(bool)> done) {
    {
        std::lock_guard lock(mutex_);
        // A creation is already running: the callback joins its result instead of starting a
        // second one; without a callback nothing more is done.
        if (creating_) {
            if (done)
                creationWaiters_.push_back(std::move(done));
            return;
        }
    }
    if (auto found = fetchAlbum()) {
        {
            std::lock_guard lock(mutex_);
            assetCollection_ = found;
        }
        if (done)
            MainQueue::shared().post([done = std::move(done)] { done(true); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        assetCollection_.reset();
        creating_ = true;
        if (done)
            creationWaiters_.push_back(std::move(done));
    }
    onWorker([this] {
        auto created = createAlbum();
        MainQueue::shared().post([this, created] {
            // Waiters are swapped out under the lock and called after it is released, so a waiter
            // that calls ensureAlbum again does not block on mutex_.
            std::vector<std::function<void(bool)>> waiters;
            {
                std::lock_guard lock(mutex_);
                creating_ = false;
                waiters.swap(creationWaiters_);
            }
            if (!created)
                Console::print(created.error().describe());
            for (auto& waiter : waiters)
                waiter(created.has_value());
        });
    });
}

void CustomPhotoAlbum::saveAsync(Writer write, SaveCompletion completion) {
    checkAuthorization([this, write = std::move(write),
                        completion = std::move(completion)](bool authorized) mutable {
        if (!authorized) {
            completion(
                fail(ErrorCode::PermissionDenied, "no access to the photo library", library_.string()));
            return;
        }
        // Joins a creation still in progress instead of dropping the picture; when the album cannot be made,
        // the save goes into the library itself.
        ensureAlbum([this, write = std::move(write), completion = std::move(completion)](bool) mutable {
            // The ready flag is ignored because save() goes through destination(), which itself
            // falls back to the library when the album cannot be made.
            onWorker([this, write = std::move(write), completion = std::move(completion)]() mutable {
                auto saved = save(write);
                MainQueue::shared().post([saved, completion = std::move(completion)] { completion(saved); });
            });
        });
    });
}

} // namespace qm
