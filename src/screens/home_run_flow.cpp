/*
 * Drives one library run on the home screen. `startLibraryRun` filters and caps the inputs, builds
 * a job from the stored design and starts a `StampJobRunner` whose observer callbacks feed
 * `itemStarted`, `itemFinished` and progress messages. When the runner reports done, `finishRun`
 * is posted to the main queue; it releases the runner and emits `runFinished` with the saved
 * paths. A run is under way exactly while `runner_` exists, which is what `stampInProcess` reports
 * and why a second start is refused. Per-run state is cleared at each start.
 */
#include "screens/home_run_flow.h"

#include "core/settings_store.h"
#include "media/video_probe.h"
#include "pipeline/camera_device_name.h"
#include "pipeline/rating_prompt.h"
#include "pipeline/stamp_design.h"
#include "pipeline/stamp_job.h"
#include "pipeline/stamp_job_runner.h"
#include "pipeline/video_settings.h"
#include "platform/app_paths.h"
#include "platform/console.h"
#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "screens/photo_loading.h"
#include "screens/stamp_preview_area.h"
#include "ui/presenter.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QPointer>

#include <cmath>
#include <utility>

namespace qm {

namespace {

QString fileName(const std::filesystem::path& path) {
    return QString::fromStdString(path.filename().string());
}

/// The photo as the preview shows it: decoded at about the preview's pixel size (JPEG decodes scaled
/// down in the DCT, so a 48-megapixel photo costs a fraction of its full decode).
QImage previewImage(const std::filesystem::path& path, int longSide) {
    // A square box of `longSide` lets a portrait or a landscape photo fit with its aspect kept.
    return loadPhoto(QString::fromStdString(path.string()), QSize(longSide, longSide), Qt::KeepAspectRatio);
}

} // namespace

HomeRunFlow::HomeRunFlow(AppServices services, Presenter& presenter, StampPreviewArea& preview,
                         QObject* parent)
    : QObject(parent), services_(std::move(services)), presenter_(presenter), preview_(preview) {}

HomeRunFlow::~HomeRunFlow() {
    cancel();
}

void HomeRunFlow::cancel() {
    // The runner's destructor stops the video and waits; its writes go through temporary files, so nothing
    // partial is left in the album.
    runner_.reset();
}

bool HomeRunFlow::startLibraryRun(const std::vector<std::filesystem::path>& files) {
    // Refused while a runner exists, so an active run is never replaced; an empty list returns
    // false with no message.
    if (runner_ || files.empty())
        return false;
    std::vector<std::filesystem::path> inputs;
    kinds_.clear();
    for (const auto& file : files) {
        const MediaKind kind = StampJobRunner::classify(file);
        // Unknown files are skipped before the cap check, so they do not use up any of the ten
        // places.
        if (kind == MediaKind::Unknown) {
            presenter_.showMessage({tr("%1 is not a photo or a video").arg(fileName(file))});
            continue;
        }
        // The check comes before the push, so the eleventh valid file shows the message once and
        // ends the loop: with twelve valid files, ten are stamped and two are dropped.
        if (static_cast<int>(inputs.size()) == maximumItems) {
            presenter_.showMessage({QStringLiteral("Maximum limit is 10")});
            break;
        }
        inputs.push_back(file);
        kinds_[file] = kind;
    }
    // Every file was unknown: only the per-file messages were shown.
    if (inputs.empty())
        return false;

    auto design = StampDesign::fromSettings(*services_.store, ScreenMetrics::current());
    // A design that cannot be built ends the start before the runner or the counters are touched.
    if (!design) {
        presenter_.showMessage({QString::fromStdString(design.error().describe())});
        return false;
    }
    StampJob job;
    job.inputs = inputs;
    job.design = *design;
    job.output = OutputPolicy::album(AppPaths::libraryDir());
    // One item at a time: the preview shows the item being stamped.
    job.parallelism = 1;
    job.videoOptions = videoOptionsFromSettings(*services_.store);
    // The number of accepted inputs is the "out of M" in the progress messages.
    itemCount_ = static_cast<int>(inputs.size());
    stampedPhotos_.clear();
    stampedVideos_.clear();
    notesShown_.clear();
    preview_.buildTemplates(*services_.store, ScreenMetrics::current().width);

    runner_ = std::make_unique<StampJobRunner>(std::move(job), *services_.store);
    // Each callback checks the QPointer, so callbacks that arrive after this object is gone do
    // nothing.
    QPointer<HomeRunFlow> self = this;
    StampJobRunner::Observer observer;
    observer.started = [self](const std::filesystem::path& input) {
        if (self)
            self->itemStarted(input);
    };
    observer.finished = [self](const StampItemResult& result, int, int) {
        if (self)
            self->itemFinished(result);
    };
    observer.progress = [self](const std::filesystem::path&, const VideoStampProgress& progress) {
        if (self)
            self->presenter_.showProgress(
                tr("Stamping video %1 %").arg(static_cast<int>(std::lround(100 * progress.fraction))));
    };
    observer.saved = services_.checkMilestone;
    observer.done = [self](const std::vector<StampItemResult>&) {
        if (self)
            self->services_.queue->post([self] {
                if (self)
                    self->finishRun();
            });
    };
    runner_->start(std::move(observer));
    return true;
}

void HomeRunFlow::itemStarted(const std::filesystem::path& input) {
    // Twice the preview's larger side: a 300×200 preview asks for 600, which photos then raise to
    // at least 800.
    const int longSide = static_cast<int>(std::max(preview_.width(), preview_.height()) * 2);
    QImage picture;
    if (kinds_[input] == MediaKind::Video) {
        presenter_.showProgress(tr("Stamping video"));
        // A video without a thumbnail shows a tinted placeholder icon instead.
        if (auto thumbnail = videoThumbnail(input))
            picture = *thumbnail;
        else
            picture = TintedIcon::render(QStringLiteral("ic_bg_"), 256, Theme::inactive());
    } else {
        picture = previewImage(input, std::max(longSide, 800));
    }
    // A picture that failed to decode leaves the previous picture in place; the overlays are still
    // updated.
    if (!picture.isNull())
        preview_.setPicture(picture);
    // With the device line naming each item's camera, the preview shows this item's.
    preview_.setOverlays(CameraDeviceName::itemOverlays(*services_.store, ScreenMetrics::current().width,
                                                        input, kinds_[input] == MediaKind::Video));
    preview_.placeOverlays();
}

void HomeRunFlow::itemFinished(const StampItemResult& result) {
    const bool photo = result.kind == MediaKind::Photo;
    // A failed item only gets its message and is not added, so the saved count below excludes it.
    if (!result.output) {
        presenter_.showMessage(
            {tr("%1 could not be stamped: %2")
                 .arg(fileName(result.input), QString::fromStdString(result.output.error().message))});
        return;
    }
    (photo ? stampedPhotos_ : stampedVideos_) << QString::fromStdString(result.output->string());
    // The count says what is in the album: an item that failed is not one of them.
    const auto saved = stampedPhotos_.size() + stampedVideos_.size();
    const QString text =
        photo ? QStringLiteral("Stamp Added %1 out of %2") : QStringLiteral("Stamp added %1 out of %2");
    // One item gets the plain success text; otherwise the running count of photos and videos
    // saved: the third saved of seven reads "Stamp Added 3 out of 7".
    Message message{itemCount_ == 1 ? (photo ? QStringLiteral("Stamp Added Successfully")
                                             : QStringLiteral("Stamp added successfully"))
                                    : text.arg(saved).arg(itemCount_)};
    message.progress = true;
    presenter_.showMessage(message);
    for (const std::string& note : result.notes) {
        const QString noteText = QString::fromStdString(note);
        // `notesShown_` lasts the whole run, so a note repeated by later items is shown only once.
        if (!notesShown_.contains(noteText)) {
            notesShown_ << noteText;
            presenter_.showMessage({noteText});
        }
    }
}

void HomeRunFlow::finishRun() {
    // The runner is released first, so `stampInProcess` is already false when listeners react to
    // `runFinished`.
    runner_.reset();
    presenter_.hideProgress();
    preview_.setPicture({});
    preview_.placeOverlays();
    // A run that ends in the viewer counts for the rating prompt; a played video counts when the player
    // closes.
    if (!stampedPhotos_.isEmpty())
        RatingPrompt::countRun(*services_.store);
    Console::print(std::to_string(stampedPhotos_.size()));
    // The exchanges leave the lists empty for the next run while the signal carries this run's
    // copies.
    const QStringList photos = std::exchange(stampedPhotos_, {});
    const QStringList videos = std::exchange(stampedVideos_, {});
    emit runFinished(photos, videos, itemCount_);
}

} // namespace qm
