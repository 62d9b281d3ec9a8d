// `quillmark stamp`: stamps photos and videos with the current settings, as the app's home screen would, and
// saves them into the album (or a folder of the caller's choice).

#include "cli/cli_command.h"
#include "core/settings_schema.h"
#include "core/settings_store.h"
#include "pipeline/custom_photo_album.h"
#include "pipeline/run_guards.h"
#include "pipeline/stamp_design.h"
#include "pipeline/stamp_job_runner.h"
#include "pipeline/video_settings.h"
#include "platform/app_paths.h"
#include "platform/console.h"
#include "platform/screen_metrics.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace qm::cli {

namespace {

namespace fs = std::filesystem;

const char* kUsage =
    "usage: quillmark stamp [--library DIR] [--out DIR] [--jobs N] [--codec C] [--preset P] [--crf N] "
    "[--json] FILE...\n\n"
    "Stamps each photo and video with the current settings, exactly as the app would, and saves it into the\n"
    "album \"Quillmark\" of the photo library. Files are told apart by their content: photos first, then "
    "the\n"
    "videos one after another; a video is saved as an MP4 with its sound, time stamps and rotation: HEVC\n"
    "stays HEVC (8 or 10 bits, its colour and HDR metadata kept), everything else becomes H.264.\n"
    "Originals are only read; nothing is ever overwritten.\n\n"
    "  --library DIR  the photo library folder (default: QUILLMARK_LIBRARY, else the Pictures folder)\n"
    "  --out DIR      save into DIR instead of the album, each file named after its input\n"
    "  --jobs N       photos stamped at the same time (default: the number of processor cores)\n"
    "  --codec C      video codec: auto (HEVC for HEVC, else H.264), h264 or hevc (default: the setting\n"
    "                 videoCodec, else auto)\n"
    "  --preset P     x264/x265 speed preset for videos, ultrafast to veryslow (default: veryfast)\n"
    "  --crf N        x264/x265 quality for videos, 0 (lossless) to 51, given to either encoder as it is\n"
    "                 (default: 20 for H.264; for HEVC one that keeps about the source's bitrate)\n"
    "  --json         print the result as JSON: per file its input, output, error and notes\n\n"
    "Exit status: 0 when every file was stamped, 1 when any failed, 2 for bad usage or when the stamp is\n"
    "not ready (the credit name is still the placeholder, or both lines are off).\n";

struct Options {
    std::optional<fs::path> library;
    std::optional<fs::path> out;
    int jobs = 0;
    VideoStampOptions video;
    bool json = false;
    std::vector<fs::path> files;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "quillmark stamp: %s\n\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

// Parses the arguments; returns nothing after printing a usage error (unless `report` is false).
std::optional<Options> parse(const std::vector<std::string>& args, int& status, bool report = true) {
    const auto refuse = [&](const std::string& message) {
        status = report ? usageError(message) : kExitUsage;
    };
    Options options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name != "--library" && name != "--out" && name != "--jobs" && name != "--preset" &&
            name != "--crf" && name != "--codec") {
            refuse("unknown option '" + arg + "'");
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                refuse(name + " needs a value");
                return std::nullopt;
            }
            value = args[++i];
        }
        if (value->empty()) {
            refuse(name + " needs a value");
            return std::nullopt;
        }
        if (name == "--library") {
            options.library = *value;
        } else if (name == "--out") {
            options.out = *value;
        } else if (name == "--preset") {
            options.video.preset = *value;
        } else if (name == "--codec") {
            const auto codec = videoCodecFromName(*value);
            if (!codec) {
                refuse("--codec takes auto, h264 or hevc, not '" + *value + "'");
                return std::nullopt;
            }
            options.video.codec = *codec;
        } else if (name == "--crf") {
            int crf = -1;
            const char* end = value->data() + value->size();
            auto [stop, error] = std::from_chars(value->data(), end, crf);
            if (error != std::errc() || stop != end || crf < 0 || crf > 51) {
                refuse("--crf takes a whole number from 0 to 51, not '" + *value + "'");
                return std::nullopt;
            }
            options.video.crf = crf;
        } else {
            int jobs = 0;
            const char* end = value->data() + value->size();
            auto [stop, error] = std::from_chars(value->data(), end, jobs);
            if (error != std::errc() || stop != end || jobs < 1) {
                refuse("--jobs takes a whole number of at least 1, not '" + *value + "'");
                return std::nullopt;
            }
            options.jobs = jobs;
        }
    }
    if (options.library && options.out) {
        refuse("--library and --out exclude each other");
        return std::nullopt;
    }
    if (options.files.empty()) {
        refuse("no files to stamp");
        return std::nullopt;
    }
    return options;
}

bool hasOption(const std::vector<std::string>& args, const std::string& name) {
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& arg) { return arg == name || arg.rfind(name + "=", 0) == 0; });
}

// The stored encoding and size limits, unless a flag on the command line says otherwise.
void applyEngineSettings(const SettingsStore& store, const std::vector<std::string>& args, StampJob& job) {
    const VideoStampOptions stored = videoOptionsFromSettings(store);
    if (!hasOption(args, "--codec"))
        job.videoOptions.codec = stored.codec;
    if (!hasOption(args, "--preset"))
        job.videoOptions.preset = stored.preset;
    if (!hasOption(args, "--crf"))
        job.videoOptions.crf = stored.crf;
    if (const std::int64_t megapixels = clampedInt(store, "maxPhotoMegapixels"); megapixels > 0)
        job.photoOptions.maxPixels = megapixels * 1'000'000;
}

// The reason a file failed, without repeating the file's own name.
std::string reason(const StampItemResult& result) {
    const Error& error = result.output.error();
    return error.path.empty() || error.path == result.input.string() ? error.message : error.describe();
}

// What the person watching sees while the job runs: a progress bar on a terminal, one line per stamped
// file elsewhere, nothing on standard output with --json. Failures always go to standard error.
class Progress {
public:
    Progress(int total, bool json)
        : total_(total), json_(json), terminal_(!json && ::isatty(STDOUT_FILENO)) {}

    void started(const fs::path& input) {
        current_ = input.filename().string();
        video_.clear();
        drawBar();
    }

    void videoProgress(const fs::path& input, const VideoStampProgress& progress) {
        if (input.filename().string() != current_)
            return;
        char text[48];
        std::snprintf(text, sizeof text, " %3.0f%% %4.0f fps", progress.fraction * 100,
                      progress.framesPerSecond);
        video_ = text;
        drawBar();
    }

    void finished(const StampItemResult& result, int finished) {
        finished_ = finished;
        // A note that holds for every file of its kind (a format fallback) is said once per run.
        for (const std::string& note : result.notes)
            if (notesSaid_.insert(note).second) {
                clearBar();
                std::fprintf(stderr, "quillmark stamp: %s\n", note.c_str());
            }
        if (result.output) {
            ++stamped_;
        } else {
            clearBar();
            std::fprintf(stderr, "quillmark stamp: %s: %s\n", result.input.c_str(), reason(result).c_str());
        }
        if (terminal_) {
            drawBar();
        } else if (!json_ && result.output) {
            // The app words its video messages with a lower-case "added".
            const char* added = result.kind == MediaKind::Video ? "added" : "Added";
            if (total_ == 1)
                std::printf("Stamp %s %s\n", added,
                            result.kind == MediaKind::Video ? "successfully" : "Successfully");
            else
                std::printf("Stamp %s %d out of %d\n", added, stamped_, total_);
            std::fflush(stdout);
        }
    }

    void done() { clearBar(); }

private:
    void drawBar() {
        if (!terminal_)
            return;
        constexpr int kWidth = 30;
        const int filled = total_ > 0 ? finished_ * kWidth / total_ : kWidth;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(kWidth, '.');
        std::printf("\r\033[K[%s] %d/%d %s%s", bar.c_str(), finished_, total_, current_.c_str(),
                    video_.c_str());
        std::fflush(stdout);
        barShown_ = true;
    }

    void clearBar() {
        if (!barShown_)
            return;
        std::printf("\r\033[K");
        std::fflush(stdout);
        barShown_ = false;
    }

    int total_;
    bool json_;
    bool terminal_;
    int finished_ = 0;
    int stamped_ = 0;
    bool barShown_ = false;
    std::string current_;
    std::string video_; ///< the current video's percent and frames per second
    std::set<std::string> notesSaid_;
};

void printJson(const std::vector<StampItemResult>& results) {
    QJsonArray files;
    int stamped = 0;
    for (const StampItemResult& result : results) {
        QJsonObject file;
        file["input"] = QString::fromStdString(result.input.string());
        if (result.output) {
            ++stamped;
            file["output"] = QString::fromStdString(result.output->string());
            file["error"] = QJsonValue::Null;
            QJsonArray notes;
            for (const std::string& note : result.notes)
                notes.append(QString::fromStdString(note));
            file["notes"] = notes;
        } else {
            file["output"] = QJsonValue::Null;
            file["error"] = QString::fromStdString(reason(result));
        }
        files.append(file);
    }
    QJsonObject root;
    root["stamped"] = stamped;
    root["failed"] = static_cast<int>(results.size()) - stamped;
    root["files"] = files;
    std::printf("%s", QJsonDocument(root).toJson(QJsonDocument::Indented).constData());
}

// A lone photo's data is read from the start, while Qt, the settings, the fonts and the stamp are set up:
// the second core does the reading that has to happen before the stamp's rows can be found.
void prepare(const std::vector<std::string>& args) {
    int status = kExitOk;
    if (wantsHelp(args))
        return;
    if (const auto options = parse(args, status, false); options && options->files.size() == 1)
        StampJobRunner::readAhead(options->files.front());
}

int run(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    int status = kExitOk;
    const auto options = parse(args, status);
    if (!options)
        return status;
    // The engine's diagnostic lines ("Element frame is …") go to standard error: standard output holds
    // the progress and the result, or the JSON, alone.
    Console::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (!prepareSettings())
        return kExitFailure;
    SettingsStore& store = SettingsStore::shared();
    if (const auto refusal = RunGuards::check(store)) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(RunGuards::message(*refusal).size()),
                     RunGuards::message(*refusal).data());
        return kExitUsage;
    }
    auto design = StampDesign::fromSettings(store, ScreenMetrics::current());
    if (!design) {
        std::fprintf(stderr, "quillmark stamp: %s\n", design.error().describe().c_str());
        return kExitFailure;
    }

    StampJob job;
    job.inputs = options->files;
    job.design = std::move(*design);
    job.output = options->out ? OutputPolicy::folder(*options->out)
                              : OutputPolicy::album(options->library.value_or(AppPaths::libraryDir()));
    job.parallelism = options->jobs;
    job.lonePhotoInPlace = true;
    job.videoOptions = options->video;
    applyEngineSettings(store, args, job);
    const fs::path savedIn = options->out ? *options->out : CustomPhotoAlbum(job.output.directory).albumDir();

    Progress progress(static_cast<int>(job.inputs.size()), options->json);
    std::vector<StampItemResult> results;
    QEventLoop loop;
    StampJobRunner runner(std::move(job), store);
    runner.start(
        {[&](const fs::path& input) { progress.started(input); },
         [&](const StampItemResult& result, int finished, int) { progress.finished(result, finished); },
         [&](const std::vector<StampItemResult>& all) {
             results = all;
             loop.quit();
         },
         [&](const fs::path& input, const VideoStampProgress& report) {
             progress.videoProgress(input, report);
         }});
    loop.exec();
    progress.done();

    const int total = static_cast<int>(results.size());
    const int failed = static_cast<int>(
        std::count_if(results.begin(), results.end(), [](const StampItemResult& r) { return !r.output; }));
    if (options->json) {
        printJson(results);
    } else {
        std::printf("Stamped %d of %d file%s into %s\n", total - failed, total, total == 1 ? "" : "s",
                    savedIn.c_str());
        if (failed > 0)
            std::fprintf(stderr, "quillmark stamp: %d file%s not stamped\n", failed,
                         failed == 1 ? " was" : "s were");
    }
    return failed == 0 ? kExitOk : kExitFailure;
}

const CommandRegistration
    registration({"stamp", "stamp photos and videos with the current settings into the album", run, prepare});

} // namespace

} // namespace qm::cli
