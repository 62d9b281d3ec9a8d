#include "pipeline/stamp_job_runner.h"

#include "core/settings_store.h"
#include "pipeline/custom_photo_album.h"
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

struct StampJobRunner::State {
    State(StampJob job, SettingsStore& store)
        : job(std::move(job)), store(store), album(this->job.output.directory) {}

    StampJob job;
    SettingsStore& store;
    CustomPhotoAlbum album;
    QThreadPool pool;
    Observer observer;
    // Main thread only.
    std::vector<std::optional<StampItemResult>> results;
    int finished = 0;
};

namespace {

// Why a file that is neither a photo nor a video cannot be stamped.
Error unknownKindError(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (!fs::exists(status))
        return {ErrorCode::NotFound, "no such file", file.string()};
    if (fs::is_directory(status))
        return {ErrorCode::InvalidArgument, "a folder, not a photo or a video", file.string()};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {ErrorCode::PermissionDenied, std::string("cannot read the file: ") + std::strerror(errno),
                file.string()};
    if (fs::file_size(file, error) == 0)
        return {ErrorCode::Corrupt, "the file is empty", file.string()};
    return {ErrorCode::Unsupported, "not a photo or a video", file.string()};
}

Result<fs::path> stampItem(const StampJob& job, const fs::path& input, MediaKind kind,
                           CustomPhotoAlbum& album) {
    switch (kind) {
    case MediaKind::Photo:
        return StampJobRunner::stampPhotoFile(job, input, album);
    case MediaKind::Video:
        return fail(ErrorCode::Unsupported, "videos cannot be stamped by this version", input.string());
    case MediaKind::Unknown:
        break;
    }
    return std::unexpected(unknownKindError(input));
}

} // namespace

StampJobRunner::StampJobRunner(StampJob job, SettingsStore& store)
    : state_(std::make_shared<State>(std::move(job), store)) {
    const int parallelism =
        state_->job.parallelism > 0 ? state_->job.parallelism : QThread::idealThreadCount();
    state_->pool.setMaxThreadCount(std::max(parallelism, 1));
}

StampJobRunner::~StampJobRunner() {
    state_->pool.waitForDone();
}

MediaKind StampJobRunner::classify(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) == 0 || error)
        return MediaKind::Unknown;
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QString::fromStdString(file.string()), QMimeDatabase::MatchContent);
    const QString name = type.name();
    if (name.startsWith(QLatin1String("image/")))
        return MediaKind::Photo;
    if (name.startsWith(QLatin1String("video/")))
        return MediaKind::Video;
    return MediaKind::Unknown;
}

Result<fs::path> StampJobRunner::stampPhotoFile(const StampJob& job, const fs::path& input,
                                                CustomPhotoAlbum& album) {
    auto info = probePhoto(input, job.photoOptions);
    if (!info)
        return std::unexpected(info.error());
    const StampRenderer renderer;
    const std::vector<OverlayElement> elements = job.design.elements(QSizeF(info->displaySize), renderer);
    auto write = [&](const SaveDestination& destination) {
        return stampPhoto(input, elements, PhotoDestination{destination.directory, destination.name},
                          job.photoOptions);
    };
    if (job.output.kind == OutputPolicy::Kind::Album)
        return album.save(write);
    std::error_code error;
    fs::create_directories(job.output.directory, error);
    if (error)
        return fail(ErrorCode::Io, "cannot create the output folder: " + error.message(),
                    job.output.directory.string());
    return write({job.output.directory, numberedName(input.stem().string())});
}

void StampJobRunner::start(Observer observer) {
    State& state = *state_;
    state.observer = std::move(observer);

    std::vector<StampItemResult> items;
    for (const fs::path& input : state.job.inputs)
        items.push_back({input, classify(input), fs::path()});
    // Photos first, then videos, as the app's runs take them; files of neither kind last.
    std::vector<int> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return items[static_cast<std::size_t>(a)].kind < items[static_cast<std::size_t>(b)].kind;
    });

    const std::weak_ptr<State> weak = state_;
    const int total = static_cast<int>(items.size());
    state.results.assign(items.size(), std::nullopt);
    state.finished = 0;
    if (total == 0) {
        MainQueue::shared().post([weak] {
            if (auto alive = weak.lock(); alive && alive->observer.done)
                alive->observer.done({});
        });
        return;
    }
    for (int index : order) {
        StampItemResult item = items[static_cast<std::size_t>(index)];
        State* raw = &state;
        state.pool.start([raw, weak, index, total, item]() mutable {
            MainQueue::shared().post([weak, input = item.input] {
                if (auto alive = weak.lock(); alive && alive->observer.started)
                    alive->observer.started(input);
            });
            item.output = stampItem(raw->job, item.input, item.kind, raw->album);
            MainQueue::shared().post([weak, index, total, item] {
                auto alive = weak.lock();
                if (!alive)
                    return;
                if (item.output) {
                    SettingsStore& store = alive->store;
                    store.setInt("setStampCount", store.getInt("setStampCount") + 1);
                }
                alive->results[static_cast<std::size_t>(index)] = item;
                ++alive->finished;
                if (alive->observer.finished)
                    alive->observer.finished(item, alive->finished, total);
                if (alive->finished == total && alive->observer.done) {
                    std::vector<StampItemResult> results;
                    for (auto& result : alive->results)
                        results.push_back(std::move(*result));
                    alive->observer.done(results);
                }
            });
        });
    }
}

} // namespace qm
