/*
 * Runs the quillmark stamp command against single photos and small sets to check argument errors,
 * the guards that refuse to stamp with the credit settings as they are, where outputs go (default
 * album, --library, --out), per-file failures with exit 1, and the --json line format. Further
 * tests cover the camera-based device line, the stored pixel cap, and, when built with
 * QM_LIBRARIES_ON_FIRST_USE, which shared libraries a JPEG run loads. Helpers run `settings set`
 * and `settings get` through the CLI, write 480×320 JPEG fixtures with a chosen EXIF orientation,
 * and list the default album folder. The last two tests sit outside the anonymous namespace but
 * use its helpers from the same file, and one opens the settings store directly to write a value
 * the CLI refuses.
 */
#include "core/settings_store.h"
#include "support/photo_fixtures.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/cli_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using Output = qm::test::CliOutput;
using qm::test::quillmark;

// An ASSERT here returns only from this helper; the test continues with the failure recorded and
// the key printed.
void set(const QTemporaryDir& home, const QString& key, const QString& value) {
    ASSERT_EQ(quillmark(home, {"settings", "set", key, value}).status, 0) << key.toStdString();
}

// Returns standard output as printed, trailing newline included, so callers compare with values
// such as "3\n"; any non-zero status becomes "absent", which the tests use for a key never
// written.
std::string get(const QTemporaryDir& home, const QString& key) {
    const Output result = quillmark(home, {"settings", "get", key});
    return result.status == 0 ? result.out : "absent";
}

fs::path root(const QTemporaryDir& home) {
    return home.path().toStdString();
}

// Writes a 480×320 fixture with the given EXIF orientation (6 for a turned photo) and returns its
// absolute path ready to pass as an argument.
QString photo(const QTemporaryDir& home, const std::string& name, int orientation = 1, int seed = 1) {
    const fs::path path = root(home) / name;
    qm::test::JpegFixture fixture;
    fixture.orientation = orientation;
    qm::test::writeJpegFixture(path, qm::test::photoLikeImage(480, 320, seed), fixture);
    return QString::fromStdString(path.string());
}

// Entries of the default album, home/Pictures/Quillmark.
std::vector<std::string> album(const QTemporaryDir& home) {
    return qm::test::folderEntries(root(home) / "Pictures" / "Quillmark");
}

// Matches whole lines only, so a message that is part of a longer line does not count.
bool hasLine(const std::string& text, const std::string& line) {
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        if (each == line)
            return true;
    return false;
}

// Used with regex_match, so the whole album file name must fit the pattern, not just part of it.
const std::regex kAlbumName(R"(Quillmark_\d{8}_\d{6}_\d+\.jpg)");

TEST(StampCommand, BadUsageExitsWith2) {
    QTemporaryDir home;
    // No input, an unknown option, a zero, non-numeric or negative job count, --library together
    // with --out, and --out with no value.
    const QStringList cases[] = {
        {"stamp"},
        {"stamp", "--bogus", "a.jpg"},
        {"stamp", "--jobs", "0", "a.jpg"},
        {"stamp", "--jobs", "two", "a.jpg"},
        {"stamp", "--jobs=-1", "a.jpg"},
        {"stamp", "--library", "a", "--out", "b", "a.jpg"},
        {"stamp", "a.jpg", "--out"},
    };
    for (const QStringList& args : cases) {
        const Output result = quillmark(home, args);
        EXPECT_EQ(result.status, 2) << args.join(' ').toStdString();
        EXPECT_NE(result.err.find("usage: quillmark stamp"), std::string::npos) << result.err;
    }
    // --help is not an error: status 0 and the usage text on standard output.
    const Output help = quillmark(home, {"stamp", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: quillmark stamp"), std::string::npos);
}

TEST(StampCommand, RunGuardsRefuseWithTheirExactMessages) {
    const std::string creditMessage =
        "Opps! Seems like default capture text is still there! Please add some text to add stamp.";
    const std::string bothOffMessage =
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.";
    struct Row {
        const char* name;
        std::vector<std::pair<QString, QString>> settings;
        std::string message;
    };
    // The credit message is shown when no name is set or the placeholder is set, even with the
    // device line off; the both-off message needs a real name with both getQuillmark and getShotBy
    // set to true.
    const Row rows[] = {
        {"no credit name yet", {}, creditMessage},
        {"the placeholder name", {{"setShotByName", "Your Name"}}, creditMessage},
        {"placeholder with the device line off",
         {{"setShotByName", "Your Name"}, {"getQuillmark", "true"}},
         creditMessage},
        {"both lines off",
         {{"setShotByName", "Jane"}, {"getQuillmark", "true"}, {"getShotBy", "true"}},
         bothOffMessage},
    };
    for (const Row& row : rows) {
        // A fresh home per row, so no setting carries over from another row.
        QTemporaryDir home;
        for (const auto& [key, value] : row.settings)
            set(home, key, value);
        const Output result = quillmark(home, {"stamp", photo(home, "a.jpg")});
        EXPECT_EQ(result.status, 2) << row.name;
        EXPECT_TRUE(hasLine(result.err, row.message)) << row.name << ": " << result.err;
        // A refused run writes no file and never stores a count, so the key reads as absent.
        EXPECT_TRUE(album(home).empty()) << row.name;
        EXPECT_EQ(get(home, "setStampCount"), "absent") << row.name;
    }
}

// The process ends without Qt's teardown, but the settings are closed first: the count is kept and the
// journal files are gone, as after any close, and everything printed arrives.
TEST(StampCommand, TheSettingsAreClosedAndTheOutputFlushedAtTheEnd) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    const Output result = quillmark(home, {"stamp", photo(home, "a.jpg")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(hasLine(result.out, "Stamp Added Successfully")) << result.out;
    // The summary naming the album folder is the last line printed.
    EXPECT_TRUE(result.out.ends_with("into " + (root(home) / "Pictures" / "Quillmark").string() + "\n"))
        << result.out;
    // SQLite removes its -wal and -shm files when the last connection closes, so their absence
    // shows the store was closed before the process ended.
    for (const char* journal : {"settings.sqlite3-wal", "settings.sqlite3-shm"})
        EXPECT_FALSE(fs::exists(root(home) / journal)) << journal;
    EXPECT_EQ(get(home, "setStampCount"), "1\n");
}

TEST(StampCommand, StampsEveryPhotoIntoTheAlbumAndCountsThem) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // Two jobs over three photos, one with orientation 6.
    const Output result = quillmark(home, {"stamp", "--jobs", "2", photo(home, "a.jpg", 1, 1),
                                           photo(home, "turned.jpg", 6, 2), photo(home, "c.jpg", 1, 3)});
    ASSERT_EQ(result.status, 0) << result.err;
    // Order is not checked, as two jobs may finish in either order.
    for (const char* line : {"Stamp Added 1 out of 3", "Stamp Added 2 out of 3", "Stamp Added 3 out of 3"})
        EXPECT_TRUE(hasLine(result.out, line)) << line << " in\n" << result.out;
    const fs::path albumDir = root(home) / "Pictures" / "Quillmark";
    EXPECT_TRUE(hasLine(result.out, "Stamped 3 of 3 files into " + albumDir.string())) << result.out;
    const auto files = album(home);
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& name : files)
        EXPECT_TRUE(std::regex_match(name, kAlbumName)) << name;
    EXPECT_EQ(get(home, "setStampCount"), "3\n");

    // A single file gets the plain success line instead of a count of files.
    const Output single = quillmark(home, {"stamp", photo(home, "d.jpg")});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_TRUE(hasLine(single.out, "Stamp Added Successfully")) << single.out;
    EXPECT_EQ(album(home).size(), 4u);
    // The count builds across runs: 3 + 1.
    EXPECT_EQ(get(home, "setStampCount"), "4\n");
}

#if defined(QM_LIBRARIES_ON_FIRST_USE)
// A JPEG run starts without the video and HEIF libraries: each group is loaded on its first call only.
TEST(StampCommand, AJpegRunDoesNotLoadTheVideoOrHeifLibraries) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // The glibc loader logs every library it opens to standard error; the child inherits the
    // variable, which is unset again so later runs are quiet.
    qputenv("LD_DEBUG", "files");
    const Output result = quillmark(home, {"stamp", photo(home, "a.jpg")});
    qunsetenv("LD_DEBUG");
    ASSERT_EQ(result.status, 0) << result.err;
    // Seeing Qt Core in the log shows the logging reached the child, so the missing names below
    // mean something.
    EXPECT_NE(result.err.find("libQt6Core"), std::string::npos) << "the loader reported nothing";
    EXPECT_EQ(result.err.find("libavcodec"), std::string::npos) << "FFmpeg was loaded";
    EXPECT_EQ(result.err.find("libheif"), std::string::npos) << "libheif was loaded";
    EXPECT_EQ(album(home).size(), 1u);
}

// Exiv2 is loaded on its first call only: a JPEG whose EXIF holds an orientation and no thumbnail has nothing
// for it to rewrite, and keeps its EXIF as it was.
TEST(StampCommand, AJpegWithoutAnExifThumbnailDoesNotLoadExiv2) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // Orientation 6 gives the file an EXIF block with no thumbnail.
    const QString input = photo(home, "a.jpg", 6);
    qputenv("LD_DEBUG", "files");
    const Output result = quillmark(home, {"stamp", input});
    qunsetenv("LD_DEBUG");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("libQt6Core"), std::string::npos) << "the loader reported nothing";
    EXPECT_EQ(result.err.find("libexiv2"), std::string::npos) << "Exiv2 was loaded";
    ASSERT_EQ(album(home).size(), 1u);
    // Returns the payload of the first APP1 segment (marker 0xE1), the one EXIF is stored in, or
    // an empty vector if there is none.
    auto exif = [](const fs::path& file) {
        for (const auto& segment : qm::test::readJpegContent(file).segments)
            if (segment.marker == 0xE1)
                return segment.payload;
        return std::vector<std::uint8_t>();
    };
    const std::vector<std::uint8_t> before = exif(input.toStdString());
    ASSERT_FALSE(before.empty());
    // The output's EXIF must equal the input's byte for byte.
    EXPECT_EQ(exif(root(home) / "Pictures" / "Quillmark" / album(home)[0]), before);
}
#endif

TEST(StampCommand, TheDeviceLineNamesEachPhotosCameraWhenTheSettingSaysSo) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // Both fixtures share these pixels, so any difference in the stamped images comes from the
    // device line alone.
    const QImage picture = qm::test::photoLikeImage(480, 320);
    const fs::path canon = root(home) / "canon.jpg";
    const fs::path plain = root(home) / "plain.jpg";
    qm::test::writeCameraPhoto(canon, picture, "Canon", "Canon EOS R5");
    // Empty make and model: a photo with no camera name.
    qm::test::writeCameraPhoto(plain, picture, "", "");
    auto stamp = [&](const char* folder, std::initializer_list<fs::path> files) {
        QStringList args = {"stamp", "--out", QString::fromStdString((root(home) / folder).string())};
        for (const fs::path& file : files)
            args << QString::fromStdString(file.string());
        const Output result = quillmark(home, args);
        EXPECT_EQ(result.status, 0) << result.err;
    };
    auto stamped = [&](const char* folder, const char* name) {
        return qm::test::decodePicture(root(home) / folder / name);
    };
    // Stamped before the setting is on, so it uses the stored device name.
    stamp("stored", {canon});

    set(home, "setDeviceNameFromCamera", "true");
    EXPECT_EQ(get(home, "setDeviceNameFromCamera"), "true\n");
    stamp("camera", {canon, plain});

    set(home, "setDeviceNameFromCamera", "false");
    set(home, "setDeviceName", "Canon EOS R5");
    set(home, "setCustomDeviceName", "Canon EOS R5");
    stamp("named", {canon});

    // Decoded pixels are compared, so equal images mean the same text was drawn.
    EXPECT_EQ(stamped("camera", "canon.jpg"), stamped("named", "canon.jpg")) << "the camera's name";
    EXPECT_EQ(stamped("camera", "plain.jpg"), stamped("stored", "canon.jpg")) << "no camera: the stored name";
    EXPECT_NE(stamped("camera", "canon.jpg"), stamped("camera", "plain.jpg"));
}

TEST(StampCommand, AFileThatFailsIsNamedWithItsReasonAndTheExitIs1) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // Plain text under a .jpg name; content, not extension, decides.
    std::ofstream(root(home) / "notes.jpg") << "plain text";
    const QString notes = QString::fromStdString((root(home) / "notes.jpg").string());
    const QString missing = QString::fromStdString((root(home) / "missing.jpg").string());
    // Order is text file, good photo, missing file; the good one is second yet reported as 1 out
    // of 3, as the number counts files stamped.
    const Output result = quillmark(home, {"stamp", notes, photo(home, "good.jpg"), missing});
    // One failure makes the exit 1, though the other files are still stamped.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(hasLine(result.err, "quillmark stamp: " + notes.toStdString() + ": not a photo or a video"))
        << result.err;
    EXPECT_TRUE(hasLine(result.err, "quillmark stamp: " + missing.toStdString() + ": no such file"))
        << result.err;
    EXPECT_TRUE(hasLine(result.out, "Stamp Added 1 out of 3")) << result.out;
    EXPECT_EQ(album(home).size(), 1u);
    EXPECT_EQ(get(home, "setStampCount"), "1\n");
}

// One JSON line per file as it finishes, then one with the totals.
TEST(StampCommand, JsonListsEachFilesInputOutputAndErrorALineEach) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // A zero-byte file, which must fail with its own reason.
    std::ofstream(root(home) / "empty.jpg");
    const QString good = photo(home, "good.jpg");
    const QString empty = QString::fromStdString((root(home) / "empty.jpg").string());
    const Output result = quillmark(home, {"stamp", "--json", empty, good});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Element frame is ("), std::string::npos) << "diagnostics go to stderr:\n"
                                                                        << result.err;
    std::map<QString, QJsonObject> files;
    QJsonObject totals;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "stdout holds only JSON lines:\n" << result.out;
        // A line without an input is the totals line; a later one would replace an earlier.
        if (object.contains("input"))
            files[object["input"].toString()] = object;
        else
            totals = object;
    }
    // Ends with the closing brace of the totals line and a newline.
    EXPECT_TRUE(result.out.ends_with("}\n")) << "the totals come last:\n" << result.out;
    EXPECT_EQ(totals["stamped"].toInt(), 1);
    EXPECT_EQ(totals["failed"].toInt(), 1);
    EXPECT_EQ(totals["skipped"].toInt(), 0);
    EXPECT_FALSE(totals["interrupted"].toBool());
    ASSERT_EQ(files.size(), 2u);
    // A failed file's output is null, and a stamped file's error is null.
    EXPECT_TRUE(files[empty]["output"].isNull());
    EXPECT_EQ(files[empty]["error"].toString(), "the file is empty");
    EXPECT_EQ(files[empty]["status"].toString(), "failed");
    EXPECT_TRUE(files[good]["error"].isNull());
    EXPECT_EQ(files[good]["status"].toString(), "stamped");
    EXPECT_TRUE(files[good]["notes"].isArray());
    const fs::path output = files[good]["output"].toString().toStdString();
    EXPECT_TRUE(fs::is_regular_file(output)) << output;
    EXPECT_EQ(output.parent_path(), root(home) / "Pictures" / "Quillmark");
}

TEST(StampCommand, LibraryAndOutChooseWhereTheFilesGo) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // A library path that does not exist yet; the stamp creates it with its Quillmark folder
    // inside.
    const fs::path library = root(home) / "elsewhere" / "Photos";
    Output result = quillmark(
        home, {"stamp", "--library", QString::fromStdString(library.string()), photo(home, "a.jpg")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(qm::test::folderEntries(library / "Quillmark").size(), 1u);

    const fs::path out = root(home) / "out";
    result =
        quillmark(home, {"stamp", "--out=" + QString::fromStdString(out.string()), photo(home, "beach.jpg")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(qm::test::folderEntries(out), std::vector<std::string>{"beach.jpg"});
    EXPECT_TRUE(album(home).empty()) << "nothing went to the default album";
    // Both runs count, whatever their destination.
    EXPECT_EQ(get(home, "setStampCount"), "2\n");
}

TEST(StampCommand, WithoutAccessToTheLibraryEveryFileFailsAndNothingCounts) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane Doe");
    // A regular file stands where a folder must be created, so making the library fails.
    std::ofstream(root(home) / "blocker") << "a file where a folder should be";
    const QString library = QString::fromStdString((root(home) / "blocker" / "Pictures").string());
    const Output result = quillmark(home, {"stamp", "--library", library, photo(home, "a.jpg")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the photo library cannot be created"), std::string::npos) << result.err;
    // No file is stamped, so no progress line appears and no count is stored.
    EXPECT_EQ(result.out.find("Stamp Added"), std::string::npos) << result.out;
    EXPECT_EQ(get(home, "setStampCount"), "absent");
}

} // namespace

TEST(StampCommand, StoredPixelCapRefusesLargerPhotos) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane");
    const QString small = photo(home, "small.jpg");
    // 480 × 320 passes a 1 MP cap; 1400 × 1000 does not.
    const QString large = QString::fromStdString((root(home) / "large.jpg").string());
    qm::test::writeJpegFixture(large.toStdString(), qm::test::photoLikeImage(1400, 1000, 3), {});
    set(home, "maxPhotoMegapixels", "1");
    const Output result = quillmark(home, {"stamp", small, large});
    // Only the large file fails, so the exit is 1 and only its name appears in the errors.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("large.jpg"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("small.jpg"), std::string::npos) << result.err;
    EXPECT_EQ(album(home).size(), 1u);
}

TEST(StampCommand, StoredPixelCapBeyondItsRangeIsReadAtTheTopOfTheRange) {
    QTemporaryDir home;
    set(home, "setShotByName", "Jane");
    {
        // Written by something other than `settings set`, which refuses it.
        auto store = qm::SettingsStore::open(root(home) / "settings.sqlite3");
        ASSERT_TRUE(store);
        // The largest 64-bit value, past the range `settings set` accepts.
        ASSERT_TRUE((*store)->setInt("maxPhotoMegapixels", std::numeric_limits<std::int64_t>::max()));
    }
    // Read as the top of the range, the cap still lets a 0.15-megapixel photo through.
    const Output result = quillmark(home, {"stamp", photo(home, "a.jpg")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(album(home).size(), 1u);
}
