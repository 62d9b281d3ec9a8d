/*
 * Drives the home screen's camera entry through a fixture with a fake camera and settable
 * permission states. It checks which combinations open the camera, and which alert, message,
 * console line and highlighted tab follow, and whether the album folder is made. HomeCameraTest
 * opens home after setUpStamp. Its helpers open the camera after its delay, run the clock until a
 * stamping run ends while recording each message shown, and list the regular files in the library
 * and its album folder. The tests then take a photo or movie through review into the album, retake
 * or discard captures, report failed or empty captures, and use the camera from the keyboard.
 */
#include "screens/home_vc.h"

#include "core/settings_store.h"
#include "screens/home_settings_panel.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "ui/alert_overlay.h"
#include "ui/bottom_tab_bar.h"
#include "ui/camera_view.h"
#include "ui/image_viewer.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/video_player.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

class HomeCameraTest : public testing::Test {
protected:
    // setUpStamp runs before HomeVC opens. An ASSERT failing inside SetUp skips the test body, so
    // no test runs with a null home.
    void SetUp() override {
        app.setUpStamp();
        home = app.open<HomeVC>("HomeVC");
        ASSERT_NE(home, nullptr);
    }

    /// The camera entry, its 0.1 s wait and the camera screen it opens (null when none opened).
    CameraView* openCamera() {
        // Selecting the tab only schedules the opening; advancing cameraDelayMs lets it fire.
        // qobject_cast gives null when the top screen is anything other than a CameraView.
        home->selectTab(HomeVC::Camera);
        app.advance(HomeVC::cameraDelayMs);
        return qobject_cast<CameraView*>(app.window->stack().top());
    }

    /// Runs the clock until the run is over, recording every message shown.
    void finishRun() {
        // A real-time limit of 60 s bounds the loop while the fake clock is advanced. A message is
        // recorded only when it differs from the last one recorded. The clock steps 10 ms while
        // the bar is empty and 1500 ms while a message shows. The loop stops once the bar is empty
        // and no stamp run is in process.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            const QString shown = app.window->messageBar().currentText();
            if (!shown.isEmpty() && (messages.empty() || messages.back() != shown.toStdString()))
                messages.push_back(shown.toStdString());
            if (shown.isEmpty() && !home->stampInProcess())
                break;
            app.advance(shown.isEmpty() ? 10 : 1500);
        }
        // This fails only when the 60 s limit ended the loop while a run was still in process.
        ASSERT_FALSE(home->stampInProcess()) << "the run ended";
    }

    // Lists only the regular files directly inside the folder and skips names starting with '.'. A
    // missing folder gives an empty list. Subfolders are not entered, so captures() does not
    // include the album's files.
    std::vector<fs::path> files(const fs::path& folder) const {
        std::vector<fs::path> found;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    found.push_back(entry.path());
        return found;
    }
    std::vector<fs::path> album() const { return files(app.home.library() / "Quillmark"); }
    std::vector<fs::path> captures() const { return files(app.home.library()); }

    test::AppFixture app;
    HomeVC* home = nullptr;
    std::vector<std::string> messages;
};

struct EntryCase {
    const char* name;
    bool available;
    CaptureAuthorization camera;
    PhotoAuthorization library;
    bool opens;
    // The fields below use an empty string for "none", which the test compares against directly.
    const char* alert;   ///< title of the alert shown, or empty
    const char* message; ///< message shown, or empty
    const char* console; ///< a line written, or empty
    // Camera problems send the highlight to Setting, while library refusals leave it on More, the
    // entry selected just before.
    int tab;             ///< the highlighted entry afterwards, the entry chosen from "More"
    bool album;          ///< the album folder is there afterwards
};

class CameraEntryTest : public HomeCameraTest, public testing::WithParamInterface<EntryCase> {};

// More is selected before Camera so that a return to the previous entry can be told apart from
// staying on Camera.
TEST_P(CameraEntryTest, TheEntryOpensTheCameraOnlyWhenEverythingAllowsIt) {
    const EntryCase& row = GetParam();
    app.camera->available = row.available;
    app.permissions.cameraState = row.camera;
    app.permissions.photoState = row.library;
    test::ConsoleCapture console;
    home->selectTab(HomeVC::More);
    home->selectTab(HomeVC::Camera);
    // Right after selection the home screen is still on top, because opening waits cameraDelayMs.
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC") << "the camera waits 0.1 s";
    app.advance(HomeVC::cameraDelayMs);
    EXPECT_EQ(app.window->stack().topIdentifier() == "CameraView", row.opens);
    EXPECT_EQ(app.window->alerts().isShowing() ? app.window->alerts().current().title.toStdString() : "",
              row.alert);
    EXPECT_EQ(app.window->messageBar().currentText().toStdString(), row.message);
    // An empty console field skips the console check for that row.
    if (*row.console) {
        const auto lines = console.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), row.console), lines.end()) << row.console;
    }
    EXPECT_EQ(home->selectedTab(), row.tab) << "the entry the bar highlights";
    EXPECT_EQ(home->tabBar()->currentIndex(), row.tab);
    if (row.tab == HomeVC::Setting)
        EXPECT_TRUE(home->settingsPanel()->isVisibleTo(home)) << "back on the settings panel";
    // The album folder is made on every row except the library refusals (Denied and Limited).
    EXPECT_EQ(fs::is_directory(app.home.library() / "Quillmark"), row.album)
        << "the entry makes the album unless library access is refused";
    EXPECT_TRUE(files(app.home.library()).empty()) << "nothing taken yet";
}

// Only the fully allowed row opens the camera. No camera gives a message, Denied gives an alert,
// Restricted gives only a console line, and the two library refusals give distinct alerts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraEntryTest,
    testing::Values(
        EntryCase{"Allowed", true, CaptureAuthorization::Authorized, PhotoAuthorization::Authorized, true, "",
                  "", "Authorized, proceed", HomeVC::Camera, true},
        EntryCase{"NoCamera", false, CaptureAuthorization::Authorized, PhotoAuthorization::Authorized, false,
                  "", "Camera is Not Available", "Camera is Not Available", HomeVC::Setting, true},
        EntryCase{"CameraDenied", true, CaptureAuthorization::Denied, PhotoAuthorization::Authorized, false,
                  "Camera access Unavailable", "", "Denied, request permission from settings",
                  HomeVC::Setting, true},
        EntryCase{"CameraRestricted", true, CaptureAuthorization::Restricted, PhotoAuthorization::Authorized,
                  false, "", "", "Restricted, device owner must approve", HomeVC::Setting, true},
        EntryCase{"LibraryDenied", true, CaptureAuthorization::Authorized, PhotoAuthorization::Denied, false,
                  "Photo Library Unavailable", "", "", HomeVC::More, false},
        EntryCase{"LibraryLimited", true, CaptureAuthorization::Authorized, PhotoAuthorization::Limited,
                  false, "Photo Library Unavailable because of Select Photo Option", "", "", HomeVC::More,
                  false}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(HomeCameraTest, APhotoIsReviewedThenStampedIntoTheAlbumAndTheCaptureStaysInTheLibrary) {
    CameraView* camera = openCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(app.camera->started, 1);
    EXPECT_FALSE(camera->currentFrame().isNull()) << "the live picture reaches the screen";

    // The shutter saves the photo straight into the library folder and enters Review; the album
    // stays empty until the photo is used.
    camera->shutter();
    ASSERT_EQ(camera->state(), CameraView::State::Review);
    const fs::path captured = camera->capturedPath().toStdString();
    EXPECT_TRUE(fs::exists(captured));
    EXPECT_EQ(captured.parent_path(), app.home.library());
    EXPECT_TRUE(album().empty()) << "nothing is stamped before the photo is used";

    // useCapture stops the camera and starts stamping. The run ends with one .jpg in the album,
    // the original capture still in the library, setStampCount at 1 and the ImageViewer on top.
    camera->useCapture();
    EXPECT_EQ(app.camera->stopped, 1) << "the camera is closed";
    finishRun();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Stamp Added Successfully"), messages.end());
    ASSERT_EQ(album().size(), 1u);
    EXPECT_EQ(album().front().extension(), ".jpg");
    EXPECT_TRUE(fs::exists(captured)) << "the unstamped photo stays, like a camera roll";
    EXPECT_EQ(app.home.store().getInt("setStampCount"), 1);
    EXPECT_NE(qobject_cast<ImageViewer*>(app.window->stack().top()), nullptr) << "the stamped photo shows";
}

TEST_F(HomeCameraTest, RetakeDeletesTheCaptureAndCloseDiscardsTheOneUnderReview) {
    CameraView* camera = openCamera();
    ASSERT_NE(camera, nullptr);
    camera->shutter();
    const fs::path first = camera->capturedPath().toStdString();
    // Retake deletes the reviewed file and returns to Live.
    camera->retake();
    EXPECT_EQ(camera->state(), CameraView::State::Live);
    EXPECT_FALSE(fs::exists(first));

    camera->shutter();
    const fs::path second = camera->capturedPath().toStdString();
    ASSERT_TRUE(fs::exists(second));
    // goBack discards the capture under review and returns to home with Setting highlighted and
    // the settings panel shown, leaving both folders empty.
    camera->goBack();
    EXPECT_FALSE(fs::exists(second)) << "a capture not used is not kept";
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(home->selectedTab(), HomeVC::Setting);
    EXPECT_FALSE(home->settingsPanel()->isHidden()) << "back on the settings panel";
    EXPECT_TRUE(album().empty());
    EXPECT_TRUE(captures().empty());
}

TEST_F(HomeCameraTest, AMovieIsABusyRunThatEndsInThePlayer) {
    CameraView* camera = openCamera();
    ASSERT_NE(camera, nullptr);
    camera->setVideoMode(true);
    // In video mode, the first shutter starts Recording and the second stops it into Review as an
    // .mp4.
    camera->shutter();
    EXPECT_EQ(camera->state(), CameraView::State::Recording);
    camera->shutter();
    ASSERT_EQ(camera->state(), CameraView::State::Review);
    EXPECT_EQ(fs::path(camera->capturedPath().toStdString()).extension(), ".mp4");

    camera->useCapture();
    EXPECT_TRUE(home->stampInProcess()) << "a camera movie sets the run flag";
    // While a movie run is in process, choosing Gallery is refused with a wait message.
    home->selectTab(HomeVC::Gallery);
    EXPECT_EQ(app.window->messageBar().currentText(), "Please wait stamping is in process");
    finishRun();
    ASSERT_EQ(album().size(), 1u);
    EXPECT_EQ(album().front().extension(), ".mp4");
    EXPECT_NE(qobject_cast<VideoPlayer*>(app.window->stack().top()), nullptr) << "the stamped movie plays";
}

struct FailureCase {
    const char* name;
    // failure is the error text the fake camera reports; emptyFile makes it produce an empty file
    // instead.
    QString failure;
    bool emptyFile;
    bool video;
};

class CameraFailureTest : public HomeCameraTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(CameraFailureTest, ACaptureWithoutAPhotoOrMovieIsReportedAndNothingIsSaved) {
    const FailureCase& row = GetParam();
    app.camera->failure = row.failure;
    app.camera->emptyFile = row.emptyFile;
    CameraView* camera = openCamera();
    ASSERT_NE(camera, nullptr);
    camera->setVideoMode(row.video);
    camera->shutter();
    // Movie rows press the shutter a second time to stop recording. useCapture only runs if Review
    // was reached, so failures that never reach Review are covered as well.
    if (row.video)
        camera->shutter();
    if (camera->state() == CameraView::State::Review)
        camera->useCapture();
    // Every failure ends back on home with the same message: no run is in process, no files remain
    // in either folder and the stamp count stays 0.
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(app.window->messageBar().currentText(), "Error occured please try with diffrent image");
    EXPECT_FALSE(home->stampInProcess());
    EXPECT_TRUE(album().empty());
    EXPECT_TRUE(captures().empty()) << "no empty file is left in the library";
    EXPECT_EQ(app.home.store().getInt("setStampCount"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraFailureTest,
                         testing::Values(FailureCase{"PhotoFails", "device lost", false, false},
                                         FailureCase{"MovieFails", "disk full", false, true},
                                         FailureCase{"EmptyPhotoFile", {}, true, false},
                                         FailureCase{"EmptyMovieFile", {}, true, true}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HomeCameraTest, TheCameraWorksFromTheKeyboardAndNamesEveryControl) {
    CameraView* camera = openCamera();
    ASSERT_NE(camera, nullptr);
    // Every button on the camera screen must carry an accessible name; the object name identifies
    // any button that lacks one.
    for (auto* button : camera->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
    camera->setFocus();
    // With the camera focused, Space takes a photo and shows Retake and Save; Escape closes the
    // camera and deletes the unused capture.
    QTest::keyClick(camera, Qt::Key_Space);
    ASSERT_EQ(camera->state(), CameraView::State::Review) << "Space takes the photo";
    EXPECT_TRUE(camera->findChild<QAbstractButton*>("btnRetake")->isVisible());
    EXPECT_TRUE(camera->findChild<QAbstractButton*>("btnSave")->isVisible());
    const fs::path captured = camera->capturedPath().toStdString();
    QTest::keyClick(camera, Qt::Key_Escape);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC") << "Escape closes the camera";
    EXPECT_FALSE(fs::exists(captured));
}

} // namespace
} // namespace qm
