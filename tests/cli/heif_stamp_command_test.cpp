/*
 * Runs the quillmark command-line tool on HEIC and AVIF photos written by writeHeifFixture and
 * checks the stamped output and the notes it reports. heif() writes a 320×240 photo-like picture
 * into the temporary home at the requested format and bit depth and returns its path for the
 * command line. Each test first stores setShotByName through `settings set`, then runs `stamp
 * --out` on the fixtures and reads the output folder, standard error or the JSON lines.
 */
#include "support/cli_runner.h"
#include "support/heif_fixtures.h"
#include "support/photo_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

using qm::test::quillmark;

// The temporary folder as a filesystem path, so file names can be joined onto it with `/`.
fs::path root(const QTemporaryDir& home) {
    return home.path().toStdString();
}

QString heif(const QTemporaryDir& home, const std::string& name, bool avif, int bitDepth) {
    const fs::path path = root(home) / name;
    qm::test::HeifFixture fixture;
    fixture.avif = avif;
    fixture.bitDepth = bitDepth;
    QImage picture = qm::test::photoLikeImage(320, 240);
    // Above 8 bits the picture is converted to RGBX64, so the fixture writer gets 16-bit channels
    // to write from.
    if (bitDepth > 8)
        picture = picture.convertToFormat(QImage::Format_RGBX64);
    qm::test::writeHeifFixture(path, picture, fixture);
    return QString::fromStdString(path.string());
}

// Counts matches of `part`, overlapping ones included, because each search resumes one past the
// last hit; for example "aa" in "aaa" counts 2.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(HeifStampCommand, HeicAndAvifPhotosAreStampedInTheirOwnFormat) {
    QTemporaryDir home;
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    const fs::path out = root(home) / "out";
    const auto result =
        quillmark(home, {"stamp", "--out", QString::fromStdString(out.string()),
                         heif(home, "phone.heic", false, 8), heif(home, "web.avif", true, 8)});
    ASSERT_EQ(result.status, 0) << result.err;
    // The outputs keep the input names and extensions, and standard error holds no "quillmark
    // stamp:" note for these two 8-bit photos.
    EXPECT_EQ(qm::test::folderEntries(out), (std::vector<std::string>{"phone.heic", "web.avif"}));
    EXPECT_EQ(result.err.find("quillmark stamp:"), std::string::npos) << "no notes for these:\n"
                                                                      << result.err;
}

#if defined(QM_LIBRARIES_ON_FIRST_USE)
// libheif is loaded on the first HEIF call, and without the video libraries.
TEST(HeifStampCommand, AHeifRunLoadsLibheifButNotTheVideoLibraries) {
    QTemporaryDir home;
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    const fs::path out = root(home) / "out";
    const QString photo = heif(home, "phone.heic", false, 8);
    // LD_DEBUG=files makes the glibc dynamic loader print each library it loads to standard error,
    // which is what the checks below search; it is cleared right after the run so later runs print
    // no loader output.
    qputenv("LD_DEBUG", "files");
    const auto result = quillmark(home, {"stamp", "--out", QString::fromStdString(out.string()), photo});
    qunsetenv("LD_DEBUG");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("libheif"), std::string::npos) << "libheif was not loaded";
    EXPECT_EQ(result.err.find("libavcodec"), std::string::npos) << "FFmpeg was loaded";
    EXPECT_EQ(qm::test::folderEntries(out), std::vector<std::string>{"phone.heic"});
}
#endif

// A note that holds for every photo of a kind is said once per run on standard error, and listed for each
// file in the JSON.
TEST(HeifStampCommand, ANoteIsSaidOncePerRunAndListedPerFile) {
    QTemporaryDir home;
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    const fs::path out = root(home) / "out";
    // Two 10-bit AVIF files, so the note applies to both of them in the same run.
    const QStringList files = {heif(home, "a.avif", true, 10), heif(home, "b.avif", true, 10)};
    auto result =
        quillmark(home, QStringList{"stamp", "--out", QString::fromStdString(out.string())} + files);
    ASSERT_EQ(result.status, 0) << result.err;
    // In plain output the note appears once for the run, not once per file.
    EXPECT_EQ(occurrences(result.err, "10-bit AVIF photos are written with 12 bits"), 1u) << result.err;

    result = quillmark(home,
                       QStringList{"stamp", "--json", "--out", QString::fromStdString(out.string())} + files);
    ASSERT_EQ(result.status, 0) << result.err;
    // A JSON line per file, then the totals.
    QJsonArray stamped;
    // Only objects with an "input" key are counted as file lines, which leaves out the totals
    // line.
    for (const QByteArray& line : QByteArray::fromStdString(result.out).trimmed().split('\n'))
        if (const QJsonObject object = QJsonDocument::fromJson(line).object(); object.contains("input"))
            stamped.append(object);
    ASSERT_EQ(stamped.size(), 2);
    for (const auto& file : stamped) {
        // In JSON, each file carries the note in its own notes array, as the only entry.
        const QJsonArray notes = file.toObject()["notes"].toArray();
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].toString().startsWith("10-bit AVIF photos are written with 12 bits"));
    }
}

} // namespace
