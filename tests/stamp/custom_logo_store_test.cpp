/*
 * Exercises CustomLogoStore against a temporary home folder from test::TempHome, where logos are
 * written as PNG files in the documents folder and their file names are kept as a string list in
 * the settings store. Append numbers new files after the entries already listed. Rewrite restarts
 * the numbering at zero. Load reads the listed files in list order and skips any that cannot be
 * read. ensureAddTile puts the add tile at entry zero only when the list is absent or empty and
 * can be read, and failures are checked through captured console lines and the list left behind.
 */
#include "core/settings_store.h"
#include "platform/app_paths.h"
#include "stamp/custom_logo_store.h"
#include "support/console_capture.h"
#include "support/settings_faults.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QImageReader>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

// The prefix serves twice: as the settings key of the name list and as the start of each file
// name, so entry 0 is stored as kKey followed by "0".
const std::string kKey(CustomLogoStore::kPrefix);

// Every pixel gets the same colour, so any sampled pixel, such as (0, 0) or (3, 3), tells which
// image was read back.
QImage solid(QRgb colour, int width = 8, int height = 6) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Widths grow from 4 per image, so three colours give images 4, 5 and 6 pixels wide, all 6 high.
std::vector<QImage> solids(std::initializer_list<QRgb> colours) {
    std::vector<QImage> images;
    int width = 4;
    for (QRgb colour : colours)
        images.push_back(solid(colour, width++));
    return images;
}

// Reads pixel (0, 0) only, which is enough because solid fills the whole image with one colour.
std::vector<QRgb> colours(const std::vector<QImage>& images) {
    std::vector<QRgb> out;
    for (const QImage& image : images)
        out.push_back(image.pixel(0, 0));
    return out;
}

// Opens the file at the index directly rather than through the list, so it can also check files
// the list no longer names; a file whose format is not PNG is reported with its index.
QRgb fileColour(std::size_t index) {
    QImageReader reader(QString::fromStdString(CustomLogoStore::filePath(index).string()));
    EXPECT_EQ(reader.format(), "png") << index;
    return reader.read().pixel(0, 0);
}

// Builds the expected list; for example {0, 1} gives kKey + "0" and kKey + "1".
std::vector<std::string> names(std::initializer_list<int> indices) {
    std::vector<std::string> out;
    for (int i : indices)
        out.push_back(kKey + std::to_string(i));
    return out;
}

TEST(CustomLogoStore, EmptyStoreThenTheFirstEntry) {
    test::TempHome home;
    // With no list stored, load returns nothing rather than failing.
    EXPECT_TRUE(CustomLogoStore::loadCustomLogos(home.store()).empty());
    CustomLogoStore::appendCustomLogos(home.store(), {solid(0xFF00FF00)});
    EXPECT_EQ(CustomLogoStore::filePath(0), home.path() / "Documents" / (kKey + "0"));
    EXPECT_TRUE(fs::is_regular_file(CustomLogoStore::filePath(0)));
    EXPECT_EQ(home.store().getStringList(kKey), names({0}));
    const auto loaded = CustomLogoStore::loadCustomLogos(home.store());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].size(), QSize(8, 6));
    EXPECT_EQ(loaded[0].pixel(3, 3), 0xFF00FF00);
}

TEST(CustomLogoStore, AppendContinuesAfterTheListedEntries) {
    test::TempHome home;
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000001, 0xFF000002, 0xFF000003}));
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000004, 0xFF000005}));
    // The second append starts at 3 because three names were already listed, so no earlier file is
    // overwritten.
    EXPECT_EQ(home.store().getStringList(kKey), names({0, 1, 2, 3, 4}));
    EXPECT_EQ(fileColour(3), 0xFF000004u);
    EXPECT_EQ(fileColour(4), 0xFF000005u);
    EXPECT_EQ(colours(CustomLogoStore::loadCustomLogos(home.store())),
              (std::vector<QRgb>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005}));
    // Nothing but the five logos is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(AppPaths::documentsDir()), fs::directory_iterator()), 5);
}

TEST(CustomLogoStore, RewriteOverwritesTheFirstFilesAndLeavesOlderOnes) {
    test::TempHome home;
    CustomLogoStore::appendCustomLogos(home.store(),
                                       solids({0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005}));
    // Rewriting three images over five keeps only names 0 to 2 in the list; files 3 and 4 stay on
    // disk but are no longer loaded.
    CustomLogoStore::rewriteCustomLogos(home.store(), solids({0xFF0000A0, 0xFF0000A1, 0xFF0000A2}));
    EXPECT_EQ(home.store().getStringList(kKey), names({0, 1, 2}));
    EXPECT_EQ(fileColour(0), 0xFF0000A0u);
    EXPECT_EQ(fileColour(2), 0xFF0000A2u);
    EXPECT_EQ(fileColour(3), 0xFF000004u);
    EXPECT_EQ(fileColour(4), 0xFF000005u);
    EXPECT_EQ(colours(CustomLogoStore::loadCustomLogos(home.store())),
              (std::vector<QRgb>{0xFF0000A0, 0xFF0000A1, 0xFF0000A2}));
}

TEST(CustomLogoStore, RewriteWithNothingRemovesTheList) {
    test::TempHome home;
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000001, 0xFF000002}));
    CustomLogoStore::rewriteCustomLogos(home.store(), {});
    // An empty rewrite removes the list, so it reads back as false rather than as an empty list.
    EXPECT_FALSE(home.store().getStringList(kKey));
    EXPECT_TRUE(CustomLogoStore::loadCustomLogos(home.store()).empty());
    // Removing the list does not delete the files it named.
    EXPECT_TRUE(fs::exists(CustomLogoStore::filePath(1)));
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000009}));
    // Numbering follows the list, not the folder, so with the list gone the next append writes
    // entry 0 again over the old file.
    EXPECT_EQ(fileColour(0), 0xFF000009u);
}

TEST(CustomLogoStore, UnreadableFilesAreSkippedAndLaterEntriesMoveUp) {
    test::TempHome home;
    CustomLogoStore::appendCustomLogos(home.store(),
                                       solids({0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}));
    // File 1 goes missing and file 2 holds text no image reader accepts; both are skipped, and the
    // remaining logos close the gap in load order.
    fs::remove(CustomLogoStore::filePath(1));
    std::ofstream(CustomLogoStore::filePath(2), std::ios::trunc) << "not a picture";
    EXPECT_EQ(colours(CustomLogoStore::loadCustomLogos(home.store())),
              (std::vector<QRgb>{0xFF000001, 0xFF000004}));
}

TEST(CustomLogoStore, AWriteFailureIsPrintedListedAndTheNextImageStillWritten) {
    test::TempHome home;
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000001}));
    // A folder where file 1 should go makes its rename fail.
    fs::create_directories(CustomLogoStore::filePath(1));
    // Only the second append is captured, and it must print exactly one line, naming the path of
    // entry 1.
    test::ConsoleCapture console;
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000002, 0xFF000003}));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find(CustomLogoStore::filePath(1).string()), std::string::npos)
        << console.lines()[0];
    // The failed entry is still listed, and the image after it is still written as entry 2.
    EXPECT_EQ(home.store().getStringList(kKey), names({0, 1, 2}));
    EXPECT_EQ(fileColour(2), 0xFF000003u);
    // Loading skips the listed entry whose path is a folder, leaving two colours.
    EXPECT_EQ(colours(CustomLogoStore::loadCustomLogos(home.store())),
              (std::vector<QRgb>{0xFF000001, 0xFF000003}));
}

TEST(CustomLogoStore, UnwritableDocumentsFolderLosesNothingListed) {
    test::TempHome home;
    // The documents folder's place is taken by a file: nothing can be written there.
    std::ofstream(home.path() / "Documents") << "x";
    test::ConsoleCapture console;
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000001, 0xFF000002}));
    // One printed line for each image that could not be written.
    EXPECT_EQ(console.lines().size(), 2u);
    // Both names are listed although neither file exists, and load then returns nothing.
    EXPECT_EQ(home.store().getStringList(kKey), names({0, 1}));
    EXPECT_TRUE(CustomLogoStore::loadCustomLogos(home.store()).empty());
}

TEST(CustomLogoStore, AddTileIsEnsuredOnceAtEntryZero) {
    test::TempHome home;
    // The tile artwork is drawn in memory, without touching any store.
    const QImage tile = CustomLogoStore::addTileImage();
    ASSERT_EQ(tile.size(), QSize(CustomLogoStore::kAddTileSize, CustomLogoStore::kAddTileSize));
    // The artwork is drawn: the centre of the plus is opaque, the corners are clear.
    const int middle = CustomLogoStore::kAddTileSize / 2;
    EXPECT_EQ(qAlpha(tile.pixel(middle, middle)), 255);
    EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0);

    CustomLogoStore::ensureAddTile(home.store());
    // The second call finds the tile already listed and adds nothing.
    CustomLogoStore::ensureAddTile(home.store());
    EXPECT_EQ(home.store().getStringList(kKey), names({0}));
    const auto loaded = CustomLogoStore::loadCustomLogos(home.store());
    ASSERT_EQ(loaded.size(), 1u);
    // Both sides are converted to one format because an image read back from a file need not keep
    // the format it was drawn in.
    EXPECT_EQ(loaded[0].convertToFormat(QImage::Format_ARGB32), tile.convertToFormat(QImage::Format_ARGB32));

    // Real logos after the tile are kept as they are.
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF000001}));
    // With a logo after the tile the list is not empty, so it is left as it is.
    CustomLogoStore::ensureAddTile(home.store());
    EXPECT_EQ(home.store().getStringList(kKey), names({0, 1}));
}

TEST(CustomLogoStore, AnEmptyNameListGetsTheAddTile) {
    test::TempHome home;
    // An empty list stored explicitly is treated like no list and gets the tile.
    ASSERT_TRUE(home.store().setStringList(kKey, {}));
    CustomLogoStore::ensureAddTile(home.store());
    EXPECT_EQ(home.store().getStringList(kKey), names({0}));
    EXPECT_EQ(CustomLogoStore::loadCustomLogos(home.store()).size(), 1u);
}

TEST(CustomLogoStore, AListThatCannotBeReadIsLeftAlone) {
    test::TempHome home;
    CustomLogoStore::appendCustomLogos(home.store(), solids({0xFF0000FF, 0xFF00FF00}));
    // Corrupting the settings database makes the list unreadable; ensureAddTile must then write
    // nothing, neither over file 0 nor a new file 2, and the capture keeps its messages out of the
    // test output.
    test::damageSettingsPages(home.path() / "settings.sqlite3");
    test::ConsoleCapture quiet;
    CustomLogoStore::ensureAddTile(home.store());
    EXPECT_EQ(fileColour(0), 0xFF0000FFu) << "entry 0 was not overwritten";
    EXPECT_FALSE(fs::exists(CustomLogoStore::filePath(2)));
}

} // namespace
} // namespace qm
