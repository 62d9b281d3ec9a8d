/*
 * Runs a stamping job and stamps single files for other callers. start classifies every input by
 * content, sorts the indices by kind, and launches all photos onto the thread pool at once; videos
 * and unknown files wait in a queue and go one at a time once the last photo has finished. Each
 * worker task calls stampFile, which probes the file, lays out the design, and saves through
 * saveResult into the album or the output folder. Completions are posted to the main queue, where
 * they fill State's results, raise the stamp count and launch the next queued file. Callbacks hold
 * only a weak pointer to State, so a runner that is gone drops them.
 */
#include "pipeline/stamp_job_runner.h"

#include "core/settings_store.h"
#include "media/jpeg_entropy_stamper.h"
#include "media/video_probe.h"
#include "pipeline/custom_photo_album.h"
#include "pipeline/photo_geometry.h"
#include "platform/console.h"
#include "platform/main_queue.h"

#include <QMimeDatabase>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

namespace qm {

namespace fs = std::filesystem;

// Shared between the runner and its tasks. Worker code reaches it through a raw pointer, which
// stays valid because the destructor waits for the pool. Main-queue callbacks reach it through a
// weak pointer.
struct StampJobRunner::State {
    State(StampJob job, SettingsStore& store)
        : job(std::move(job)), store(store), album(this->job.output.directory) {}

    StampJob job;
    SettingsStore& store;
    // Built from `this->job`, the member already moved in, because the constructor parameter `job`
    // has been moved from by then.
    CustomPhotoAlbum album;
    QThreadPool pool;
    Observer observer;
    // Set when the runner goes away: a video being stamped stops at its next packet.
    std::atomic<bool> cancel = false;
    // Main thread only.
    std::vector<StampItemResult> items;
    // One slot per input index, filled as each file completes in whatever order. `done` can then
    // hand results back in input order.
    std::vector<std::optional<StampItemResult>> results;
    int finished = 0;
    // Photos launched but not yet finished. The queue starts when this falls to zero.
    int photosLeft = 0;
    // The files taken one at a time once the photos are done (videos, then files of neither kind), by index.
    std::vector<int> queue;
    // Index into `queue` of the next file to launch.
    std::size_t nextInQueue = 0;
};

namespace {

// Why a file that is neither a photo nor a video cannot be stamped.
Error unknownKindError(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    // A failed status call leaves a status that does not exist, so a file that cannot be examined
    // is also reported as NotFound.
    if (!fs::exists(status))
        return {ErrorCode::NotFound, "no such file", file.string()};
    if (fs::is_directory(status))
        return {ErrorCode::InvalidArgument, "a folder, not a photo or a video", file.string()};
    // Opening the file tells a file that exists but cannot be read apart from a readable one.
    // errno holds the reason left by the failed open.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {ErrorCode::PermissionDenied, std::string("cannot read the file: ") + std::strerror(errno),
                file.string()};
    // The file is readable here, so an empty file is reported as Corrupt and any other file as
    // Unsupported.
    if (fs::file_size(file, error) == 0)
        return {ErrorCode::Corrupt, "the file is empty", file.string()};
    return {ErrorCode::Unsupported, "not a photo or a video", file.string()};
}

// The MIME type of a regular, non-empty file by its content; nothing for any other file.
std::optional<QString> contentType(const fs::path& file) {
    std::error_code error;
    // `file_size` reports an error rather than 0 when it fails, so the trailing `error` check
    // catches that case too.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) == 0 || error)
        return std::nullopt;
    // Built once and shared by every later call.
    static const QMimeDatabase database;
    return database.mimeTypeForFile(QString::fromStdString(file.string()), QMimeDatabase::MatchContent)
        .name();
}

// Saves through `write` into the album, or into the output folder under the input's name, numbered when
// taken; with `relative` (a relative path) into its sub-folder of the output folder under its name. The
// folders are created when missing.
template <typename Write>
Result<fs::path> saveResult(const StampJob& job, const fs::path& input, const fs::path& relative,
                            CustomPhotoAlbum& album, const Write& write) {
    // In album mode the album chooses the destination itself and calls `write` with it.
    if (job.output.kind == OutputPolicy::Kind::Album)
        return album.save(write);
    // Example: directory "/out" and relative "trip/a.jpg" give "/out/trip/a". The sub-folder
    // "/out/trip" is created first. `write` then gets that folder and a numbered form of "a".
    const fs::path first = StampJobRunner::firstFolderOutput(job, input, relative);
    const fs::path folder = first.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return fail(ErrorCode::Io, "cannot create the output folder: " + error.message(), folder.string());
    return write({folder, numberedName(first.filename().string())});
}

// A stamper's note callback that adds each note to `notes` (when not null) and tells it to `also` (when set).
std::function<void(const std::string&)> collectingNotes(std::vector<std::string>* notes,
                                                        const std::function<void(const std::string&)>& also) {
    // Captures copies of the pointer and the callback, so the lambda can outlive the caller's
    // references.
    return [notes, also](const std::string& note) {
        if (notes)
            notes->push_back(note);
        if (also)
            also(note);
    };
}

// The diagnostic line naming the stamp element's frame, in the picture's pixels.
void printElementFrame(const QRectF& frame) {
    Console::print(QStringLiteral("Element frame is (%1, %2, %3, %4)")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())
                       .toStdString());
}

} // namespace

StampJobRunner::StampJobRunner(StampJob job, SettingsStore& store)
    : state_(std::make_shared<State>(std::move(job), store)) {
    // A parallelism of zero or below means one thread per core. Example: 0 on an 8-core machine
    // gives 8 threads, and 3 gives 3.
    const int parallelism =
        state_->job.parallelism > 0 ? state_->job.parallelism : QThread::idealThreadCount();
    // Keeps the pool at one thread or more even if the core count comes back as zero or negative.
    state_->pool.setMaxThreadCount(std::max(parallelism, 1));
}

StampJobRunner::~StampJobRunner() {
    // Raises the cancel flag before waiting so that a running video stops at its next packet
    // rather than encoding to the end.
    state_->cancel = true;
    // Blocks until every pool task has returned, so no worker still holds the raw State pointer
    // when State is freed.
    state_->pool.waitForDone();
}

void StampJobRunner::readAhead(const fs::path& photo) {
    JpegEntropyStamper::readAhead(photo);
}

fs::path StampJobRunner::firstFolderOutput(const StampJob& job, const fs::path& input,
                                           const fs::path& relative) {
    // When `relative` is empty its parent is empty too, so the stem comes from `input`. Example:
    // "/x/b.mov" gives "<directory>/b".
    return job.output.directory / relative.parent_path() / (relative.empty() ? input : relative).stem();
}

bool StampJobRunner::isPhoto(const fs::path& file) {
    const auto type = contentType(file);
    // Checks only the MIME type. Unlike classify, it never asks isVideoFile.
    return type && type->startsWith(QLatin1String("image/"));
}

MediaKind StampJobRunner::classify(const fs::path& file) {
    const auto type = contentType(file);
    if (!type)
        return MediaKind::Unknown;
    if (type->startsWith(QLatin1String("image/")))
        return MediaKind::Photo;
    if (type->startsWith(QLatin1String("video/")) || isVideoFile(file))
        return MediaKind::Video;
    return MediaKind::Unknown;
}

Result<fs::path> StampJobRunner::stampFile(const StampJob& job, const fs::path& input, MediaKind kind,
                                           CustomPhotoAlbum& album, std::vector<std::string>& notes,
                                           const fs::path& relative, const VideoProgressCallback& progress,
                                           const std::atomic<bool>* cancel) {
    switch (kind) {
    case MediaKind::Photo:
        return stampPhotoFile(job, input, album, &notes, relative);
    case MediaKind::Video:
        return stampVideoFile(job, input, album, progress, cancel, &notes, relative);
    case MediaKind::Unknown:
        break;
    }
    return std::unexpected(unknownKindError(input));
}

Result<fs::path> StampJobRunner::stampPhotoFile(const StampJob& job, const fs::path& input,
                                                CustomPhotoAlbum& album, std::vector<std::string>* notes,
                                                const fs::path& relative) {
    // Works on a copy so that the wrapped note callback leaves the job's own options untouched.
    PhotoStampOptions options = job.photoOptions;
    options.note = collectingNotes(notes, job.photoOptions.note);
    auto info = probePhoto(input, options);
    if (!info)
        return std::unexpected(info.error());
    // The design is specialised for this input before layout, at the photo's display size.
    const StampDesign design = job.design.forPhoto(input);
    const StampRenderer renderer;
    const std::vector<OverlayElement> elements = design.elements(QSizeF(info->displaySize), renderer);
    printElementFrame(elements[0].frame);
    auto write = [&](const SaveDestination& destination) {
        return stampPhoto(input, elements, PhotoDestination{destination.directory, destination.name},
                          options);
    };
    return saveResult(job, input, relative, album, write);
}

Result<fs::path> StampJobRunner::stampVideoFile(const StampJob& job, const fs::path& input,
                                                CustomPhotoAlbum& album,
                                                const VideoProgressCallback& progress,
                                                const std::atomic<bool>* cancel,
                                                std::vector<std::string>* notes, const fs::path& relative) {
    VideoStampOptions options = job.videoOptions;
    options.note = collectingNotes(notes, job.videoOptions.note);
    auto size = videoSize(input);
    if (!size)
        return std::unexpected(size.error());
    // The preview shows the upright first frame; the overlays keep the photo's sizes, and their places are
    // measured from the video's bottom edge.
    const QSizeF shown(*size);
    const StampDesign design = job.design.forVideo(input);
    const StampRenderer renderer;
    const std::vector<OverlayElement> rendered = design.elements(shown, renderer);
    const std::vector<QRectF> previews = design.previewFrames(shown);
    // The preview size is the video's shown size fitted to the design's screen. videoElementFrame
    // maps each preview frame from that size into the video's pixels.
    const QSizeF preview = fitPreviewSize(design.screen, shown);
    std::vector<VideoElement> elements;
    // Pairs rendered overlays with preview frames by index and stops at the shorter list. Each
    // element carries an empty QImage together with the rendered content.
    for (std::size_t i = 0; i < rendered.size() && i < previews.size(); ++i)
        elements.push_back({QImage(), videoElementFrame(previews[i], preview, shown), rendered[i].render});
    printElementFrame(elements[0].frame);
    auto write = [&](const SaveDestination& destination) {
        return stampVideo(input, elements, VideoDestination{destination.directory, destination.name}, options,
                          progress, cancel);
    };
    auto saved = saveResult(job, input, relative, album, write);
    if (!saved)
        Console::print("Failed from librarry");
    else if (job.output.kind == OutputPolicy::Kind::Album && saved->parent_path() == album.libraryDir())
        Console::print("Save video");
    return saved;
}

void StampJobRunner::launch(const std::shared_ptr<State>& shared, int index) {
    State& state = *shared;
    // Copied so that the worker fills its own output and notes, leaving `state.items` untouched
    // off the main thread.
    StampItemResult item = state.items[static_cast<std::size_t>(index)];
    const int total = static_cast<int>(state.items.size());
    const std::weak_ptr<State> weak = shared;
    State* raw = &state;
    // Runs on a worker thread, or inline for a lone photo. It reads only `raw->job`, `raw->album`
    // and `raw->cancel` there. Every observer call is posted back to the main queue.
    auto task = [raw, weak, index, total, item]() mutable {
        MainQueue::shared().post([weak, input = item.input] {
            if (auto alive = weak.lock(); alive && alive->observer.started)
                alive->observer.started(input);
        });
        // Called on the worker thread by the video stamper; each report is forwarded to the main
        // queue.
        const VideoProgressCallback progress = [weak, input = item.input](const VideoStampProgress& report) {
            MainQueue::shared().post([weak, input, report] {
                if (auto alive = weak.lock(); alive && alive->observer.progress)
                    alive->observer.progress(input, report);
            });
        };
        // An empty `relative` makes folder outputs use the input's own stem.
        item.output =
            stampFile(raw->job, item.input, item.kind, raw->album, item.notes, {}, progress, &raw->cancel);
        MainQueue::shared().post([weak, index, total, item] {
            auto alive = weak.lock();
            if (!alive)
                return;
            if (item.output) {
                if (alive->observer.saved)
                    alive->observer.saved();
                SettingsStore& store = alive->store;
                // saturatingAdd keeps the count from overflowing. `saved` runs before the count
                // changes, as the Observer contract requires.
                store.setInt("setStampCount", saturatingAdd(store.getInt("setStampCount"), 1));
            }
            alive->results[static_cast<std::size_t>(index)] = item;
            ++alive->finished;
            if (alive->observer.finished)
                alive->observer.finished(item, alive->finished, total);
            // After the last completion no further launch is attempted, even if the queue has
            // entries left.
            if (alive->finished == total) {
                if (alive->observer.done) {
                    std::vector<StampItemResult> results;
                    for (auto& result : alive->results)
                        results.push_back(std::move(*result));
                    alive->observer.done(results);
                }
                return;
            }
            // Short-circuit order matters: `photosLeft` is decremented only for photos. Example
            // with 3 photos: the first two completions bring it to 2 and then 1, and the third
            // brings it to 0 and starts the queue. Each video or unknown file launches the next
            // one.
            if (item.kind != MediaKind::Photo || --alive->photosLeft == 0)
                launchNextInQueue(alive);
        });
    };
    // Even when run inline, the task's callbacks are still posted, so the observer hears of the
    // result only once the main queue runs.
    if (state.job.lonePhotoInPlace && total == 1 && item.kind == MediaKind::Photo)
        task();
    else
        state.pool.start(std::move(task));
}

void StampJobRunner::launchNextInQueue(const std::shared_ptr<State>& state) {
    // Advances the cursor before launching, so each queued index is launched once.
    if (state->nextInQueue < state->queue.size())
        launch(state, state->queue[state->nextInQueue++]);
}

void StampJobRunner::start(Observer observer) {
    State& state = *state_;
    state.observer = std::move(observer);

    // start resets all per-run state, so calling it again restarts from the job's inputs.
    state.items.clear();
    for (const fs::path& input : state.job.inputs)
        state.items.push_back({input, classify(input), fs::path()});
    // Photos first, then videos, as the app's runs take them; files of neither kind last.
    std::vector<int> order(state.items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // MediaKind's order is Photo, Video, Unknown. stable_sort keeps the input order within each
    // kind, e.g. [video A, photo B, photo C] becomes [B, C, A].
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return state.items[static_cast<std::size_t>(a)].kind < state.items[static_cast<std::size_t>(b)].kind;
    });

    const std::weak_ptr<State> weak = state_;
    state.results.assign(state.items.size(), std::nullopt);
    state.finished = 0;
    state.queue.clear();
    state.nextInQueue = 0;
    if (state.items.empty()) {
        // Posted rather than called so that `done` arrives through the main queue, like every
        // other callback.
        MainQueue::shared().post([weak] {
            if (auto alive = weak.lock(); alive && alive->observer.done)
                alive->observer.done({});
        });
        return;
    }
    // The photos share the pool; the rest waits for them and then goes one file at a time, since a video
    // already keeps every core busy.
    std::vector<int> photos;
    for (const int index : order)
        (state.items[static_cast<std::size_t>(index)].kind == MediaKind::Photo ? photos : state.queue)
            .push_back(index);
    state.photosLeft = static_cast<int>(photos.size());
    for (const int index : photos)
        launch(state_, index);
    // With no photos, nothing would ever decrement `photosLeft`, so the queue is started directly.
    if (photos.empty())
        launchNextInQueue(state_);
}

} // namespace qm
