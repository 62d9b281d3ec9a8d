#pragma once

#include "pipeline/app_services.h"

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace qm {

class Presenter;
class StampJobRunner;
class StampPreviewArea;
struct StampItemResult;
enum class MediaKind;

/// A library run on the home screen: up to ten picked photos and videos stamped into the album through the
/// same job code the command line uses, photos first, then videos, one at a time. The photo or video being
/// stamped is shown in the preview with its stamp while the full-size work runs on a worker, so the window
/// stays responsive; each result is reported ("Stamp Added 3 out of 7" counting what is saved, "Stamp added
/// 2 out of 3" for a video, or the reason it failed), and at the end the stamped photos open in the viewer.
class HomeRunFlow : public QObject {
    Q_OBJECT
public:
    /// Most items one run takes.
    static constexpr int maximumItems = 10;

    HomeRunFlow(AppServices services, Presenter& presenter, StampPreviewArea& preview,
                QObject* parent = nullptr);
    ~HomeRunFlow() override;

    /// Starts a run over `files` in picked order. Files that are neither a photo nor a video are skipped with
    /// a message; past the tenth item "Maximum limit is 10" is shown and the rest are left out. False (and a
    /// message) when nothing can be stamped.
    bool startLibraryRun(const std::vector<std::filesystem::path>& files);
    /// `stampInProcess`: from the first item until the last is saved or has failed.
    bool stampInProcess() const { return runner_ != nullptr; }
    /// Stops a video being stamped and waits for the worker; nothing half-written stays in the album.
    void cancel();

signals:
    /// The run ended; `stampedPhotos` and `stampedVideos` are the saved files in order; `items` how many
    /// items the run took.
    void runFinished(const QStringList& stampedPhotos, const QStringList& stampedVideos, int items);

private:
    void itemStarted(const std::filesystem::path& input);
    void itemFinished(const StampItemResult& result);
    void finishRun();

    AppServices services_;
    Presenter& presenter_;
    StampPreviewArea& preview_;
    std::unique_ptr<StampJobRunner> runner_;
    /// What each input is, found once when the run starts (the file is not probed again per item).
    std::map<std::filesystem::path, MediaKind> kinds_;
    int itemCount_ = 0;
    QStringList stampedPhotos_;
    QStringList stampedVideos_;
    /// The stamper's notes already shown in this run: each is said once.
    QStringList notesShown_;
};

} // namespace qm
