#pragma once

#include "media/photo_stamper.h"
#include "media/video_stamper.h"
#include "pipeline/stamp_design.h"

#include <filesystem>
#include <vector>

namespace qm {

/// Where a job's stamped files go.
struct OutputPolicy {
    enum class Kind {
        Album, ///< the album "Quillmark" of the photo library `directory`, named Quillmark_<time>_N
        Folder, ///< the folder `directory` (created when missing), named after the input: <stem>, <stem>_2, …
    };
    Kind kind = Kind::Album;
    std::filesystem::path directory;

    static OutputPolicy album(std::filesystem::path library) { return {Kind::Album, std::move(library)}; }
    static OutputPolicy folder(std::filesystem::path folder) { return {Kind::Folder, std::move(folder)}; }
};

/// One stamping job: the files to stamp, the stamp as rendered from the settings, and where the results go.
/// The home screen builds this one value and hands it to StampJobRunner; the command line builds it too and
/// hands it to BatchStampRunner, which takes the files from a StampInputList instead of `inputs`.
struct StampJob {
    std::vector<std::filesystem::path> inputs;
    StampDesign design;
    OutputPolicy output;
    /// Files stamped at the same time; 0 means one per processor core.
    int parallelism = 0;
    /// A job of one photo is stamped inside StampJobRunner::start, on the calling thread, rather than on a
    /// worker thread: for a caller that has nothing to show meanwhile, it saves starting a thread and its
    /// event dispatcher. The callbacks still come through the main queue afterwards.
    bool lonePhotoInPlace = false;
    PhotoStampOptions photoOptions;
    /// How videos are encoded (codec, preset and CRF).
    VideoStampOptions videoOptions;
};

} // namespace qm
