/*
 * Drives whole stamping runs from the home screen through the app fixture's window, manual clock,
 * fake permissions and URL recorder. Each test feeds photos, clips or broken files to openFiles or
 * to the library picker. It lets finishRun play the run and its messages out, then checks the
 * message sequence, the album folder, the stored counters and which screen ends on top. Derived
 * fixtures cover the review prompt, which counts runs in the store. Other tests cover video
 * re-encoding, where stored codec settings and the input's colour metadata decide what comes out.
 */
#include "screens/home_vc.h"

#include "core/settings_store.h"
#include "screens/home_more_panel.h"
#include "screens/home_run_flow.h"
#include "screens/home_settings_panel.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/fake_permissions.h"
#include "support/heif_fixtures.h"
#include "support/photo_fixtures.h"
#include "support/video_test_clip.h"
#include "ui/alert_overlay.h"
#include "ui/bottom_tab_bar.h"
#include "ui/image_viewer.h"
#include "ui/media_picker.h"
#include "ui/progress_overlay.h"
#include "ui/video_player.h"

#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include <QLabel>
#include <QListWidget>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

class HomeRunTest : public testing::Test {
protected:
    void SetUp() override {
        app.setUpStamp();
        home = app.open<HomeVC>("HomeVC");
        ASSERT_NE(home, nullptr);
        messages.clear();
        // Every message the bar puts on screen is appended as it appears. Tests can therefore
        // check order and content, including messages that a newer one replaces.
        QObject::connect(&app.window->messageBar(), &MessageBar::shown,
                         [this](const QString& text) { messages.push_back(text.toStdString()); });
        inputs = app.home.path() / "inputs";
        fs::create_directories(inputs);
    }
    SettingsStore& store() { return app.home.store(); }

    fs::path photo(const std::string& name, int w, int h) {
        const fs::path path = inputs / name;
        // PNG names are saved through QImage, and any other name goes through the JPEG fixture
        // writer. Both sources are 2:3-free test images built from the given width and height.
        if (path.extension() == ".png")
            test::photoLikeImage(w, h, 3).save(QString::fromStdString(path.string()));
        else
            test::writeJpegFixture(path, test::photoLikeImage(w, h, 2), {});
        return path;
    }

    /// Runs the manual clock until the run is over and every message has shown (the workers take real
    /// time); `messages` records each message as it comes on screen.
    void finishRun() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            const QString shown = app.window->messageBar().currentText();
            // The loop ends only when the bar is empty and the run is over, so messages still
            // queued after the last item are played out too.
            if (shown.isEmpty() && !home->stampInProcess())
                break;
            // A message shows for its 1.5 s; then the next one in the queue.
            app.advance(shown.isEmpty() ? 10 : 1500);
        }
        ASSERT_FALSE(home->stampInProcess()) << "the run ended";
    }

    std::vector<fs::path> album() const {
        std::vector<fs::path> files;
        const fs::path folder = app.home.library() / "Quillmark";
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
        return files;
    }

    test::AppFixture app;
    HomeVC* home = nullptr;
    fs::path inputs;
    std::vector<std::string> messages;
};

TEST_F(HomeRunTest, AMixedRunStampsEveryItemReportsEachAndShowsThePhotos) {
    const fs::path a = photo("a.jpg", 640, 480);
    const fs::path b = photo("b.png", 300, 400);
    const fs::path clip = inputs / "c.mp4";
    ASSERT_TRUE(test::writeTestClip(clip, {}));
    const auto before = test::fileBytes(a);

    // The clip comes first in the list, yet the viewer afterwards holds only the two photos.
    home->openFiles({clip, a, b});
    EXPECT_TRUE(home->stampInProcess());
    finishRun();
    // Only the last message of a multi-item run uses a lower-case "added". The earlier ones say
    // "Added".
    EXPECT_EQ(messages, (std::vector<std::string>{"Stamp Added 1 out of 3", "Stamp Added 2 out of 3",
                                                  "Stamp added 3 out of 3"}));
    EXPECT_EQ(album().size(), 3u);
    EXPECT_EQ(test::fileBytes(a), before) << "originals are only read";
    EXPECT_EQ(store().getInt("setStampCount"), 3);
    // The stamp count rises by one per saved item (3), while the review counter rises once for the
    // whole run.
    EXPECT_EQ(store().getInt("setReviewCounter"), 1) << "the run is counted once";
    auto* viewer = qobject_cast<ImageViewer*>(app.window->stack().top());
    ASSERT_NE(viewer, nullptr) << "the stamped photos open in the viewer";
    EXPECT_EQ(viewer->count(), 2);
    EXPECT_FALSE(viewer->currentImage().isNull());
    viewer->goBack();
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
}

TEST_F(HomeRunTest, ASinglePhotoSaysSuccessfullyAndEntriesWaitWhileItRuns) {
    home->openFiles({photo("one.jpg", 800, 600)});
    ASSERT_TRUE(home->stampInProcess());
    // Entering the library while a run is in process is refused with the busy message, and no
    // picker opens.
    home->selectTab(HomeVC::Gallery);
    EXPECT_EQ(app.window->messageBar().currentText(), "Please wait stamping is in process");
    finishRun();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Stamp Added Successfully"), messages.end());
    EXPECT_EQ(album().size(), 1u);
}

TEST_F(HomeRunTest, AFailedItemIsReportedNotCountedAndTheRunEnds) {
    const fs::path broken = inputs / "broken.jpg";
    auto bytes = test::fileBytes(photo("whole.jpg", 320, 240));
    // Keeping a third of the JPEG's bytes leaves a file that cannot be decoded. The clip below
    // keeps a quarter of its bytes for the same reason.
    bytes.resize(bytes.size() / 3);
    test::writeBytes(broken, bytes);
    const fs::path badVideo = inputs / "bad.mp4";
    ASSERT_TRUE(test::writeTestClip(badVideo, {}));
    auto clipBytes = test::fileBytes(badVideo);
    clipBytes.resize(clipBytes.size() / 4);
    test::writeBytes(badVideo, clipBytes);

    home->openFiles({broken, badVideo});
    finishRun();
    ASSERT_EQ(messages.size(), 2u);
    // rfind with position 0 returns 0 only when the message starts with the prefix. This makes it
    // a starts-with check that allows any decoder error text after the colon.
    EXPECT_EQ(messages[0].rfind("broken.jpg could not be stamped: ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1].rfind("bad.mp4 could not be stamped: ", 0), 0u) << messages[1];
    EXPECT_TRUE(album().empty()) << "no screen-resolution snapshot stands in for a failed photo";
    EXPECT_EQ(store().getInt("setStampCount"), 0);
    EXPECT_FALSE(home->stampInProcess()) << "the run is over, entries are open again";
    // With nothing saved, no viewer or player is pushed, and the home screen stays on top.
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
}

TEST_F(HomeRunTest, TheProgressCountsWhatWasSavedNotWhatWasTried) {
    const fs::path a = photo("a.jpg", 320, 240);
    const fs::path b = inputs / "b.jpg";
    auto bytes = test::fileBytes(photo("whole.jpg", 320, 240));
    bytes.resize(bytes.size() / 3);
    test::writeBytes(b, bytes);
    const fs::path c = photo("c.jpg", 320, 240);

    home->openFiles({a, b, c});
    finishRun();
    // With a, a broken b and c, the messages run 1 of 3, b's failure, then 2 of 3. The count is of
    // saves, while the total stays at the number of items given.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Stamp Added 1 out of 3");
    EXPECT_EQ(messages[1].rfind("b.jpg could not be stamped: ", 0), 0u) << messages[1];
    EXPECT_EQ(messages[2], "Stamp Added 2 out of 3") << "two are in the album";
    EXPECT_EQ(album().size(), 2u);
}

TEST_F(HomeRunTest, ANewerProgressMessageTakesThePlaceOfTheOneShowing) {
    // The run moves faster than 1.5 s a photo: the bar shows where it is, not where it was.
    MessageBar& bar = app.window->messageBar();
    const auto progress = [](const char* text) {
        Message message{QString::fromUtf8(text)};
        message.progress = true;
        return message;
    };
    // The two progress messages come 200 ms apart, well inside the 1.5 s a message shows, so the
    // second takes the first one's place.
    bar.show(progress("Stamp Added 1 out of 7"));
    app.advance(200);
    bar.show(progress("Stamp Added 2 out of 7"));
    EXPECT_EQ(bar.currentText(), "Stamp Added 2 out of 7") << "replaced at once";
    // A non-progress message does not replace the progress on screen; it joins the queue behind
    // it.
    bar.show({QStringLiteral("c.jpg could not be stamped: truncated")});
    bar.show(progress("Stamp Added 3 out of 7"));
    // Queued behind the failure, message 4 replaces message 3, so the queue holds the failure and
    // one progress. Messages 3 and 4 are never shown.
    bar.show(progress("Stamp Added 4 out of 7"));
    EXPECT_EQ(bar.currentText(), "Stamp Added 2 out of 7") << "behind the failure, progress waits";
    EXPECT_EQ(bar.queuedCount(), 2u) << "the failure, then only the newest progress";
    app.advance(1500);
    EXPECT_EQ(bar.currentText(), "c.jpg could not be stamped: truncated");
    // While the failure shows, message 5 takes the queued progress slot and the count stays 1.
    bar.show(progress("Stamp Added 5 out of 7"));
    EXPECT_EQ(bar.queuedCount(), 1u);
    app.advance(1500);
    EXPECT_EQ(bar.currentText(), "Stamp Added 5 out of 7");
    app.advance(1500);
    EXPECT_TRUE(bar.currentText().isEmpty());
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Stamp Added 1 out of 7", "Stamp Added 2 out of 7",
                                        "c.jpg could not be stamped: truncated", "Stamp Added 5 out of 7"}));
}

TEST_F(HomeRunTest, FilesThatAreNeitherPhotoNorVideoAreSkippedAndTenIsTheLimit) {
    const fs::path text = inputs / "notes.txt";
    test::writeBytes(text, {'h', 'i'});
    // The text file plus 11 PNG copies make 12 inputs. The skip is reported at once, and the limit
    // message means only the first ten photos are stamped.
    std::vector<fs::path> files{text};
    const fs::path one = photo("p.png", 40, 30);
    for (int i = 0; i < 11; ++i) {
        const fs::path copy = inputs / ("p" + std::to_string(i) + ".png");
        fs::copy_file(one, copy);
        files.push_back(copy);
    }
    ASSERT_TRUE(home->runFlow()->startLibraryRun(files));
    EXPECT_EQ(app.window->messageBar().currentText(), "notes.txt is not a photo or a video");
    finishRun();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Maximum limit is 10"), messages.end());
    EXPECT_EQ(album().size(), 10u);
}

// One row of the access table: the fake's photo state, the alert title expected on the gallery
// entry, and whether the album folder exists afterwards.
struct AccessCase {
    const char* name;
    PhotoAuthorization state;
    const char* alertTitle; // empty: the picker opens
    bool album;             // the entry makes the album
};

class HomeAccessTest : public HomeRunTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(HomeAccessTest, TheLibraryEntryOpensThePickerOnlyWithFullAccess) {
    app.permissions.photoState = GetParam().state;
    home->selectTab(HomeVC::Gallery);
    if (std::string(GetParam().alertTitle).empty()) {
        EXPECT_NE(qobject_cast<MediaPicker*>(app.window->stack().top()), nullptr);
    } else {
        // In every refused case the alert offers Settings first and Cancel second.
        ASSERT_TRUE(app.window->alerts().isShowing());
        EXPECT_EQ(app.window->alerts().current().title, GetParam().alertTitle);
        EXPECT_EQ(app.window->alerts().current().buttons.at(0).title, "Settings");
        EXPECT_EQ(app.window->alerts().current().buttons.at(1).title, "Cancel");
    }
    EXPECT_EQ(fs::is_directory(app.home.library() / "Quillmark"), GetParam().album)
        << "the album is made at the entry unless access is refused";
}

INSTANTIATE_TEST_SUITE_P(
    States, HomeAccessTest,
    testing::Values(AccessCase{"Authorized", PhotoAuthorization::Authorized, "", true},
                    AccessCase{"Denied", PhotoAuthorization::Denied, "Photo Library Unavailable", false},
                    AccessCase{"Restricted", PhotoAuthorization::Restricted, "Photo Library Unavailable",
                               true},
                    AccessCase{"Limited", PhotoAuthorization::Limited,
                               "Photo Library Unavailable because of Select Photo Option", false}),
    [](const testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

TEST_F(HomeRunTest, TheLibraryEntryHighlightsGalleryAndCancellingReturnsToTheSettingsPanel) {
    // Whichever tab was selected before, leaving the picker returns to the settings tab and panel.
    // The gallery entry only highlights while the picker is open.
    for (const int from : {HomeVC::More, HomeVC::Setting}) {
        SCOPED_TRACE(from);
        home->selectTab(from);
        home->selectTab(HomeVC::Gallery);
        auto* picker = qobject_cast<MediaPicker*>(app.window->stack().top());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(home->selectedTab(), HomeVC::Gallery);
        EXPECT_EQ(home->tabBar()->currentIndex(), HomeVC::Gallery) << "the bar highlights the entry";
        picker->goBack();
        EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
        EXPECT_EQ(home->selectedTab(), HomeVC::Setting);
        EXPECT_EQ(home->tabBar()->currentIndex(), HomeVC::Setting);
        EXPECT_TRUE(home->settingsPanel()->isVisibleTo(home)) << "back on the settings panel";
        EXPECT_FALSE(home->morePanel()->isVisibleTo(home));
        EXPECT_FALSE(home->stampInProcess());
    }
}

TEST_F(HomeRunTest, ThePickerOverAnEmptyLibrarySaysWhatIsMissingAndWhatToDo) {
    // Creating the library folder with no pictures in it shows the empty state instead of a blank
    // grid.
    fs::create_directories(app.home.library());
    home->selectTab(HomeVC::Gallery);
    auto* picker = qobject_cast<MediaPicker*>(app.window->stack().top());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->grid()->count(), 0);
    EXPECT_TRUE(picker->emptyState()->isVisibleTo(picker)) << "not a blank page";
    EXPECT_FALSE(picker->grid()->isVisibleTo(picker));
    EXPECT_TRUE(picker->emptyState()->text().contains(QString::fromStdString(app.home.library().string())))
        << "names the folder pictures come from";
    picker->goBack();

    photo("one.png", 40, 30);
    // Once a single picture is in the library, the next entry shows the grid and hides the empty
    // state.
    fs::copy_file(inputs / "one.png", app.home.library() / "one.png");
    home->selectTab(HomeVC::Gallery);
    picker = qobject_cast<MediaPicker*>(app.window->stack().top());
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->emptyState()->isVisibleTo(picker));
    EXPECT_TRUE(picker->grid()->isVisibleTo(picker));
}

TEST_F(HomeRunTest, ANotYetDeterminedLibraryIsAskedAndTheAnswerDecides) {
    // In both rounds the fake starts undetermined. The answer it gives to the single request then
    // decides between the picker and the limited-access alert.
    app.permissions.photoState = PhotoAuthorization::NotDetermined;
    app.permissions.photoAnswer = PhotoAuthorization::Authorized;
    home->selectTab(HomeVC::Gallery);
    EXPECT_EQ(app.permissions.photoRequests, 1);
    EXPECT_NE(qobject_cast<MediaPicker*>(app.window->stack().top()), nullptr) << "granted: the picker opens";
    app.window->stack().goBack();
    app.permissions.photoState = PhotoAuthorization::NotDetermined;
    app.permissions.photoAnswer = PhotoAuthorization::Limited;
    home->selectTab(HomeVC::Gallery);
    ASSERT_TRUE(app.window->alerts().isShowing());
    EXPECT_EQ(app.window->alerts().current().title,
              "Photo Library Unavailable because of Select Photo Option");
}

TEST_F(HomeRunTest, ThePickerKeepsPickedOrderHoldsTenAndStartsTheRun) {
    const fs::path library = app.home.library();
    fs::create_directories(library);
    std::vector<QString> files;
    for (int i = 0; i < 11; ++i) {
        const fs::path path = library / ("shot" + std::to_string(i) + ".png");
        test::photoLikeImage(48, 32, i).save(QString::fromStdString(path.string()));
        files.push_back(QString::fromStdString(path.string()));
    }
    home->selectTab(HomeVC::Gallery);
    auto* picker = qobject_cast<MediaPicker*>(app.window->stack().top());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->grid()->count(), 11);
    // Toggling 3, 1, 3 leaves only file 1, since a second toggle removes an item. Toggling files 2
    // to 10 then adds nine more, for ten in all.
    picker->toggle(files[3]);
    picker->toggle(files[1]);
    picker->toggle(files[3]);
    EXPECT_EQ(picker->selection(), QStringList{files[1]}) << "a second tap deselects";
    for (int i = 2; i < 11; ++i)
        picker->toggle(files[static_cast<std::size_t>(i)]);
    EXPECT_EQ(picker->selection().size(), 10);
    // The eleventh toggle is refused with the limit message, and the selection stays at ten.
    picker->toggle(files[0]);
    EXPECT_EQ(picker->selection().size(), 10) << "an eleventh item is not taken";
    EXPECT_EQ(app.window->messageBar().currentText(), "Maximum limit is 10");
    // Adding pops the picker back to the home screen and starts the run straight away.
    picker->add();
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_TRUE(home->stampInProcess());
    finishRun();
    EXPECT_EQ(album().size(), 10u);
}

// Qt's image plugins do not read HEIC: the picker's thumbnail, the run and the viewer go through the
// stamper's own reader, upright.
TEST_F(HomeRunTest, HeicPhotosShowInThePickerTheRunAndTheViewer) {
    const fs::path library = app.home.library();
    fs::create_directories(library);
    const fs::path file = library / "phone.heic";
    test::HeifFixture fixture;
    // The fixture writes a 96x64 image with this orientation field. The viewer below expects
    // 64x96, meaning the stamped photo comes back turned upright.
    fixture.orientation = 6;
    test::writeHeifFixture(file, test::photoLikeImage(96, 64, 4), fixture);
    home->selectTab(HomeVC::Gallery);
    auto* picker = qobject_cast<MediaPicker*>(app.window->stack().top());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->grid()->count(), 1);
    QElapsedTimer timer;
    timer.start();
    // Thumbnails load on the global thread pool. The loop waits in real time, up to 20 s, letting
    // the pool finish and the results reach the picker through the event loop.
    while (picker->thumbnailAt(0).isNull() && timer.elapsed() < 20000) {
        QThreadPool::globalInstance()->waitForDone(50);
        QApplication::processEvents();
    }
    EXPECT_FALSE(picker->thumbnailAt(0).isNull());
    picker->toggle(QString::fromStdString(file.string()));
    picker->add();
    finishRun();
    ASSERT_EQ(album().size(), 1u);
    // The stamped output keeps the HEIC extension rather than being converted.
    EXPECT_EQ(album()[0].extension(), ".heic");
    auto* viewer = qobject_cast<ImageViewer*>(app.window->stack().top());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->currentImage().size(), QSize(64, 96));
}

} // namespace
} // namespace qm

namespace qm {
namespace {

class RatingTest : public HomeRunTest {
protected:
    void closeViewerAfterARun() {
        // Each call stamps a fresh file named by the run counter (r0.png, r1.png, ...). It plays
        // the run out and closes the viewer, which counts one run toward the prompt.
        home->openFiles({photo("r" + std::to_string(runs++) + ".png", 64, 48)});
        finishRun();
        auto* viewer = qobject_cast<ImageViewer*>(app.window->stack().top());
        ASSERT_NE(viewer, nullptr);
        viewer->goBack();
    }
    int runs = 0;
};

TEST_F(RatingTest, ThreeRunsPromptYesAsksForAReviewAndLaterStartsTheCountAgain) {
    store().setInt("setReviewCounter", 0);
    closeViewerAfterARun();
    closeViewerAfterARun();
    EXPECT_FALSE(app.window->alerts().isShowing());
    closeViewerAfterARun();
    ASSERT_TRUE(app.window->alerts().isShowing());
    // The third counted run from zero shows the prompt.
    EXPECT_EQ(app.window->alerts().current().title, "Enjoying Quillmark?");
    app.window->alerts().press(1); // Remind me later
    // Remind me later sets the counter back to 0, so three more runs are needed before the next
    // prompt.
    EXPECT_EQ(store().getInt("setReviewCounter"), 0);

    for (int i = 0; i < 3; ++i)
        closeViewerAfterARun();
    ASSERT_TRUE(app.window->alerts().isShowing());
    app.window->alerts().press(0); // Yes
    // Yes sets the counter to 4 and opens the review address once. Any further run then stays past
    // the prompt threshold.
    EXPECT_EQ(store().getInt("setReviewCounter"), 4);
    ASSERT_EQ(app.urls.opened.size(), 1u);
    EXPECT_EQ(app.urls.opened[0].toString(), "https://example.org/review");
    closeViewerAfterARun();
    EXPECT_FALSE(app.window->alerts().isShowing()) << "no prompt after Yes";
}

TEST_F(RatingTest, ClosingTheViewerOrThePlayerPromptsOnce) {
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video ? "player" : "viewer");
        // Starting at 2, one more run reaches 3, the count that prompts.
        store().setInt("setReviewCounter", 2);
        if (video) {
            const fs::path clip = inputs / "once.mp4";
            ASSERT_TRUE(test::writeTestClip(clip, {}));
            home->openFiles({clip});
            finishRun();
            auto* player = qobject_cast<VideoPlayer*>(app.window->stack().top());
            ASSERT_NE(player, nullptr);
            player->goBack();
        } else {
            closeViewerAfterARun();
        }
        // The home screen appears again once the viewer or player has slid away.
        QTest::qWait(NavigationStack::slideMilliseconds + 200);
        app.advance(1000);
        ASSERT_TRUE(app.window->alerts().isShowing());
        EXPECT_EQ(app.window->alerts().current().title, "Enjoying Quillmark?");
        app.window->alerts().press(0); // Yes
        // Closing the viewer and the home screen appearing again must not stack two prompts.
        EXPECT_FALSE(app.window->alerts().isShowing()) << "one prompt, not a second behind it";
        EXPECT_EQ(store().getInt("setReviewCounter"), 4);
        EXPECT_EQ(app.urls.opened.size(), 1u) << "the review page opens once";
        // The list is cleared so that the player pass counts its own opening from zero.
        app.urls.opened.clear();
    }
}

TEST_F(RatingTest, TheAppearanceTriggerNeedsAConnection) {
    // With the counter already at 3, the home screen appearing again is enough to trigger the
    // prompt, provided a connection is reported.
    store().setInt("setReviewCounter", 3);
    app.connected = false;
    app.window->push("LogoVC", {}, false);
    app.window->pop(false);
    EXPECT_FALSE(app.window->alerts().isShowing());
    app.connected = true;
    app.window->push("LogoVC", {}, false);
    app.window->pop(false);
    EXPECT_TRUE(app.window->alerts().isShowing());
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST_F(HomeRunTest, ASingleVideoIsPlayedAfterItIsStampedAndClosingThePlayerCountsTheRun) {
    const fs::path clip = inputs / "solo.mp4";
    ASSERT_TRUE(test::writeTestClip(clip, {}));
    store().setInt("setReviewCounter", 2);
    home->openFiles({clip});
    finishRun();
    // A single video reports success with a lower-case "successfully", unlike the single photo's
    // message.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Stamp added successfully"), messages.end());
    auto* player = qobject_cast<VideoPlayer*>(app.window->stack().top());
    ASSERT_NE(player, nullptr) << "the stamped video plays; on top: " << app.window->stack().topIdentifier();
    EXPECT_EQ(fs::path(player->file().toStdString()).parent_path(), app.home.library() / "Quillmark");
    QElapsedTimer timer;
    timer.start();
    // Decoding and presenting frames take real time. The loop pumps events for up to 10 s until
    // the player has a frame.
    while (player->currentFrame().isNull() && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(player->currentFrame().isNull()) << "frames of the stamped video reach the screen";
    player->goBack();
    // Closing the player counts the run, from 2 to 3, and so brings up the prompt.
    EXPECT_EQ(store().getInt("setReviewCounter"), 3);
    EXPECT_TRUE(app.window->alerts().isShowing()) << "the third counted run prompts for a rating";
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST_F(HomeRunTest, ClosingTheWindowDuringAVideoLeavesNothingInTheAlbum) {
    const fs::path clip = inputs / "long.mp4";
    test::TestClipSpec spec;
    spec.size = QSize(640, 480);
    // 600 frames at 30 fps make a 20 s clip, so encoding is still under way when the progress
    // overlay first shows text.
    spec.frames = 600;
    spec.frameRate = 30;
    ASSERT_TRUE(test::writeTestClip(clip, spec));
    home->openFiles({clip});
    QElapsedTimer timer;
    timer.start();
    // The manual clock is moved in 10 ms steps until the progress overlay has text, which shows
    // that the video work has started.
    while (app.window->progress().text().isEmpty() && timer.elapsed() < 20000)
        app.advance(10);
    ASSERT_TRUE(home->stampInProcess());
    // Destroying the window takes the home screen and its run with it. Any file then found in the
    // album is reported on its own.
    app.window.reset(); // the window closes: the home screen and its run go with it
    const fs::path album = app.home.library() / "Quillmark";
    if (fs::exists(album))
        for (const auto& entry : fs::directory_iterator(album))
            ADD_FAILURE() << "left in the album: " << entry.path().filename();
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// A phone's HDR clip (HEVC Main 10, HLG, with a Dolby Vision configuration) comes back as HEVC Main 10 that
// the app's own player shows, and the note about the dropped Dolby Vision metadata is shown.
TEST_F(HomeRunTest, ATenBitHdrHevcVideoIsPlayedAndItsNoteShown) {
    const fs::path clip = inputs / "hdr.mp4";
    test::TestClipSpec spec;
    spec.frames = 10;
    spec.videoCodec = "libx265";
    // A 10-bit clip with BT.2020 primaries and matrix and the HLG (ARIB STD-B67) transfer. The
    // extra configuration pair is written into the clip as well.
    spec.pixelFormat = AV_PIX_FMT_YUV420P10LE;
    spec.colorPrimaries = AVCOL_PRI_BT2020;
    spec.colorTransfer = AVCOL_TRC_ARIB_STD_B67;
    spec.colorSpace = AVCOL_SPC_BT2020_NCL;
    spec.dolbyVision = std::pair{8, 4};
    ASSERT_TRUE(test::writeTestClip(clip, spec));
    home->openFiles({clip});
    finishRun();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "the video's Dolby Vision (profile 8) dynamic metadata was dropped; it keeps its HLG "
                        "picture"),
              messages.end());
    auto* player = qobject_cast<VideoPlayer*>(app.window->stack().top());
    ASSERT_NE(player, nullptr) << "the stamped video plays; on top: " << app.window->stack().topIdentifier();
    const test::DecodedClip stamped = test::decodeClip(player->file().toStdString());
    // The stamped file stays HEVC in the Main 10 profile.
    EXPECT_EQ(stamped.videoCodec, AV_CODEC_ID_HEVC);
    EXPECT_EQ(stamped.videoProfile, FF_PROFILE_HEVC_MAIN_10);
    QElapsedTimer timer;
    timer.start();
    while (player->currentFrame().isNull() && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(player->currentFrame().isNull())
        << "frames of the stamped 10-bit HEVC video reach the screen";
    const QImage shown = player->currentFrame();
    // The shown frame is 320x240, with a bright marker near the top-left corner and a darker
    // pattern at the centre. This rules out a blank or wrongly converted frame.
    EXPECT_EQ(shown.size(), QSize(320, 240));
    EXPECT_GT(qGray(shown.pixel(6, 6)), 200) << "the clip's white corner marker";
    EXPECT_LT(qGray(shown.pixel(200, 120)), 200) << "the clip's grey pattern";
    player->goBack();
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// The stored encoding settings reach the app's runs as they reach the command line's.
TEST_F(HomeRunTest, TheStoredVideoCodecChoosesTheCodecOfTheAppsRun) {
    const fs::path clip = inputs / "phone.mp4";
    test::TestClipSpec spec;
    spec.frames = 6;
    spec.videoCodec = "libx265";
    ASSERT_TRUE(test::writeTestClip(clip, spec));
    // The stored codec (h264) and CRF (30) override the input's HEVC when the app re-encodes the
    // clip.
    store().setString("videoCodec", "h264");
    store().setInt("videoCRF", 30);
    home->openFiles({clip});
    finishRun();
    auto* player = qobject_cast<VideoPlayer*>(app.window->stack().top());
    ASSERT_NE(player, nullptr) << "on top: " << app.window->stack().topIdentifier();
    EXPECT_EQ(test::decodeClip(player->file().toStdString()).videoCodec, AV_CODEC_ID_H264);
    // x264 writes its settings into the stream.
    QFile stamped(player->file());
    ASSERT_TRUE(stamped.open(QIODevice::ReadOnly));
    // The H.264 encoder's option string in the output carries the CRF as "crf=30.0", so the raw
    // bytes show which value was used.
    EXPECT_TRUE(stamped.readAll().contains("crf=30.0")) << "the stored CRF";
    player->goBack();
}

} // namespace
} // namespace qm
