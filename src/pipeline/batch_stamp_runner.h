#pragma once

#include "pipeline/album_journal.h"
#include "pipeline/custom_photo_album.h"
#include "pipeline/stamp_input_list.h"
#include "pipeline/stamp_job.h"
#include "pipeline/stamp_job_runner.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The outcome of one file of a batch.
struct BatchItemResult {
    enum class Outcome {
        Stamped,     ///< stamped and saved now: `item.output` is the file
        AlreadyDone, ///< saved by an earlier run: `item.output` is that file
        Failed,      ///< `item.output` holds why
        PassedOver,  ///< found in a folder, neither a photo nor a video
    };
    StampItemResult item;
    Outcome outcome = Outcome::Failed;
};

/// Stamps a list of any length with flat memory: the files are taken from a StampInputList as workers free
/// up, and nothing of a file is kept once its result is told. As in the app's runs the photos come first,
/// up to `parallelism` at once; then the list is read again for the videos, stamped one after another (each
/// keeps every core busy), and the files of neither kind, each group in the list's order. Each file goes
/// where `job.output` says: into the album, or below the output folder at its StampInput::relative place.
///
/// With `skipExisting`, a file whose output is already there counts as done and is not stamped again:
/// below an output folder when its first-choice name (the stem and the extension its kind is saved with)
/// exists, which is whole since every output is published whole; in the album when the journal records it
/// and the saved file is still there. Every file saved into the album is recorded in the journal when one
/// is given, so that a later run can skip it.
class BatchStampRunner {
public:
    struct Options {
        /// Files stamped at the same time; 1 stamps on the calling thread; 0 one per processor core.
        int parallelism = 0;
        bool skipExisting = false;
        /// Where album saves are recorded and looked up; may be null.
        AlbumJournal* journal = nullptr;
    };
    struct Observer {
        /// A file is done; runs on a worker thread, never two at once.
        std::function<void(const BatchItemResult& result)> finished;
        /// How far the video `input` has come; runs on the worker stamping it.
        std::function<void(const std::filesystem::path& input, const VideoStampProgress& progress)> progress =
            {};
    };

    BatchStampRunner(const StampJob& job, Options options);

    /// Stamps every file `inputs` hands out and returns once all are told, or once `stop` is set: no file is
    /// started after it, the photos in work are finished, a video in work is given up and leaves nothing.
    /// Errors: the list cannot be read (the files taken before it are done and told).
    Result<void> run(StampInputList& inputs, const Observer& observer, const std::atomic<bool>& stop);

    /// The names (without folder and stem) a file of `kind` at `input` may be saved with: ".mp4" for a
    /// video; for a photo ".png" for a PNG, ".heic", ".avif" or ".jpg" for a HEIF or AVIF photo, else ".jpg".
    static std::vector<std::string> outputExtensions(const std::filesystem::path& input, MediaKind kind);

private:
    BatchItemResult stamp(const StampInput& input, MediaKind kind, const Observer& observer,
                          const std::atomic<bool>& stop);
    std::optional<std::filesystem::path>
    existingOutput(const StampInput& input, MediaKind kind,
                   const std::optional<AlbumJournal::Identity>& identity);

    const StampJob& job_;
    Options options_;
    CustomPhotoAlbum album_;
};

} // namespace qm
