#pragma once

#include "pipeline/stamp_job.h"
#include "platform/error.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class SettingsStore;
class CustomPhotoAlbum;

/// What a file is, judged by its content (not its name).
enum class MediaKind { Photo, Video, Unknown };

/// The outcome of one input file.
struct StampItemResult {
    std::filesystem::path input;
    MediaKind kind = MediaKind::Unknown;
    /// The saved file, or why the input was not stamped.
    Result<std::filesystem::path> output = std::filesystem::path();
    /// What the person should know about the saved file (a format it fell back to, parts of it that could
    /// not be carried; see PhotoStampOptions::note and VideoStampOptions::note), in the order told.
    std::vector<std::string> notes = {};
};

/// Runs a StampJob: photos first, up to `parallelism` at once on worker threads; once the last photo is done,
/// the videos one after another (each uses every core), then the files of neither kind; each group in the
/// order given. Each photo or video is probed, laid out as the home screen would show it (a video by its
/// upright size, its overlays mapped with the video's bottom-left origin), its overlays rendered at their
/// final pixel size, composited and saved. After each successful save "setStampCount" is raised by one; a
/// file that fails (unreadable, not a photo or a video, no access to the library, …) is reported with its
/// reason and not counted. The home screen's runs go through it; the command line's through BatchStampRunner,
/// which stamps each file with stampFile as well.
class StampJobRunner {
public:
    struct Observer {
        /// A file is about to be stamped.
        std::function<void(const std::filesystem::path& input)> started;
        /// A file is done (`finished` files of `total` so far).
        std::function<void(const StampItemResult& result, int finished, int total)> finished;
        /// Every file is done; the results are in the order of the job's inputs.
        std::function<void(const std::vector<StampItemResult>& results)> done;
        /// How far the video `input` has come; about ten times a second while it is stamped.
        std::function<void(const std::filesystem::path& input, const VideoStampProgress& progress)> progress =
            {};
        /// A file was saved; runs before "setStampCount" is raised for it (the milestone check).
        std::function<void()> saved = {};
    };

    /// A runner for `job` that counts into `store`. The store must outlive the run.
    StampJobRunner(StampJob job, SettingsStore& store);
    /// Stops a video being stamped, waits for files still being stamped; completions not yet delivered are
    /// dropped.
    ~StampJobRunner();
    StampJobRunner(const StampJobRunner&) = delete;
    StampJobRunner& operator=(const StampJobRunner&) = delete;

    /// Starts the job and returns at once (a lone photo of a job with `lonePhotoInPlace` is stamped first).
    /// Every callback runs on MainQueue::shared(). A job without inputs is done at once.
    void start(Observer observer);

    /// Starts reading a lone photo's data ahead in a thread while the program sets up its run, so that its
    /// stamp begins at the rows it covers; nothing for a file that is not a JPEG read that way.
    static void readAhead(const std::filesystem::path& photo);

    /// What `file` holds, by its content: its MIME type by content, and for other files whether libavformat
    /// finds a video in it. Unreadable and empty files are Unknown.
    static MediaKind classify(const std::filesystem::path& file);
    /// Whether classify would call `file` a Photo, without looking for a video in a file of another type.
    static bool isPhoto(const std::filesystem::path& file);

    /// Where a file saved into the output folder of `job` goes when its name is free, without the extension:
    /// the sub-folder `relative` names and its stem (the input's stem when `relative` is empty). Taken names
    /// are numbered from there.
    static std::filesystem::path firstFolderOutput(const StampJob& job, const std::filesystem::path& input,
                                                   const std::filesystem::path& relative);

    /// Stamps one photo and saves it as `job` says; blocking, safe on any thread. The stamper's notes are
    /// added to `notes` when it is not null (and told to the job's own `photoOptions.note` as well). Under
    /// an output folder the file goes into the sub-folder `relative` names (a relative path without ".."),
    /// named after it; with `relative` empty, into the folder itself named after the input.
    /// Errors: those of probePhoto and stampPhoto, and of the destination (PermissionDenied without access
    /// to the library, Io when the album or the output folder cannot be made).
    static Result<std::filesystem::path>
    stampPhotoFile(const StampJob& job, const std::filesystem::path& input, CustomPhotoAlbum& album,
                   std::vector<std::string>* notes = nullptr, const std::filesystem::path& relative = {});

    /// Stamps one video and saves it as `job` says; blocking, safe on any thread. `progress` runs on the
    /// calling thread; `cancel` (may be null) stops the work. The stamper's notes are added to `notes` when
    /// it is not null (and told to the job's own `videoOptions.note` as well). `relative` as for photos.
    /// Errors: those of videoSize and stampVideo, and of the destination as for photos.
    static Result<std::filesystem::path>
    stampVideoFile(const StampJob& job, const std::filesystem::path& input, CustomPhotoAlbum& album,
                   const VideoProgressCallback& progress = {}, const std::atomic<bool>* cancel = nullptr,
                   std::vector<std::string>* notes = nullptr, const std::filesystem::path& relative = {});

    /// Stamps a photo or a video of the `kind` given (stampPhotoFile, stampVideoFile); a file of neither
    /// kind fails with why: NotFound, InvalidArgument (a folder), PermissionDenied (unreadable), Corrupt
    /// (empty) or Unsupported.
    static Result<std::filesystem::path> stampFile(const StampJob& job, const std::filesystem::path& input,
                                                   MediaKind kind, CustomPhotoAlbum& album,
                                                   std::vector<std::string>& notes,
                                                   const std::filesystem::path& relative = {},
                                                   const VideoProgressCallback& progress = {},
                                                   const std::atomic<bool>* cancel = nullptr);

private:
    struct State;
    static void launch(const std::shared_ptr<State>& state, int index);
    static void launchNextInQueue(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

} // namespace qm
