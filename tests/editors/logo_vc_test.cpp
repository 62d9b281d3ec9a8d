/*
 * Exercises the logo chooser, which offers built-in logos in a fixed grid and custom logos
 * imported from a library picker through a crop step. Custom logos are stored as numbered files
 * listed under a store key, with the add tile as entry 0. The fixture's import helper walks the
 * whole path (add tile, picker, crop, then done or back) and advances the manual clock so the
 * screen settles. Tests cover crop geometry and the pixels kept, photo-library permission before
 * the picker opens, and how the choice follows a deletion. They also check that an import saves at
 * once while built-in choices and deletions wait for save.
 */
#include "editors/logo_vc.h"

#include "editors/crop_view.h"
#include "editors/editor_test_support.h"
#include "editors/logo_crop_vc.h"
#include "editors/logo_grid_model.h"
#include "editors/logo_preview.h"
#include "platform/app_paths.h"
#include "stamp/custom_logo_store.h"
#include "stamp/stamp_composer.h"
#include "support/app_fixture.h"
#include "ui/alert_overlay.h"
#include "ui/media_picker.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"

#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace qm {
namespace {

namespace fs = std::filesystem;

class LogoTest : public testing::Test {
protected:
    void SetUp() override {
        app.window->push("HomeVC", {}, false);
        // picture() writes its images into this folder, so it must exist before any test saves
        // one.
        fs::create_directories(app.home.library());
    }
    LogoVC* open() { return app.open<LogoVC>("LogoVC"); }
    SettingsStore& store() { return app.home.store(); }

    /// A picture of one colour in the library.
    QString picture(const char* name, QColor color, QSize size = {300, 200}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = QString::fromStdString((app.home.library() / name).string());
        EXPECT_TRUE(image.save(path));
        return path;
    }

    /// The add tile, the picker picking `file`, then the crop step: "Done" (square unless `free`, which
    /// then drags the lower right corner to the picture's corner) or back.
    void import(LogoVC* screen, const QString& file, bool done = true, bool free = false) {
        // Entry 0 of the custom grid is the add tile, so choosing it opens the picker.
        screen->chooseCustom(0);
        auto* picker = qobject_cast<MediaPicker*>(app.window->stack().top());
        ASSERT_NE(picker, nullptr) << "the library picker opens";
        picker->toggle(file);
        picker->add();
        // Runs the queued push that replaces the picker with the crop step.
        app.advance(0);
        auto* crop = qobject_cast<LogoCropVC*>(app.window->stack().top());
        ASSERT_NE(crop, nullptr) << "the crop step follows";
        if (free) {
            QTest::mouseClick(crop->freeButton(), Qt::LeftButton);
            CropView* view = crop->cropView();
            // The crop rectangle's lower-right corner in view coordinates. The drag target maps a
            // point far past any picture, so the corner ends at the picture's own corner.
            const QPoint corner = view->toView(view->cropRect().bottomRight()).toPoint();
            const QPoint end = view->toView(QPointF(10000, 10000)).toPoint();
            QTest::mousePress(view, Qt::LeftButton, {}, corner);
            QTest::mouseMove(view, end);
            QTest::mouseRelease(view, Qt::LeftButton, {}, end);
        }
        if (done)
            QTest::mouseClick(crop->doneButton(), Qt::LeftButton);
        else
            app.window->stack().goBack();
        app.advance(0);
        // After done or back, the clock runs a further 500 ms before the next step, as other tests
        // do after leaving a pushed screen.
        app.advance(500);
    }

    std::vector<std::string> names() {
        // An absent key yields an empty list rather than failing.
        return store()
            .getStringList(std::string(CustomLogoStore::kPrefix))
            .value_or(std::vector<std::string>{});
    }
    static bool fileExists(std::size_t index) { return fs::exists(CustomLogoStore::filePath(index)); }
    /// The colour at the centre of stored logo file `index`.
    static QColor fileColour(std::size_t index) {
        const QImage image(QString::fromStdString(CustomLogoStore::filePath(index).string()));
        // An unreadable or missing file gives an invalid QColor, so comparisons fail instead of
        // crashing.
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }
    static QColor centre(const QImage& image) {
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    test::AppFixture app;
};

TEST_F(LogoTest, FirstUseStoresTheAddTileAlone) {
    ASSERT_FALSE(fileExists(0));
    LogoVC* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->customModel()->rowCount(), 1);
    // A fresh store lists just the add tile's entry and writes its file 0, and no file 1.
    EXPECT_EQ(names(), std::vector<std::string>{"FavoritesContactStandardImage0"});
    EXPECT_TRUE(fileExists(0));
    EXPECT_FALSE(fileExists(1));
    EXPECT_EQ(screen->builtInModel()->rowCount(), 28);
    EXPECT_EQ(screen->builtInModel()->checkedRow(), 0) << "built-in logo 0 is chosen on a fresh store";
}

TEST_F(LogoTest, TwoImportsGiveEntriesOneAndTwoAndTheLastIsChosenAndSavedAtOnce) {
    const QString red = picture("red.png", Qt::red);
    const QString blue = picture("blue.png", Qt::blue);
    LogoVC* screen = open();
    import(screen, red);
    import(screen, blue);
    EXPECT_EQ(app.window->stack().topIdentifier(), "LogoVC") << "an import saves but stays";
    EXPECT_EQ(screen->customLogos().size(), 3u);
    EXPECT_TRUE(store().getBool("getCollviewBool"));
    EXPECT_TRUE(store().getBool("setImageColor"));
    // Entries 1 and 2 are the red and blue imports; the last import (2) is chosen and stored at
    // once.
    EXPECT_EQ(store().getInt("getSelectedImageIndex"), 2);
    EXPECT_DOUBLE_EQ(store().getDouble("getTopLogoWidthRatio"), 1.0) << "a square crop";
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(fileColour(1), QColor(Qt::red));
    EXPECT_EQ(fileColour(2), QColor(Qt::blue));
    EXPECT_EQ(centre(screen->preview()->image()), QColor(Qt::blue)) << "custom logos are never tinted";
    EXPECT_EQ(screen->customModel()->checkedRow(), 2);
    EXPECT_EQ(screen->builtInModel()->checkedRow(), -1);
}

TEST_F(LogoTest, AFreeCropStoresItsOwnWidthRatio) {
    LogoVC* screen = open();
    import(screen, picture("wide.png", Qt::green, {300, 100}), true, true);
    // Worked: the 300×100 picture starts with a centred 100×100 square at x=100. Dragging its
    // corner to (300,100) gives 200×100, so the ratio is 2.0.
    EXPECT_DOUBLE_EQ(store().getDouble("getTopLogoWidthRatio"), 2.0);
    const QImage stored(QString::fromStdString(CustomLogoStore::filePath(1).string()));
    EXPECT_EQ(stored.size(), QSize(200, 100))
        << "the square's left edge stayed, its corner went to the picture's";
}

TEST_F(LogoTest, ALargePictureIsKeptAtTheLogoSizeLimit) {
    LogoVC* screen = open();
    import(screen, picture("large.png", Qt::green, {3000, 3000}));
    const QImage stored(QString::fromStdString(CustomLogoStore::filePath(1).string()));
    // A 3000×3000 square crop is stored scaled down to maximumLogoSide on each side.
    EXPECT_EQ(stored.size(), QSize(LogoVC::maximumLogoSide, LogoVC::maximumLogoSide));
}

TEST_F(LogoTest, TheCropRectangleDecidesWhatIsKept) {
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    const QString path = QString::fromStdString((app.home.library() / "halves.png").string());
    ASSERT_TRUE(halves.save(path));
    LogoVC* screen = open();
    screen->chooseCustom(0);
    auto* picker = qobject_cast<MediaPicker*>(app.window->stack().top());
    ASSERT_NE(picker, nullptr);
    picker->toggle(path);
    picker->add();
    app.advance(0);
    auto* crop = qobject_cast<LogoCropVC*>(app.window->stack().top());
    ASSERT_NE(crop, nullptr);
    CropView* view = crop->cropView();
    // In a 200×100 picture the starting square is 100 wide and centred, so it spans x 50 to 150:
    // half red, half blue.
    EXPECT_EQ(view->cropRect(), QRectF(50, 0, 100, 100)) << "square and centred to start";
    // Drag the rectangle to the right edge: only blue is left inside.
    const QPoint from = view->toView({100, 50}).toPoint();
    const QPoint to = view->toView({200, 50}).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    // Dragging from x 100 to 200 moves the rectangle 100 image units right, to the blue half only.
    EXPECT_EQ(view->cropRect(), QRectF(100, 0, 100, 100));
    QTest::mouseClick(crop->doneButton(), Qt::LeftButton);
    app.advance(0);
    EXPECT_EQ(fileColour(1), QColor(Qt::blue));
}

TEST_F(LogoTest, CancellingTheCropOrThePickerAddsNothing) {
    LogoVC* screen = open();
    import(screen, picture("red.png", Qt::red), false);
    EXPECT_EQ(screen->customLogos().size(), 1u);
    EXPECT_FALSE(store().getBool("getCollviewBool"));
    EXPECT_EQ(names().size(), 1u);
    // Opening the picker and backing out of it must add nothing either.
    screen->chooseCustom(0);
    app.window->stack().goBack();
    app.advance(500);
    EXPECT_EQ(app.window->stack().topIdentifier(), "LogoVC");
    EXPECT_EQ(screen->customLogos().size(), 1u);
}

TEST_F(LogoTest, APickedFileThatIsNoPictureIsRefused) {
    const fs::path clip = app.home.library() / "clip.mp4";
    { std::ofstream(clip) << "not a picture"; }
    LogoVC* screen = open();
    // picked() is called directly with a file that only claims a video name, skipping the picker.
    screen->picked({QString::fromStdString(clip.string())});
    app.advance(0);
    EXPECT_EQ(app.window->messageBar().currentText(), "Please select proper image format");
    EXPECT_EQ(app.window->stack().topIdentifier(), "LogoVC");
}

TEST_F(LogoTest, LibraryAccessDecidesWhetherThePickerOpens) {
    struct Row {
        PhotoAuthorization state;
        std::optional<PhotoAuthorization> answer; ///< the user's answer when asked
        bool asked;
        bool alert;
        bool picker;
    };
    using PA = PhotoAuthorization;
    LogoVC* screen = open();
    for (const Row& row :
         {Row{PA::Denied, {}, false, true, false}, Row{PA::Restricted, {}, false, true, false},
          Row{PA::Limited, {}, false, false, false}, Row{PA::Authorized, {}, false, false, true},
          Row{PA::NotDetermined, PA::Authorized, true, false, true},
          Row{PA::NotDetermined, PA::Denied, true, true, false},
          Row{PA::NotDetermined, PA::Limited, true, false, false},
          Row{PA::NotDetermined, std::nullopt, true, false, false}}) {
        // Labels each row with a two-digit number of state and answer, so a failure shows which
        // row it came from.
        SCOPED_TRACE(static_cast<int>(row.state) * 10 + static_cast<int>(row.answer.value_or(row.state)));
        app.permissions.photoState = row.state;
        app.permissions.photoAnswer = row.answer;
        // Reset so each row counts only its own permission request.
        app.permissions.photoRequests = 0;
        screen->chooseCustom(0);
        EXPECT_EQ(app.permissions.photoRequests, row.asked ? 1 : 0) << "asked only while not determined";
        EXPECT_EQ(app.window->stack().topIdentifier(), row.picker ? "LogoPicker" : "LogoVC");
        EXPECT_EQ(app.window->alerts().isShowing(), row.alert);
        if (row.alert) {
            EXPECT_EQ(app.window->alerts().current().title, "Photo Library Unavailable");
            EXPECT_EQ(app.window->alerts().current().message, "Photo Library access is denied");
            EXPECT_EQ(app.window->alerts().current().buttons.at(0).title, "Settings");
            EXPECT_EQ(app.window->alerts().current().buttons.at(1).title, "Cancel");
            // Button 1 is Cancel; pressing it closes the alert before the next row.
            app.window->alerts().press(1);
        }
        if (row.picker) {
            // Closes the opened picker so the next row starts from the logo screen.
            app.window->stack().goBack();
            app.advance(500);
        }
    }
}

TEST_F(LogoTest, ASmallRegionOfALargePictureKeepsAllOfItsPixels) {
    // One-pixel stripes: any scaling on the way greys them out.
    QImage stripes(4096, 2048, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(stripes.scanLine(y));
        for (int x = 0; x < stripes.width(); ++x)
            line[x] = x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    const QString path = QString::fromStdString((app.home.library() / "stripes.png").string());
    ASSERT_TRUE(stripes.save(path));
    LogoVC* screen = open();
    screen->chooseCustom(0);
    auto* picker = qobject_cast<MediaPicker*>(app.window->stack().top());
    ASSERT_NE(picker, nullptr);
    picker->toggle(path);
    picker->add();
    app.advance(0);
    auto* crop = qobject_cast<LogoCropVC*>(app.window->stack().top());
    ASSERT_NE(crop, nullptr);
    // The crop step shows the picture at 2048 × 1024; a 300-point square there is 600 pixels of the photo.
    crop->cropView()->setCropRect(QRectF(100, 100, 300, 300));
    QTest::mouseClick(crop->doneButton(), Qt::LeftButton);
    app.advance(0);
    const QImage stored(QString::fromStdString(CustomLogoStore::filePath(1).string()));
    ASSERT_EQ(stored.size(), QSize(600, 600)) << "cut from the full picture, not its displayed copy";
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(qGray(stored.pixel(x, 300)), x % 2 ? 0 : 255) << x;
}

/// Three imported logos, entry `chosen` chosen, then entry `deleted` deleted.
struct DeleteCase {
    const char* name;
    // Positive values are custom entries; zero or negative values choose built-in logo -chosen, so
    // -5 means built-in 5.
    int chosen;
    int deleted;
    bool customAfter;
    int indexAfter;
    // Unused when customAfter is false; those cases compare against the tinted built-in image
    // instead.
    QColor previewAfter; ///< the preview's centre for a custom logo (a built-in one shows tinted)

    friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }
};

class LogoDeleteTest : public LogoTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(LogoDeleteTest, TheChoiceFollowsAndTheFilesAreRenumberedOnSave) {
    const DeleteCase& c = GetParam();
    // A green logo colour makes the tinted built-in preview comparable with
    // StampComposer::tintLogo.
    store().storeColor({0, 1, 0, 1}, "setlogoColor");
    LogoVC* screen = open();
    import(screen, picture("red.png", Qt::red));
    import(screen, picture("blue.png", Qt::blue));
    import(screen, picture("yellow.png", Qt::yellow));
    if (c.chosen > 0)
        screen->chooseCustom(c.chosen);
    else
        screen->chooseBuiltIn(-c.chosen);
    // A long press on an imported entry asks for confirmation; button 0 confirms.
    test::longPress(app, screen->customGrid(), c.deleted);
    ASSERT_TRUE(app.window->alerts().isShowing());
    EXPECT_EQ(app.window->alerts().current().title, "Are you sure want to delete this image?");
    app.window->alerts().press(0);

    EXPECT_EQ(screen->customChosen(), c.customAfter);
    EXPECT_EQ(screen->chosenIndex(), c.indexAfter);
    if (c.customAfter)
        EXPECT_EQ(centre(screen->preview()->image()), c.previewAfter);
    else
        EXPECT_EQ(
            screen->preview()->image(),
            StampComposer::tintLogo({0, 1, 0, 1}, LogoVC::builtInLogo(static_cast<std::size_t>(c.indexAfter),
                                                                      LogoVC::previewPixels)));
    // The list still has the add tile plus three imports until save runs.
    EXPECT_EQ(names().size(), 4u) << "a deletion reaches the store only on save";

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(store().getBool("getCollviewBool"), c.customAfter);
    EXPECT_EQ(store().getInt("getSelectedImageIndex"), c.indexAfter);
    std::vector<QColor> left = {Qt::red, Qt::blue, Qt::yellow};
    // Entries are 1-based, so entry `deleted` is colour deleted-1. Worked: deleting 2 leaves red
    // and yellow as files 1 and 2.
    left.erase(left.begin() + (c.deleted - 1));
    EXPECT_EQ(fileColour(1), left[0]);
    EXPECT_EQ(fileColour(2), left[1]);
    EXPECT_TRUE(fileExists(3)) << "the store leaves the old last file on disk, unlisted";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogoDeleteTest,
    testing::Values(DeleteCase{"AnEarlierEntryKeepsTheChosenPicture", 3, 1, true, 2, Qt::yellow},
                    DeleteCase{"TheChosenEntryChoosesTheOneBefore", 2, 2, true, 1, Qt::red},
                    DeleteCase{"TheChosenFirstEntryFallsBackToTheFirstBuiltInLogo", 1, 1, false, 0,
                               Qt::green},
                    DeleteCase{"ALaterEntryLeavesTheChoice", 1, 3, true, 1, Qt::red},
                    DeleteCase{"ABuiltInChoiceIsUntouched", -5, 2, false, 5, QColor()}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(LogoTest, TheAddTileIsNeverOfferedForDeletion) {
    LogoVC* screen = open();
    // Holding the add tile must neither open the delete alert nor count as a tap that opens the
    // picker.
    test::longPress(app, screen->customGrid(), 0);
    EXPECT_FALSE(app.window->alerts().isShowing());
    EXPECT_EQ(app.window->stack().topIdentifier(), "LogoVC") << "the press is not a tap on the tile";
}

TEST_F(LogoTest, ChoosingABuiltInLogoSavesItsIndexAndShapeAndTintsIt) {
    store().storeColor({1, 0, 0, 1}, "setlogoColor");
    LogoVC* screen = open();
    // Tapping built-in 12 changes only the preview until back saves.
    test::tapRow(screen->builtInGrid(), 12);
    const QImage shown = screen->preview()->image();
    ASSERT_FALSE(shown.isNull());
    // Looks for any opaque pixel exactly in the stored red logo colour, which only tinting would
    // produce.
    bool red = false;
    for (int y = 0; y < shown.height() && !red; ++y)
        for (int x = 0; x < shown.width() && !red; ++x)
            red = shown.pixelColor(x, y).alpha() == 255 &&
                  shown.pixelColor(x, y).rgb() == QColor(Qt::red).rgb();
    EXPECT_TRUE(red) << "built-in logos show in the logo colour";
    EXPECT_EQ(store().getInt("getSelectedImageIndex"), 0) << "nothing is written before save";
    app.window->stack().goBack();
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC") << "back saves";
    EXPECT_FALSE(store().getBool("getCollviewBool"));
    EXPECT_FALSE(store().getBool("setImageColor"));
    EXPECT_EQ(store().getInt("getSelectedImageIndex"), 12);
    const QImage samsung = LogoVC::builtInLogo(12, LogoVC::previewPixels);
    // The stored width ratio is the built-in logo's own width divided by its height at preview
    // size.
    EXPECT_DOUBLE_EQ(store().getDouble("getTopLogoWidthRatio"),
                     static_cast<double>(samsung.width()) / samsung.height());
}

TEST_F(LogoTest, SavingWithoutAPictureIsRefused) {
    store().setBool("getCollviewBool", true);
    // A custom choice whose file does not exist leaves the preview empty.
    store().setInt("getSelectedImageIndex", 4);
    LogoVC* screen = open();
    EXPECT_TRUE(screen->preview()->image().isNull());
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->messageBar().currentText(), "Please select a image");
    EXPECT_EQ(app.window->stack().topIdentifier(), "LogoVC");
    EXPECT_EQ(store().getInt("getSelectedImageIndex"), 4);
}

TEST_F(LogoTest, AnUnreadableLogoFileIsLeftOutOfTheList) {
    LogoVC* screen = open();
    import(screen, picture("red.png", Qt::red));
    import(screen, picture("blue.png", Qt::blue));
    app.window->stack().goBack();
    { std::ofstream(CustomLogoStore::filePath(1), std::ios::trunc) << "broken"; }
    screen = open();
    ASSERT_EQ(screen->customLogos().size(), 2u);
    // The broken entry is dropped, so index 1 of the loaded list is the blue logo from file 2.
    EXPECT_EQ(centre(screen->customLogos()[1]), QColor(Qt::blue));
}

} // namespace
} // namespace qm
