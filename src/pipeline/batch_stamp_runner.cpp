/*
 * Runs a batch in two passes over a StampInputList. In the first pass the calling thread and
 * parallelism − 1 extra threads each take inputs under a shared mutex and stamp only photos, and
 * any other input sets a flag. Only when that flag is set is a restarted list walked on the
 * calling thread for videos and files of neither kind. stamp handles one file: it reports listing
 * errors, passes over walked non-media, looks for an existing output, then calls
 * StampJobRunner::stampFile and records album saves in the journal. Every result goes to
 * observer.finished under one mutex, so those calls never overlap.
 */
#include "pipeline/batch_stamp_runner.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// The first bytes of a file, as many as it has up to `size`.
std::string leadingBytes(const fs::path& file, std::size_t size) {
    // The buffer starts at `size` bytes and is trimmed to what pread returned; an open failure, a
    // read error or an empty file all give an empty string.
    std::string bytes(size, '\0');
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t got = ::pread(fd, bytes.data(), size, 0);
    ::close(fd);
    bytes.resize(got > 0 ? std::size_t(got) : 0);
    return bytes;
}

} // namespace

BatchStampRunner::BatchStampRunner(const StampJob& job, Options options)
    : job_(job), options_(options), album_(job.output.directory) {}

std::vector<std::string> BatchStampRunner::outputExtensions(const fs::path& input, MediaKind kind) {
    if (kind == MediaKind::Video)
        return {".mp4"};
    // Twelve bytes cover the 8-byte PNG signature and the ISO box header, whose four-byte size
    // comes before "ftyp" at offsets 4 to 7.
    const std::string head = leadingBytes(input, 12);
    if (head.starts_with("\x89PNG\r\n\x1a\n"))
        return {".png"};
    // An ISO media file ("ftyp" box first) that is a photo: HEIC or AVIF, or a JPEG without an encoder.
    if (head.size() == 12 && head.compare(4, 4, "ftyp") == 0)
        return {".heic", ".avif", ".jpg"};
    // Any other content, including an unreadable file (empty head), is saved as JPEG.
    return {".jpg"};
}

std::optional<fs::path>
BatchStampRunner::existingOutput(const StampInput& input, MediaKind kind,
                                 const std::optional<AlbumJournal::Identity>& identity) {
    // In album mode only the journal can say a file is done; without a journal or an identity
    // nothing counts as done.
    if (job_.output.kind == OutputPolicy::Kind::Album) {
        if (!options_.journal || !identity)
            return std::nullopt;
        return options_.journal->saved(album_.albumDir(), *identity);
    }
    // In folder mode the first-choice name without extension gets each possible extension in turn,
    // and the first one that is a regular file wins; for a PNG input only ".png" is tried.
    const fs::path first = StampJobRunner::firstFolderOutput(job_, input.path, input.relative);
    for (const std::string& extension : outputExtensions(input.path, kind)) {
        fs::path candidate = first;
        candidate += extension;
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

BatchItemResult BatchStampRunner::stamp(const StampInput& input, MediaKind kind, const Observer& observer,
                                        const std::atomic<bool>& stop) {
    BatchItemResult result;
    result.item.input = input.path;
    result.item.kind = kind;
    // An input the list could not read fails as Io without the file being opened.
    if (!input.error.empty()) {
        result.item.output = fail(ErrorCode::Io, input.error, input.path.string());
        return result;
    }
    // Only walked files are passed over; an Unknown file named directly goes on to stampFile,
    // which decides its outcome.
    if (kind == MediaKind::Unknown && input.walked) {
        result.outcome = BatchItemResult::Outcome::PassedOver;
        result.item.output = fail(ErrorCode::Unsupported, "not a photo or a video", input.path.string());
        return result;
    }
    const bool album = job_.output.kind == OutputPolicy::Kind::Album;
    // The identity is taken before stamping and only when it will be used for a lookup or a
    // record.
    const auto identity = album && options_.journal && kind != MediaKind::Unknown
                              ? AlbumJournal::identify(input.path)
                              : std::nullopt;
    // Files of Unknown kind are never skipped as already done.
    if (options_.skipExisting && kind != MediaKind::Unknown)
        if (auto existing = existingOutput(input, kind, identity)) {
            result.outcome = BatchItemResult::Outcome::AlreadyDone;
            result.item.output = std::move(*existing);
            return result;
        }
    // Captures by reference, which is valid because the callback is used only within this call.
    const VideoProgressCallback progress = [&](const VideoStampProgress& report) {
        if (observer.progress)
            observer.progress(input.path, report);
    };
    result.item.output = StampJobRunner::stampFile(job_, input.path, kind, album_, result.item.notes,
                                                   input.relative, progress, &stop);
    result.outcome =
        result.item.output ? BatchItemResult::Outcome::Stamped : BatchItemResult::Outcome::Failed;
    // A failure to record does not fail the item, because the file is already saved; it becomes a
    // note instead.
    if (result.item.output && album && options_.journal && identity)
        if (auto recorded = options_.journal->record(album_.albumDir(), *identity, *result.item.output);
            !recorded)
            result.item.notes.push_back(recorded.error().describe());
    return result;
}

Result<void> BatchStampRunner::run(StampInputList& inputs, const Observer& observer,
                                   const std::atomic<bool>& stop) {
    std::mutex tellMutex;
    auto tell = [&](const BatchItemResult& result) {
        std::lock_guard lock(tellMutex);
        if (observer.finished)
            observer.finished(result);
    };

    // The photos, on every worker.
    std::mutex listMutex;
    std::optional<Error> listError;
    // Set by any worker that meets a non-photo or an unreadable input, so the second pass is
    // skipped when the list held only photos.
    std::atomic<bool> othersSeen = false;
    auto stampPhotos = [&] {
        // stop is checked before each take: no new file is started after it, while a photo already
        // being stamped is finished.
        while (!stop) {
            std::optional<StampInput> input;
            {
                std::lock_guard lock(listMutex);
                // Once one worker has hit a list error, the others stop taking inputs.
                if (listError)
                    return;
                auto next = inputs.next();
                if (!next) {
                    listError = next.error();
                    return;
                }
                // An empty optional marks the end of the list.
                if (!*next)
                    return;
                input = std::move(**next);
            }
            // These inputs are left for the second pass, where an unreadable one is stamped as
            // Unknown and reported as an Io failure.
            if (!input->error.empty() || !StampJobRunner::isPhoto(input->path)) {
                othersSeen = true;
                continue;
            }
            tell(stamp(*input, MediaKind::Photo, observer, stop));
        }
    };
    // The option wins when it is positive, otherwise the core count, and never less than 1; for
    // example, 4 starts 3 threads and the calling thread makes the fourth.
    const int parallelism =
        std::max(1, options_.parallelism > 0 ? options_.parallelism : QThread::idealThreadCount());
    std::vector<std::thread> workers;
    for (int i = 1; i < parallelism; ++i)
        workers.emplace_back(stampPhotos);
    // The calling thread works too, so parallelism 1 starts no threads.
    stampPhotos();
    for (std::thread& worker : workers)
        worker.join();
    if (listError)
        return std::unexpected(*listError);

    // Then the videos and the files of neither kind, one at a time.
    StampInputList again = inputs.restarted();
    while (othersSeen && !stop) {
        auto next = again.next();
        if (!next)
            return std::unexpected(next.error());
        if (!*next)
            break;
        const StampInput& input = **next;
        // Photos were already handled in the first pass and are skipped here.
        const MediaKind kind =
            input.error.empty() ? StampJobRunner::classify(input.path) : MediaKind::Unknown;
        if (kind == MediaKind::Photo)
            continue;
        BatchItemResult result = stamp(input, kind, observer, stop);
        // A video given up for the stop is not a failure of the file: the next run stamps it.
        if (stop && result.outcome == BatchItemResult::Outcome::Failed && kind == MediaKind::Video)
            break;
        // Reached by every file of this pass except a video given up because of the stop.
        tell(result);
    }
    return {};
}

} // namespace qm
