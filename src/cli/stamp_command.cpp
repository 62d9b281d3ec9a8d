// `quillmark stamp`: stamps photos and videos with the current settings, as the app's home screen would, and
// saves them into the album (or a folder of the caller's choice).

#include "cli/cli_command.h"
#include "core/setting_value.h"
#include "core/settings_schema.h"
#include "core/settings_store.h"
#include "pipeline/album_journal.h"
#include "pipeline/batch_stamp_runner.h"
#include "pipeline/custom_photo_album.h"
#include "pipeline/run_guards.h"
#include "pipeline/stamp_design.h"
#include "pipeline/stamp_job_runner.h"
#include "pipeline/video_settings.h"
#include "platform/app_paths.h"
#include "platform/console.h"
#include "platform/screen_metrics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

namespace qm::cli {

namespace {

namespace fs = std::filesystem;

// The same text is printed after every usage error, below the specific message.
const char* kUsage =
    "usage: quillmark stamp [--library DIR] [--out DIR] [--jobs N] [--codec C] [--preset P] [--crf N] "
    "[--json]\n"
    "                       [--files-from FILE] [--null] [--skip-existing] [--shard INDEX/COUNT] "
    "FILE|DIR...\n\n"
    "Stamps each photo and video with the current settings, exactly as the app would, and saves it into the\n"
    "album \"Quillmark\" of the photo library. Files are told apart by their content: photos first, several\n"
    "at a time, then the videos one after another; a video is saved as an MP4 with its sound, time stamps\n"
    "and rotation: HEVC stays HEVC (8 or 10 bits, its colour and HDR metadata kept), everything else "
    "becomes\n"
    "H.264. A folder is walked: its photos and videos at any depth, in name order, hidden entries, the "
    "album\n"
    "and the output folder passed over, symbolic links followed only to files inside it. Originals are only\n"
    "read; nothing is ever overwritten, and an output appears whole or not at all.\n\n"
    "  --library DIR        the photo library folder (default: QUILLMARK_LIBRARY, else the Pictures folder)\n"
    "  --out DIR            save into DIR instead of the album, each file named after its input: a file\n"
    "                       found in a folder keeps its path below that folder, a file named by a relative\n"
    "                       path keeps that path (an absolute one or one with \"..\" goes into DIR itself)\n"
    "  --jobs N             photos stamped at the same time (default: the number of processor cores)\n"
    "  --codec C            video codec: auto (HEVC for HEVC, else H.264), h264 or hevc (default: the\n"
    "                       setting videoCodec, else auto)\n"
    "  --preset P           x264/x265 speed preset for videos, ultrafast to veryslow (default: veryfast)\n"
    "  --crf N              x264/x265 quality for videos, 0 (lossless) to 51, given to either encoder as it\n"
    "                       is (default: 20 for H.264; for HEVC one that keeps about the source's bitrate)\n"
    "  --json               print one JSON object a line as each file finishes (input, output, error,\n"
    "                       notes, status), then a line with the totals\n"
    "  --files-from FILE    stamp the files and folders FILE lists, one a line ('-': standard input)\n"
    "  -0, --null           the list's entries end with a NUL byte, as find -print0 writes them\n"
    "  --skip-existing      count a file as done when its output is already there: with --out, when\n"
    "                       its name is taken; in the album, when the album journal recorded it\n"
    "  --shard INDEX/COUNT  stamp only every COUNT-th file of the list, starting at the INDEX-th (from 0)\n\n"
    "Exit status: 0 when every file was stamped or already done, 1 when any failed, 2 for bad usage or when\n"
    "the stamp is not ready (the credit name is still the placeholder, or both lines are off), 130 when\n"
    "interrupted (the files in work are finished first; run again with --skip-existing for the rest).\n";

// jobs 0 means not given; run then uses the number of processor cores.
struct Options {
    std::optional<fs::path> library;
    std::optional<fs::path> out;
    int jobs = 0;
    // The video flags given; each one left out comes from the stored settings.
    std::optional<VideoCodecChoice> codec;
    std::optional<std::string> preset;
    std::optional<int> crf;
    bool json = false;
    std::vector<fs::path> files;
    std::optional<fs::path> filesFrom;
    bool nulSeparated = false;
    bool skipExisting = false;
    StampInputList::Shard shard;
};

// Prints the message, then the full usage, and returns kExitUsage so that parse can store it as
// the status.
int usageError(const std::string& message) {
    std::fprintf(stderr, "quillmark stamp: %s\n\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

// Splits at the first '/' and requires both sides to be read in full. Example: "1/4" gives index 1
// of count 4; "4/4" is refused because index must be below count; "-1/4" parses -1 and is refused;
// "1/4/2" stops the count at the second '/', so countEnd is not the end and it is refused.
std::optional<StampInputList::Shard> parseShard(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    StampInputList::Shard shard;
    const char* begin = text.data();
    const char* middle = begin + slash;
    const char* end = begin + text.size();
    auto [indexEnd, indexError] = std::from_chars(begin, middle, shard.index);
    auto [countEnd, countError] = std::from_chars(middle + 1, end, shard.count);
    if (indexError != std::errc() || indexEnd != middle || countError != std::errc() || countEnd != end ||
        shard.index < 0 || shard.count < 1 || shard.index >= shard.count)
        return std::nullopt;
    return shard;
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
        // An argument not starting with '-', an empty one, the lone "-", and everything after "--"
        // are taken as file names.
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
        if (arg == "-0" || arg == "--null") {
            options.nulSeparated = true;
            continue;
        }
        if (arg == "--skip-existing") {
            options.skipExisting = true;
            continue;
        }
        // Only valued options reach here. "--jobs=4" splits into "--jobs" and "4"; "--json=1"
        // splits into "--json", which is not a valued option, so it is refused as an unknown
        // option.
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name != "--library" && name != "--out" && name != "--jobs" && name != "--preset" &&
            name != "--crf" && name != "--codec" && name != "--files-from" && name != "--shard") {
            refuse("unknown option '" + arg + "'");
            return std::nullopt;
        }
        // A value taken from the next argument is used even when it starts with '-': "--out
        // --json" makes the output folder "--json".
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
        } else if (name == "--files-from") {
            options.filesFrom = *value;
        } else if (name == "--shard") {
            auto shard = parseShard(*value);
            if (!shard) {
                refuse("--shard takes INDEX/COUNT, whole numbers with 0 <= INDEX < COUNT, not '" + *value +
                       "'");
                return std::nullopt;
            }
            options.shard = *shard;
        } else if (name == "--preset") {
            options.preset = *value;
        } else if (name == "--codec") {
            const auto codec = videoCodecFromName(*value);
            if (!codec) {
                refuse("--codec takes auto, h264 or hevc, not '" + *value + "'");
                return std::nullopt;
            }
            options.codec = *codec;
        } else if (name == "--crf") {
            int crf = -1;
            const char* end = value->data() + value->size();
            auto [stop, error] = std::from_chars(value->data(), end, crf);
            if (error != std::errc() || stop != end || crf < 0 || crf > 51) {
                refuse("--crf takes a whole number from 0 to 51, not '" + *value + "'");
                return std::nullopt;
            }
            options.crf = crf;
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
    // These combinations are checked after every argument has been read, so the order of the flags
    // does not matter.
    if (options.library && options.out) {
        refuse("--library and --out exclude each other");
        return std::nullopt;
    }
    if (options.nulSeparated && !options.filesFrom) {
        refuse("--null applies to the list --files-from reads");
        return std::nullopt;
    }
    // With --files-from, the list alone may supply every file.
    if (options.files.empty() && !options.filesFrom) {
        refuse("no files to stamp");
        return std::nullopt;
    }
    return options;
}

// The stored encoding, with the flags given on the command line over it.
VideoStampOptions videoOptions(const SettingsStore& store, const Options& options) {
    VideoStampOptions video = videoOptionsFromSettings(store);
    if (options.codec)
        video.codec = *options.codec;
    if (options.preset)
        video.preset = *options.preset;
    if (options.crf)
        video.crf = options.crf;
    return video;
}

// The stored size limit for photos.
void applyEngineSettings(const SettingsStore& store, StampJob& job) {
    // A value of 0 or less leaves the job's own limit in place; 24 gives 24,000,000 pixels.
    if (const std::int64_t megapixels = clampedInt(store, "maxPhotoMegapixels"); megapixels > 0)
        job.photoOptions.maxPixels = megapixels * 1'000'000;
}

// The reason a file failed, without repeating the file's own name.
std::string reason(const StampItemResult& result) {
    // Expects a result whose output holds an error. When the error names the input itself, or no
    // path, only its message is kept; when it names another path (an output, say), the full
    // description is kept.
    const Error& error = result.output.error();
    return error.path.empty() || error.path == result.input.string() ? error.message : error.describe();
}

// The console sink outside the batch run, when no progress line can be on screen.
void printToStandardError(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Set by SIGINT or SIGTERM: no file is started after it.
std::atomic<bool> stopRequested = false;

// A signal handler, so it only sets the atomic flag and restores the default action; run reads the
// flag once the batch returns.
void requestStop(int signal) {
    stopRequested = true;
    // A second signal ends the process at once.
    std::signal(signal, SIG_DFL);
}

// Rounds to the nearest second. Example: 3725.4 becomes 3725, shown "1:02:05"; 65.6 becomes 66,
// shown "1:06".
std::string clockText(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Tells what happens while the batch runs: a progress line on standard error when it is a terminal (files
// done of all, files per second, time left); one line per stamped file on standard output when that is not a
// terminal, or one JSON line per file with --json; failures on standard error. Keeps counters only.
class Reporter {
public:
    using Clock = std::chrono::steady_clock;

    // The bar is drawn only when standard error is a terminal, and the plain lines only when
    // standard output is not a terminal and --json is off. lastCount_ starts at the start time, so
    // the first count in the settings comes after about a second of work.
    Reporter(std::int64_t total, bool json, SettingsStore& store)
        : total_(total), json_(json), bar_(::isatty(STDERR_FILENO)),
          lines_(!json && !::isatty(STDOUT_FILENO)), store_(store), start_(Clock::now()), lastCount_(start_) {
    }

    // Runs on the workers, one at a time.
    void finished(const BatchItemResult& result) {
        // Counting after every file would open one store transaction per file; tell asks for a
        // count at most about once a second.
        if (tell(result))
            countSaves();
    }

    // A diagnostic line of the engine, on standard error, never in the middle of the progress line.
    void diagnostic(const std::string& line) {
        // Clearing first keeps the diagnostic from landing in the middle of the progress line; the
        // next drawBar brings the bar back.
        std::lock_guard lock(mutex_);
        clearBar();
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    // Runs on the worker stamping the video.
    void videoProgress(const VideoStampProgress& progress) {
        // The text is kept in video_ and shown by drawBar, which is throttled, so frequent
        // progress calls stay cheap.
        std::lock_guard lock(mutex_);
        char text[48];
        std::snprintf(text, sizeof text, "  video %3.0f%% %4.0f fps", progress.fraction * 100,
                      progress.framesPerSecond);
        video_ = text;
        drawBar(false);
    }

    // Raises "setStampCount" by the files saved since it was last raised, in one transaction: processes
    // stamping at the same time (shards, GNU parallel) would otherwise overwrite each other's counts. What
    // could not be counted now (the store locked past its time-out) is counted the next time. Runs outside
    // the lock: the store may print a console line, which comes back here as a diagnostic.
    void countSaves() {
        std::int64_t saves = 0;
        {
            std::lock_guard lock(mutex_);
            // Takes the pending count and zeroes it under the lock, so a file finishing during the
            // transaction adds to the next count. lastCount_ moves even when the transaction
            // fails, so a retry waits another second.
            saves = std::exchange(uncounted_, 0);
            lastCount_ = Clock::now();
        }
        if (saves > 0 && !store_.transaction([&] {
                store_.setInt("setStampCount", saturatingAdd(store_.getInt("setStampCount"), saves));
            })) {
            std::lock_guard lock(mutex_);
            uncounted_ += saves;
        }
    }

    // Counts the last saves first, then prints the totals. "of N" counts stamped, skipped and
    // failed files but not ignored ones. Example: 3 stamped, 1 skipped, 1 failed gives "Stamped 3
    // of 5 files into DIR (1 already there)".
    void done(bool interrupted, const fs::path& savedIn) {
        countSaves();
        std::lock_guard lock(mutex_);
        clearBar();
        const long long considered = stamped_ + skipped_ + failed_;
        if (json_) {
            QJsonObject totals;
            totals["stamped"] = static_cast<qint64>(stamped_);
            totals["skipped"] = static_cast<qint64>(skipped_);
            totals["failed"] = static_cast<qint64>(failed_);
            totals["ignored"] = static_cast<qint64>(ignored_);
            totals["interrupted"] = interrupted;
            std::printf("%s\n", QJsonDocument(totals).toJson(QJsonDocument::Compact).constData());
        } else {
            std::printf("Stamped %lld of %lld file%s into %s", static_cast<long long>(stamped_), considered,
                        considered == 1 ? "" : "s", savedIn.c_str());
            if (skipped_ > 0)
                std::printf(" (%lld already there)", static_cast<long long>(skipped_));
            std::printf("\n");
        }
        if (failed_ > 0)
            std::fprintf(stderr, "quillmark stamp: %lld file%s not stamped\n",
                         static_cast<long long>(failed_), failed_ == 1 ? " was" : "s were");
        if (interrupted)
            std::fprintf(stderr,
                         "quillmark stamp: interrupted after %lld of %lld files; run it again with "
                         "--skip-existing to stamp the rest\n",
                         static_cast<long long>(finished_), static_cast<long long>(total_));
        std::fflush(stdout);
    }

    // Reads the counter without the lock; run calls it only after the batch has returned.
    bool anyFailed() const { return failed_ > 0; }

private:
    // When the set of notes reaches 256 it is emptied at once, so a note may be said again after
    // that.
    static constexpr std::size_t kNotesRemembered = 256;

    // Tells the result and counts it; true when the saves are due to be counted in the settings.
    bool tell(const BatchItemResult& result) {
        std::lock_guard lock(mutex_);
        ++finished_;
        const StampItemResult& item = result.item;
        switch (result.outcome) {
        case BatchItemResult::Outcome::Stamped:
            ++stamped_;
            ++uncounted_;
            break;
        case BatchItemResult::Outcome::AlreadyDone:
            ++skipped_;
            break;
        case BatchItemResult::Outcome::Failed:
            ++failed_;
            clearBar();
            std::fprintf(stderr, "quillmark stamp: %s: %s\n", item.input.c_str(), reason(item).c_str());
            break;
        case BatchItemResult::Outcome::PassedOver:
            ++ignored_;
            break;
        }
        // A note that holds for every file of its kind (a format fallback) is said once per run; the notes
        // remembered are bounded, so that notes naming each file cannot grow without end.
        for (const std::string& note : item.notes) {
            if (notesSaid_.size() >= kNotesRemembered)
                notesSaid_.clear();
            if (notesSaid_.insert(note).second) {
                clearBar();
                std::fprintf(stderr, "quillmark stamp: %s\n", note.c_str());
            }
        }
        if (json_) {
            printJsonLine(result);
        } else if (lines_ && result.outcome == BatchItemResult::Outcome::Stamped) {
            // The app words its video messages with a lower-case "added".
            const char* added = item.kind == MediaKind::Video ? "added" : "Added";
            // A single-file run gets the app's one-file message instead of "N out of M".
            if (total_ == 1)
                std::printf("Stamp %s %s\n", added,
                            item.kind == MediaKind::Video ? "successfully" : "Successfully");
            else
                std::printf("Stamp %s %lld out of %lld\n", added, static_cast<long long>(stamped_),
                            static_cast<long long>(total_));
            std::fflush(stdout);
        }
        // worked_ counts only stamped and failed files, so files already done or passed over do
        // not inflate the speed.
        if (result.outcome != BatchItemResult::Outcome::AlreadyDone &&
            result.outcome != BatchItemResult::Outcome::PassedOver)
            ++worked_;
        // The finished file's video figures no longer apply; a later video fills them in again.
        video_.clear();
        // The last file forces a draw past the throttle, so the bar ends on total/total.
        drawBar(finished_ == total_);
        // True once a second has passed since the last count in the settings.
        return Clock::now() - lastCount_ >= std::chrono::seconds(1);
    }

    // The output is set only for saved files and the error only for the others, so exactly one of
    // the two is null.
    void printJsonLine(const BatchItemResult& result) {
        const StampItemResult& item = result.item;
        QJsonObject file;
        file["input"] = QString::fromStdString(item.input.string());
        const bool saved = result.outcome == BatchItemResult::Outcome::Stamped ||
                           result.outcome == BatchItemResult::Outcome::AlreadyDone;
        file["output"] = saved ? QJsonValue(QString::fromStdString(item.output->string())) : QJsonValue();
        file["error"] = saved ? QJsonValue() : QJsonValue(QString::fromStdString(reason(item)));
        QJsonArray notes;
        for (const std::string& note : item.notes)
            notes.append(QString::fromStdString(note));
        file["notes"] = notes;
        // Indexed by the outcome's integer value, so this order has to match the order in which
        // BatchItemResult::Outcome declares its values.
        static constexpr const char* kStatus[] = {"stamped", "skipped", "failed", "ignored"};
        file["status"] = QLatin1String(kStatus[static_cast<int>(result.outcome)]);
        std::printf("%s\n", QJsonDocument(file).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }

    // Redraws at most every 100 ms unless forced or not yet shown. Speed is worked_ over elapsed
    // seconds, and time left is the remaining files over that speed. Example: 10 worked in 5 s
    // gives 2 files/s; 40 of 100 finished leaves 60 / 2 = 30 s, "0:30", and 40 * 30 / 100 = 12
    // '#'. The speed appears only after 0.5 s and one worked file, so the rate is never zero
    // there.
    void drawBar(bool force) {
        if (!bar_)
            return;
        const auto now = Clock::now();
        if (!force && barShown_ && now - lastDrawn_ < std::chrono::milliseconds(100))
            return;
        lastDrawn_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0 ? static_cast<double>(worked_) / elapsed : 0;
        std::string speed;
        if (worked_ > 0 && elapsed >= 0.5) {
            char text[64];
            std::snprintf(text, sizeof text, "  %.1f files/s  %s left", rate,
                          clockText(static_cast<double>(total_ - finished_) / rate).c_str());
            speed = text;
        }
        constexpr int kWidth = 30;
        // With total_ at 0 the bar is shown full instead of dividing by zero.
        const auto filled = total_ > 0 ? static_cast<std::size_t>(finished_ * kWidth / total_) : kWidth;
        std::string bar(filled, '#');
        bar.resize(kWidth, '.');
        // "\r\033[K" returns to the line's start and erases it, so each draw replaces the previous
        // bar in place.
        std::fprintf(stderr, "\r\033[K[%s] %lld/%lld%s%s", bar.c_str(), static_cast<long long>(finished_),
                     static_cast<long long>(total_), speed.c_str(), video_.c_str());
        std::fflush(stderr);
        barShown_ = true;
    }

    // Erases the bar so that a full line can be printed; barShown_ false lets the next drawBar
    // draw at once.
    void clearBar() {
        if (!barShown_)
            return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        barShown_ = false;
    }

    // Guards every mutable member below; the const members are set in the constructor and only
    // read.
    std::mutex mutex_;
    const std::int64_t total_;
    const bool json_;
    const bool bar_;
    const bool lines_;
    SettingsStore& store_;
    const Clock::time_point start_;
    // When the saves were last counted in the settings; read by tell, reset by countSaves.
    Clock::time_point lastCount_;
    Clock::time_point lastDrawn_;
    std::int64_t finished_ = 0;
    std::int64_t worked_ = 0; ///< files stamped or failed: what the speed is measured on
    std::int64_t stamped_ = 0;
    std::int64_t skipped_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t ignored_ = 0;
    // Stamped files not yet added to "setStampCount"; a failed transaction returns its share here.
    std::int64_t uncounted_ = 0;
    bool barShown_ = false;
    std::string video_; ///< the current video's percent and frames per second
    // Notes already said in this run; see kNotesRemembered for its bound.
    std::set<std::string> notesSaid_;
};

// A lone photo's data is read from the start, while Qt, the settings, the fonts and the stamp are set up:
// the second core does the reading that has to happen before the stamp's rows can be found.
void prepare(const std::vector<std::string>& args) {
    // Parsed quietly with report false, so nothing is printed before Qt starts; the status is
    // discarded because run parses the arguments again and reports any error then. Only a single
    // file named directly, without --files-from, is read ahead.
    int status = kExitOk;
    if (wantsHelp(args))
        return;
    if (const auto options = parse(args, status, false);
        options && options->files.size() == 1 && !options->filesFrom)
        StampJobRunner::readAhead(options->files.front());
}

// The steps run in order: help, parse, console sink, settings, run guards, design, job, inputs,
// journal, and then the batch. Each step before the batch can stop the run with its own status
// before any file is touched.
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
    Console::setSink(printToStandardError);
    if (!prepareSettings())
        return kExitFailure;
    SettingsStore& store = SettingsStore::shared();
    // A refusal (the stamp not ready) exits with 2, as the usage text states, and stamps nothing.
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
    job.design = std::move(*design);
    // --out saves into that folder; otherwise the album in the library given by --library, or else
    // AppPaths' library folder.
    job.output = options->out ? OutputPolicy::folder(*options->out)
                              : OutputPolicy::album(options->library.value_or(AppPaths::libraryDir()));
    job.videoOptions = videoOptions(store, *options);
    applyEngineSettings(store, job);
    // Named in the summary line and excluded from the walk below.
    const fs::path savedIn = options->out ? *options->out : CustomPhotoAlbum(job.output.directory).albumDir();

    StampInputList::Sources sources;
    sources.names = options->files;
    sources.listFile = options->filesFrom;
    // Entries of the --files-from list end at NUL with --null, otherwise at a newline.
    sources.separator = options->nulSeparated ? '\0' : '\n';
    // Neither the stamped files of this run nor the album's are stamped again when a walk reaches them.
    sources.excluded = {savedIn,
                        CustomPhotoAlbum(options->library.value_or(AppPaths::libraryDir())).albumDir()};
    sources.shard = options->shard;
    auto inputs = StampInputList::open(std::move(sources));
    if (!inputs) {
        std::fprintf(stderr, "quillmark stamp: %s\n", inputs.error().describe().c_str());
        return kExitFailure;
    }
    // Counting can still fail after opening, for example when the list cannot be read, so it is
    // checked on its own.
    const auto total = inputs->count();
    if (!total) {
        std::fprintf(stderr, "quillmark stamp: %s\n", total.error().describe().c_str());
        return kExitFailure;
    }

    // Album saves are recorded so that a run started again can skip them; without the journal they are
    // still made, but only --skip-existing needs it.
    std::unique_ptr<AlbumJournal> journal;
    // The journal is used only for album saves; with --out, --skip-existing checks whether the
    // output name is taken. An unopened journal is fatal only when --skip-existing needs it.
    if (!options->out) {
        auto opened = AlbumJournal::open(AppPaths::homeDir() / "album-journal.sqlite3");
        if (opened) {
            journal = std::move(*opened);
        } else if (options->skipExisting) {
            std::fprintf(stderr, "quillmark stamp: %s\n", opened.error().describe().c_str());
            return kExitFailure;
        } else {
            std::fprintf(stderr, "quillmark stamp: %s; a later --skip-existing will not know these saves\n",
                         opened.error().describe().c_str());
        }
    }

    BatchStampRunner::Options runOptions;
    // Parallelism is the file count clamped to 1..jobs: 3 files with 8 jobs run 3 at a time, 100
    // files run 8, and 0 files still gets 1.
    const int jobs = options->jobs > 0 ? options->jobs : QThread::idealThreadCount();
    runOptions.parallelism = static_cast<int>(std::clamp<std::int64_t>(*total, 1, std::max(jobs, 1)));
    runOptions.skipExisting = options->skipExisting;
    runOptions.journal = journal.get();
    BatchStampRunner runner(job, runOptions);
    // The reporter counts saves into the same store the design was read from.
    Reporter reporter(*total, options->json, store);
    // During the batch the engine's lines go through the reporter, so they never break the
    // progress bar. The sink is pointed back at printToStandardError once the batch ends, before
    // the reporter goes out of scope.
    Console::setSink([&reporter](const std::string& line) { reporter.diagnostic(line); });

    // The handlers are installed only for the batch, so an interrupt during setup still ends the
    // process at once.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    const auto ran = runner.run(
        *inputs,
        {[&](const BatchItemResult& result) { reporter.finished(result); },
         [&](const fs::path&, const VideoStampProgress& progress) { reporter.videoProgress(progress); }},
        stopRequested);
    // Read once, so the summary and the exit status agree even if a signal arrives afterwards.
    const bool interrupted = stopRequested;
    reporter.done(interrupted, savedIn);
    Console::setSink(printToStandardError);
    // The totals have already been printed; a runner error still makes the status 1.
    if (!ran) {
        std::fprintf(stderr, "quillmark stamp: %s\n", ran.error().describe().c_str());
        return kExitFailure;
    }
    // An interrupted run exits with 130 even when some files failed.
    if (interrupted)
        return kExitInterrupted;
    return reporter.anyFailed() ? kExitFailure : kExitOk;
}

// Registered with prepare, so a lone photo is read ahead while Qt starts, and with the default
// draws = true for the GUI module.
const CommandRegistration
    registration({"stamp", "stamp photos and videos with the current settings into the album", run, prepare});

} // namespace

} // namespace qm::cli
