/*
 * Runs the quillmark stamp command as a child process over generated JPEG photos and test clips to
 * check its batch behaviour: folder walks, NUL-separated input lists, interrupted runs resumed
 * with --skip-existing, shards, GNU parallel workers, runs at the same time, progress drawing and
 * bad batch options. Small helpers build the fixtures: photo writes one JPEG and shoot writes day
 * folders of them. Other helpers read results back: tree lists an output folder, jsonLines parses
 * --json output one object per line, and inputsWith and totals pick file lines by status or take
 * the final totals line. Each test works in its own temporary home and first sets a credit name
 * through `settings set` before it stamps anything. Several tests start processes side by side or
 * interrupt them with SIGINT, then compare output trees, JSON lines, exit codes and the stored
 * setStampCount.
 */
#include "support/cli_runner.h"
#include "support/photo_fixtures.h"
#include "support/video_test_clip.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using Output = qm::test::CliOutput;
using qm::test::quillmark;

// An ASSERT in a void helper returns only from this helper, so a failed set is recorded with the
// key printed and the calling test keeps running.
void set(const QTemporaryDir& home, const QString& key, const QString& value) {
    ASSERT_EQ(quillmark(home, {"settings", "set", key, value}).status, 0) << key.toStdString();
}

// The temporary home as a filesystem path, the base of every fixture and output path in these
// tests.
fs::path root(const QTemporaryDir& home) {
    return home.path().toStdString();
}

// Turns a filesystem path back into a QString for the command-line arguments.
QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Parent folders are created first so nested names such as day1/sub/b.jpg can be written; height
// is two thirds of width in integer arithmetic, e.g. 480 gives 480×320, and the seed varies the
// pixels so files differ.
void photo(const fs::path& path, int seed = 1, int width = 480) {
    fs::create_directories(path.parent_path());
    qm::test::writeJpegFixture(path, qm::test::photoLikeImage(width, width * 2 / 3, seed), {});
}

// Every file below `folder` (hidden ones too, so that a leftover temporary file shows), by its path below it.
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> files;
    // With the error_code overload, a folder that does not exist yields an end iterator instead of
    // throwing, so the set comes back empty and the test's comparison fails normally.
    std::error_code error;
    // Directory symlinks are not followed by default, and is_directory follows the link, so a
    // symlink to a folder is left out while a symlink to a file is listed; a path such as
    // out/day1/a.jpg is stored as day1/a.jpg.
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         ++it)
        if (!it->is_directory())
            files.insert(it->path().lexically_relative(folder).string());
    return files;
}

// Each line of standard output is parsed on its own; a line that is not JSON is a non-fatal
// failure and still adds an empty object, so the remaining checks run.
std::vector<QJsonObject> jsonLines(const std::string& out) {
    std::vector<QJsonObject> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << "not a JSON line: " << line;
        lines.push_back(document.object());
    }
    return lines;
}

// The inputs of the file lines whose status is `status`.
std::multiset<std::string> inputsWith(const std::vector<QJsonObject>& lines, const char* status) {
    std::multiset<std::string> inputs;
    // Lines without an input, such as the totals line, are passed over; a multiset keeps
    // duplicates, so a file reported twice appears twice and fails an exactly-once comparison.
    for (const QJsonObject& line : lines)
        if (line.contains("input") && line["status"].toString() == status)
            inputs.insert(line["input"].toString().toStdString());
    return inputs;
}

// The totals line comes last in --json output; with no lines an empty object is returned, whose
// lookups read as 0 or false, so checks fail instead of crashing.
QJsonObject totals(const std::vector<QJsonObject>& lines) {
    return lines.empty() ? QJsonObject() : lines.back();
}

// A shoot of `folders` day folders of `photos` photos each, below home/shoot; returns the files' paths
// below the shoot.
std::set<std::string> shoot(const QTemporaryDir& home, int folders, int photos) {
    std::set<std::string> files;
    // One seed counter runs across all folders, so every photo in the shoot gets distinct content.
    int seed = 0;
    for (int folder = 1; folder <= folders; ++folder)
        for (int file = 1; file <= photos; ++file) {
            const std::string name = "day" + std::to_string(folder) + "/IMG_" + std::to_string(file) + ".jpg";
            ++seed;
            // Width cycles with seed % 5 over 160 to 224 in steps of 16, e.g. seed 1 gives 176×117
            // and seed 5 gives 160×106, so sizes vary within a shoot.
            photo(root(home) / "shoot" / name, seed, 160 + 16 * (seed % 5));
            files.insert(name);
        }
    return files;
}

TEST(StampBatchCommand, AFolderComesBackAsTheSameTreeUnderOut) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    const fs::path shootDir = root(home) / "shoot";
    // A hidden file and a file inside a hidden folder are written so the expected tree can show
    // the walk leaves both out.
    for (const char* name : {"day1/a.jpg", "day1/sub/b.jpg", "day2/a.jpg", ".hidden.jpg", ".cache/c.jpg"})
        photo(shootDir / name);
    // A file that is not a photo must be reported as ignored rather than failed.
    std::ofstream(shootDir / "day2" / "notes.txt") << "not a photo";
    photo(root(home) / "outside" / "o.jpg");
    // A link to a file outside the tree and a link to an outside folder are not taken, while a
    // link to a file inside the tree is stamped under the link's own name, day2/link-in.jpg.
    fs::create_symlink(root(home) / "outside" / "o.jpg", shootDir / "link-out.jpg");
    fs::create_symlink(root(home) / "outside", shootDir / "folder-out");
    fs::create_symlink(shootDir / "day1" / "a.jpg", shootDir / "day2" / "link-in.jpg");

    // The output folder inside the tree is not walked into, even as it fills.
    const fs::path out = shootDir / "stamped";
    const Output result = quillmark(home, {"stamp", "--json", "--out", q(out), q(shootDir)});
    // ASSERT rather than EXPECT, because nothing below is meaningful after a failed run.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tree(out),
              (std::set<std::string>{"day1/a.jpg", "day1/sub/b.jpg", "day2/a.jpg", "day2/link-in.jpg"}));
    const auto lines = jsonLines(result.out);
    EXPECT_EQ(inputsWith(lines, "ignored"),
              std::multiset<std::string>{(shootDir / "day2" / "notes.txt").string()});
    // Four stamped files: three photos plus the inside link; the hidden ones and the outside links
    // count in no total.
    EXPECT_EQ(totals(lines)["stamped"].toInt(), 4);
    EXPECT_EQ(totals(lines)["ignored"].toInt(), 1);
    EXPECT_EQ(totals(lines)["failed"].toInt(), 0);
    // settings get prints the value followed by a newline; only stamped files raise the count, so
    // the ignored note leaves it at 4.
    EXPECT_EQ(quillmark(home, {"settings", "get", "setStampCount"}).out, "4\n");
}

TEST(StampBatchCommand, FilesFromStandardInputTakesNulSeparatedNamesOfAnyCharacters) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // Names with a space, an embedded newline, non-ASCII bytes and a leading dot; the newline name
    // can only be passed in a NUL-separated list.
    const std::vector<std::string> names = {"in/a b.jpg", "in/line\nbreak.jpg",
                                            "in/\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.jpg",
                                            "in/.named.jpg"};
    QByteArray list;
    for (const std::string& name : names) {
        photo(root(home) / name);
        // Every name, the last included, is ended by a NUL byte.
        list += QByteArray::fromStdString(name) + '\0';
    }
    const fs::path out = root(home) / "out";
    // "-" reads the list from standard input, here the list bytes; "-0" selects NUL separators,
    // and relative names resolve against the working directory, the home.
    const Output result =
        quillmark(home, {"stamp", "--out", q(out), "--files-from", "-", "-0"}, list, home.path());
    ASSERT_EQ(result.status, 0) << result.err;
    // A listed hidden name is stamped, unlike in a folder walk, and output paths mirror the listed
    // relative paths, in/ included.
    EXPECT_EQ(tree(out), std::set<std::string>(names.begin(), names.end()));
}

TEST(StampBatchCommand, ARunInterruptedHalfWayIsFinishedBySkipExistingWithEachFileStampedOnce) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // 3 folders of 20 photos plus two clips make 62 inputs, enough that an interrupt lands part
    // way.
    std::set<std::string> all = shoot(home, 3, 20);
    for (const char* clip : {"day3/clip1.mp4", "day3/clip2.mp4"}) {
        ASSERT_TRUE(qm::test::writeTestClip(root(home) / "shoot" / clip, {}));
        all.insert(clip);
    }
    const fs::path out = root(home) / "out";
    const QStringList args = {"stamp",     "--json", "--jobs", "2",    "--preset",
                              "ultrafast", "--out",  q(out),   "shoot"};

    // Started in the background so its output can be read while it runs.
    auto first = qm::test::startQuillmark(home, args, home.path());
    ASSERT_TRUE(first->waitForStarted());
    std::string firstOut;
    // Reads until at least 8 lines have arrived or the process exits; each wait lasts up to 10
    // seconds.
    while (std::count(firstOut.begin(), firstOut.end(), '\n') < 8 && first->state() == QProcess::Running)
        if (first->waitForReadyRead(10000))
            firstOut += first->readAllStandardOutput().toStdString();
    // SIGINT is what a terminal's Ctrl-C sends; the run must handle it and stop on its own.
    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGINT), 0);
    ASSERT_TRUE(first->waitForFinished(60000));
    firstOut += first->readAllStandardOutput().toStdString();
    const std::string firstErr = first->readAllStandardError().toStdString();
    ASSERT_EQ(first->exitStatus(), QProcess::NormalExit);
    // A normal exit with code 130, the 128 + SIGINT shell convention, shows the program caught the
    // signal and ended by itself.
    EXPECT_EQ(first->exitCode(), 130) << firstErr;
    EXPECT_NE(firstErr.find("interrupted after"), std::string::npos) << firstErr;
    const auto firstLines = jsonLines(firstOut);
    EXPECT_TRUE(totals(firstLines)["interrupted"].toBool());
    const auto stampedFirst = inputsWith(firstLines, "stamped");
    // Each of the 8 lines read is a file line, so at least 8 files are reported stamped; the next
    // check ensures the signal came before the end.
    ASSERT_GE(stampedFirst.size(), 8u);
    ASSERT_LT(stampedFirst.size(), all.size()) << "the run ended before the signal came";
    // Nothing partial: only whole outputs, one for each file reported stamped.
    EXPECT_EQ(tree(out).size(), stampedFirst.size());
    // tree lists hidden names, so a temporary file left by an aborted write would show here as a
    // name starting with a dot.
    for (const std::string& file : tree(out))
        EXPECT_NE(fs::path(file).filename().string()[0], '.') << "left behind: " << file;

    // The same arguments plus --skip-existing must finish the job without redoing any file.
    const Output second = quillmark(home, args + QStringList{"--skip-existing"}, {}, home.path());
    ASSERT_EQ(second.status, 0) << second.err;
    const auto secondLines = jsonLines(second.out);
    EXPECT_EQ(inputsWith(secondLines, "skipped"), stampedFirst);
    std::multiset<std::string> everyStamp = stampedFirst;
    const auto stampedSecond = inputsWith(secondLines, "stamped");
    everyStamp.insert(stampedSecond.begin(), stampedSecond.end());
    std::multiset<std::string> expected;
    for (const std::string& file : all)
        expected.insert("shoot/" + file);
    EXPECT_EQ(everyStamp, expected) << "each file stamped exactly once over the two runs";
    EXPECT_EQ(tree(out), all);
    // 62 in total: the first run's stamps are kept in the count and skipped files add nothing.
    EXPECT_EQ(quillmark(home, {"settings", "get", "setStampCount"}).out, std::to_string(all.size()) + "\n");
}

TEST(StampBatchCommand, AVideoInterruptedWhileItIsStampedLeavesNothing) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    photo(root(home) / "shoot" / "a.jpg");
    qm::test::TestClipSpec spec;
    // 300 frames at 30 per second is a 10-second 640×480 clip; with the veryslow preset it is
    // still being stamped when the signal arrives.
    spec.size = {640, 480};
    spec.frames = 300;
    spec.frameRate = 30;
    ASSERT_TRUE(qm::test::writeTestClip(root(home) / "shoot" / "long.mp4", spec));
    const fs::path out = root(home) / "out";
    const QStringList args = {"stamp", "--json", "--preset", "veryslow", "--out", q(out), "shoot"};

    auto run = qm::test::startQuillmark(home, args, home.path());
    ASSERT_TRUE(run->waitForStarted());
    // Reading standard error makes waitForReadyRead wake on diagnostics instead of JSON.
    run->setReadChannel(QProcess::StandardError);
    // Each file names its stamp's frame on standard error as it starts: the second is the video.
    std::string err;
    // Counts the frame messages in everything read so far; a second one means the photo is done
    // and the video has started.
    while (run->state() == QProcess::Running) {
        std::size_t frames = 0;
        for (auto at = err.find("Element frame is"); at != std::string::npos;
             at = err.find("Element frame is", at + 1))
            ++frames;
        if (frames >= 2)
            break;
        if (run->waitForReadyRead(10000))
            err += run->readAllStandardError().toStdString();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), SIGINT), 0);
    ASSERT_TRUE(run->waitForFinished(60000));
    // The extra stderr is read only for the failure message.
    ASSERT_EQ(run->exitCode(), 130) << err << run->readAllStandardError().toStdString();
    // The interrupted video leaves neither a partial file nor a temporary one; only the finished
    // photo remains.
    EXPECT_EQ(tree(out), std::set<std::string>{"a.jpg"}) << "no video and no temporary file";

    const Output again = quillmark(
        home, {"stamp", "--json", "--preset", "ultrafast", "--out", q(out), "--skip-existing", "shoot"}, {},
        home.path());
    ASSERT_EQ(again.status, 0) << again.err;
    // a.jpg is skipped by --skip-existing, so only the video is stamped.
    EXPECT_EQ(inputsWith(jsonLines(again.out), "stamped"), std::multiset<std::string>{"shoot/long.mp4"});
    EXPECT_EQ(tree(out), (std::set<std::string>{"a.jpg", "long.mp4"}));
}

TEST(StampBatchCommand, TheAlbumJournalLetsARunSkipWhatItSavedThere) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // Three photos, all stamped into the default album below the home, because no --out is given.
    shoot(home, 1, 3);
    const fs::path album = root(home) / "Pictures" / "Quillmark";
    const QStringList args = {"stamp", "--json", "--skip-existing", "shoot"};
    Output result = quillmark(home, args, {}, home.path());
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(tree(album).size(), 3u);
    // The journal is a SQLite file at the top of the home, beside the settings.
    EXPECT_TRUE(fs::exists(root(home) / "album-journal.sqlite3"));

    result = quillmark(home, args, {}, home.path());
    ASSERT_EQ(result.status, 0) << result.err;
    auto lines = jsonLines(result.out);
    EXPECT_EQ(inputsWith(lines, "skipped").size(), 3u);
    // Each skipped line must name the earlier output file, taken from the journal.
    for (const QJsonObject& line : lines) {
        if (line.contains("input")) {
            EXPECT_TRUE(fs::is_regular_file(line["output"].toString().toStdString()))
                << "names the saved file";
        }
    }
    EXPECT_EQ(tree(album).size(), 3u);

    // A walk of the whole home, the library with its album inside it, does not take the album's files.
    result = quillmark(home, {"stamp", "--json", "--skip-existing", home.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(inputsWith(jsonLines(result.out), "skipped").size(), 3u);
    for (const QJsonObject& line : jsonLines(result.out))
        EXPECT_FALSE(line["input"].toString().contains("/Pictures/Quillmark/")) << result.out;
    EXPECT_EQ(tree(album).size(), 3u);

    // A photo edited since, and one whose stamped copy was deleted, are stamped again.
    photo(root(home) / "shoot" / "day1" / "IMG_1.jpg", 99, 320);
    // lines still holds the second run's output, where each skipped line names its saved file.
    std::string deleted;
    for (const QJsonObject& line : lines)
        if (line["input"].toString() == "shoot/day1/IMG_2.jpg")
            deleted = line["output"].toString().toStdString();
    ASSERT_FALSE(deleted.empty());
    fs::remove(deleted);
    result = quillmark(home, args, {}, home.path());
    ASSERT_EQ(result.status, 0) << result.err;
    lines = jsonLines(result.out);
    EXPECT_EQ(inputsWith(lines, "stamped"),
              (std::multiset<std::string>{"shoot/day1/IMG_1.jpg", "shoot/day1/IMG_2.jpg"}));
    EXPECT_EQ(inputsWith(lines, "skipped"), std::multiset<std::string>{"shoot/day1/IMG_3.jpg"});
    // Three files, minus the deleted one, plus two new stamps gives 4; the old stamp of the edited
    // photo stays.
    EXPECT_EQ(tree(album).size(), 4u);
}

TEST(StampBatchCommand, TwoShardsRunTogetherStampEveryFileExactlyOnce) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // 3 folders of 8 photos: 24 inputs.
    const std::set<std::string> all = shoot(home, 3, 8);
    {
        // Scoped so the stream is closed and flushed before any run reads the list.
        std::ofstream list(root(home) / "list.txt");
        for (const std::string& file : all)
            list << "shoot/" << file << "\n";
    }
    const fs::path one = root(home) / "one";
    // A reference run into one; the shard runs must reproduce its tree.
    ASSERT_EQ(quillmark(home, {"stamp", "--out", q(one), "--files-from", "list.txt"}, {}, home.path()).status,
              0);
    ASSERT_EQ(tree(one).size(), all.size());

    // Into one output folder, and into the album with its shared journal.
    for (const char* destination : {"out", ""}) {
        std::vector<std::unique_ptr<QProcess>> shards;
        // Shards are given as index/count, 0 and 1 of 2, and both run at the same time on the same
        // list.
        for (const char* shard : {"0/2", "1/2"}) {
            QStringList args = {"stamp",   "--json", "--files-from",   "list.txt",
                                "--shard", shard,    "--skip-existing"};
            // Tests for a non-empty destination by its first character.
            if (*destination)
                args << "--out" << destination;
            shards.push_back(qm::test::startQuillmark(home, args, home.path()));
        }
        std::multiset<std::string> stamped;
        for (auto& shard : shards) {
            // Each shard may take up to two minutes.
            ASSERT_TRUE(shard->waitForFinished(120000));
            EXPECT_EQ(shard->exitCode(), 0) << shard->readAllStandardError().toStdString();
            const auto part = inputsWith(jsonLines(shard->readAllStandardOutput().toStdString()), "stamped");
            // With 24 files each shard must take at least 24 / 2 − 1 = 11, so the work is really
            // split.
            EXPECT_GE(part.size(), all.size() / 2 - 1);
            stamped.insert(part.begin(), part.end());
        }
        std::multiset<std::string> expected;
        for (const std::string& file : all)
            expected.insert("shoot/" + file);
        EXPECT_EQ(stamped, expected) << "each file by exactly one shard: " << destination;
        if (*destination) {
            // Output names and layout match the single run exactly.
            EXPECT_EQ(tree(root(home) / destination), tree(one));
        } else {
            EXPECT_EQ(tree(root(home) / "Pictures" / "Quillmark").size(), all.size());
            // Run again, the two shards find everything recorded.
            const Output again = quillmark(
                home, {"stamp", "--json", "--files-from", "list.txt", "--skip-existing"}, {}, home.path());
            // A run without --shard finds every file in the journal, so all 24 are skipped.
            EXPECT_EQ(inputsWith(jsonLines(again.out), "skipped"), expected);
        }
    }
}

TEST(StampBatchCommand, GnuParallelSpreadsAShootOverWorkersWithTheSameResultAsOneRun) {
    // The test depends on a GNU parallel on PATH and is skipped if there is none.
    const QString parallel = QStandardPaths::findExecutable("parallel");
    if (parallel.isEmpty())
        GTEST_SKIP()
            << "GNU parallel is not installed (scripts/install-deps.sh installs the package parallel)";
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    const std::set<std::string> all = shoot(home, 3, 6);
    const fs::path one = root(home) / "one";
    // Reference run over the whole shoot by absolute path.
    ASSERT_EQ(quillmark(home, {"stamp", "--out", q(one), q(root(home) / "shoot")}).status, 0);
    ASSERT_EQ(tree(one), all);

    const fs::path out = root(home) / "out";
    QProcess process;
    process.setProcessEnvironment(qm::test::quillmarkEnvironment(home));
    // Run inside the shoot, so find gives paths such as ./day1/IMG_1.jpg and outputs mirror them
    // below out.
    process.setWorkingDirectory(home.path() + "/shoot");
    // Several workers of a few files each, as --xargs would give on a long list; run twice, the second
    // finds everything done.
    const QString command = "find . -name '.*' ! -name . -prune -o -type f -print0 | " + parallel +
                            " --will-cite -0 -j 3 -n 4 --xargs \"$QM\" stamp --out \"$OUT\" --skip-existing";
    QProcessEnvironment env = qm::test::quillmarkEnvironment(home);
    env.insert("QM", qm::test::quillmarkProgram());
    env.insert("OUT", q(out));
    process.setProcessEnvironment(env);
    // Round 0 stamps everything; round 1 must find every output present and leave the tree
    // unchanged.
    for (int round = 0; round < 2; ++round) {
        process.start("sh", {"-c", command});
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_EQ(tree(out), all) << "round " << round;
    }
    // 36: 18 from the reference run plus 18 from the first parallel round; the skipping round adds
    // none.
    EXPECT_EQ(quillmark(home, {"settings", "get", "setStampCount"}).out,
              std::to_string(2 * all.size()) + "\n")
        << "the one run and the parallel one; the second parallel round stamped nothing";
}

// Shards and parallel workers are separate processes sharing one settings store: each adds its own saves.
TEST(StampBatchCommand, RunsAtTheSameTimeCountEverySave) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    photo(root(home) / "a.jpg");
    // Sixteen processes stamping the same photo into the same folder at once.
    constexpr int kRuns = 16;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(qm::test::startQuillmark(home, {"stamp", "--out", "out", "a.jpg"}, home.path()));
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(120000));
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    }
    // Sixteen files: concurrent runs give each output its own name instead of overwriting one
    // another.
    EXPECT_EQ(tree(root(home) / "out").size(), std::size_t(kRuns));
    // Each run's save is counted, none lost between processes.
    EXPECT_EQ(quillmark(home, {"settings", "get", "setStampCount"}).out, std::to_string(kRuns) + "\n");
}

// A progress line on a terminal's standard error; nothing of it when standard error is not a terminal.
TEST(StampBatchCommand, ProgressIsDrawnOnATerminalOnly) {
    // script(1) runs the command on a pseudo-terminal; without it the test is skipped.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "script(1) is not installed to give the run a terminal";
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // 2 folders of 6 photos: 12 files.
    shoot(home, 2, 6);
    const Output piped = quillmark(home, {"stamp", "--out", "piped", "shoot"}, {}, home.path());
    ASSERT_EQ(piped.status, 0) << piped.err;
    // With standard error captured by a pipe, no carriage-return progress redraw may appear.
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;

    QProcess process;
    QProcessEnvironment env = qm::test::quillmarkEnvironment(home);
    env.insert("QM", qm::test::quillmarkProgram());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    // -q quiet, -e return the child's exit code, -c the command; /dev/null receives the
    // typescript, and the terminal's output arrives on script's standard output.
    process.start(script, {"-qec", "\"$QM\" stamp --out terminal shoot", "/dev/null"});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    const std::string shown = process.readAllStandardOutput().toStdString();
    // A carriage return and an erase-line sequence redraw the line; the 30-character bar is full
    // at 12 of 12.
    EXPECT_NE(shown.find("\r\033[K[##############################] 12/12"), std::string::npos) << shown;
    EXPECT_EQ(tree(root(home) / "terminal").size(), 12u);
}

TEST(StampBatchCommand, BadBatchOptionsAreUsageErrors) {
    QTemporaryDir home;
    // Each case must be refused with the usage text and status 2; no credit name is set yet, so
    // usage is checked before the credit guard; a shard index must be below its count and the form
    // must be exactly index/count.
    const QStringList cases[] = {
        {"stamp", "--null", "a.jpg"},       {"stamp", "--shard", "2/2", "a.jpg"},
        {"stamp", "--shard", "1", "a.jpg"}, {"stamp", "--shard", "-1/2", "a.jpg"},
        {"stamp", "--shard=0/0", "a.jpg"},  {"stamp", "--shard", "0/2x", "a.jpg"},
        {"stamp", "--files-from"},
    };
    for (const QStringList& args : cases) {
        const Output result = quillmark(home, args);
        EXPECT_EQ(result.status, 2) << args.join(' ').toStdString();
        EXPECT_NE(result.err.find("usage: quillmark stamp"), std::string::npos) << result.err;
    }
    set(home, "setShotByName", "Jane Doe");
    const Output missing = quillmark(home, {"stamp", "--files-from", home.filePath("no-list")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open the list"), std::string::npos) << missing.err;
}

} // namespace
