/*
 * Tests AppPermissionViewController through AppFixture. The fixture's fake permissions hold the
 * current states, the answers given on request, and request counts. Each of the three rows has a
 * switch. A tap asks for the permission and records the outcome and a touched flag in
 * SettingsStore. After a refusal, the next tap shows an alert instead of asking again. The save
 * button's "ready" property becomes true only when all three are granted, and only then does
 * clicking it push HomeVC. On returning to the foreground or reopening, only rows touched before
 * are refreshed from the system.
 */
#include "screens/app_permission_view_controller.h"

#include "core/settings_store.h"
#include "screens/home_vc.h"
#include "screens/permission_row.h"
#include "support/app_fixture.h"
#include "ui/alert_overlay.h"
#include "ui/navigation_stack.h"
#include "ui/switch_button.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

using CA = CaptureAuthorization;
using RP = RecordPermission;
using PA = PhotoAuthorization;

class PermissionTest : public testing::Test {
protected:
    // Every state starts undetermined, so each first tap asks.
    void SetUp() override {
        app.permissions.cameraState = CA::NotDetermined;
        app.permissions.microphoneState = RP::Undetermined;
        app.permissions.photoState = PA::NotDetermined;
    }
    AppPermissionViewController* open() {
        auto* screen = app.open<AppPermissionViewController>("AppPermissionViewController");
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    /// A click on the switch of `row`, as the user makes it.
    void tap(AppPermissionViewController* screen, int row) {
        // advance(0) runs the work the tap queued with no delay, so its results can be checked
        // right away.
        QTest::mouseClick(screen->row(row)->swt(), Qt::LeftButton);
        app.advance(0);
    }
    bool on(AppPermissionViewController* screen, int row) { return screen->row(row)->swt()->isChecked(); }
    bool orange(AppPermissionViewController* screen) {
        // "Orange" is read from the button's "ready" property, not from its look.
        return screen->saveButton()->property("ready").toBool();
    }
    SettingsStore& store() { return app.home.store(); }

    test::AppFixture app;
};

TEST_F(PermissionTest, RowsShowTheirTextsAndEveryControlIsNamed) {
    auto* screen = open();
    const char* titles[] = {"Camera Access", "Microphone Access", "Photo Library Access"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(screen->row(r)->titleLabel()->text(), titles[r]);
        EXPECT_EQ(screen->row(r)->swt()->accessibleName(), titles[r]);
        // Each switch's "tag" is its row index: 0 camera, 1 microphone, 2 photo library.
        EXPECT_EQ(screen->row(r)->swt()->property("tag").toInt(), r);
        EXPECT_FALSE(on(screen, r));
    }
    EXPECT_EQ(screen->row(2)->descriptionLabel()->text(),
              "App would like to access your photo gallery for check stamped photo");
    EXPECT_FALSE(screen->saveButton()->accessibleName().isEmpty());
    EXPECT_TRUE(screen->cameraAccess().isEmpty());
}

TEST_F(PermissionTest, GrantingAllThreeTurnsTheButtonOrangeAndContinuesHome) {
    app.permissions.cameraAnswer = CA::Authorized;
    app.permissions.microphoneAnswer = RP::Granted;
    app.permissions.photoAnswer = PA::Authorized;
    auto* screen = open();
    // Clicking before anything is granted must leave the screen on top.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().top(), screen) << "continue does nothing while accesses are missing";

    tap(screen, 0);
    tap(screen, 1);
    // Two grants out of three are not enough to make the button ready.
    EXPECT_FALSE(orange(screen));
    tap(screen, 2);
    EXPECT_EQ(screen->cameraAccess(), "Yes");
    EXPECT_EQ(screen->micAccess(), "Yes");
    EXPECT_EQ(screen->gallerystaus(), "authorized");
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(on(screen, r)) << r;
    EXPECT_TRUE(store().getBool("setCameraPermissionBool"));
    EXPECT_TRUE(store().getBool("setMicrophonePermissiontouchBool"));
    EXPECT_TRUE(orange(screen));

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<HomeVC*>(app.window->stack().top()), nullptr);
}

TEST_F(PermissionTest, AScreenReadersToggleDoesWhatAClickDoes) {
    app.permissions.cameraAnswer = CA::Authorized;
    app.permissions.microphoneAnswer = RP::Granted;
    app.permissions.photoAnswer = PA::Authorized;
    auto* screen = open();
    for (int r = 0; r < 3; ++r) {
        // The accessible toggle action must go through the same path as a mouse click, including
        // the stored flags.
        QAccessibleInterface* swt = QAccessible::queryAccessibleInterface(screen->row(r)->swt());
        ASSERT_NE(swt, nullptr);
        ASSERT_NE(swt->actionInterface(), nullptr);
        ASSERT_TRUE(
            swt->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        swt->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        app.advance(0);
        EXPECT_TRUE(on(screen, r)) << r;
    }
    EXPECT_TRUE(store().getBool("setCameraPermissiontouchBool"));
    EXPECT_TRUE(store().getBool("setMicrophonePermissionBool"));
    EXPECT_TRUE(store().getBool("setPhotolibraryPermissionBool"));
    EXPECT_TRUE(orange(screen)) << "Continue is ready";
}

TEST_F(PermissionTest, ARefusedCameraOpensTheSettingsOnTheNextTapInsteadOfAsking) {
    app.permissions.cameraAnswer = CA::Denied;
    auto* screen = open();
    // The first tap asks and is refused. The switch stays off, "No" is recorded, and no alert is
    // shown.
    tap(screen, 0);
    EXPECT_EQ(app.permissions.cameraRequests, 1);
    EXPECT_EQ(screen->cameraAccess(), "No");
    EXPECT_FALSE(on(screen, 0));
    EXPECT_FALSE(app.window->alerts().isShowing());

    // The second tap does not ask again; it shows the alert, and the switch falls back to off.
    tap(screen, 0);
    EXPECT_EQ(app.permissions.cameraRequests, 1) << "asked only once";
    EXPECT_TRUE(app.window->alerts().isShowing());
    EXPECT_FALSE(on(screen, 0)) << "the switch returns to the recorded state";
}

TEST_F(PermissionTest, LimitedLibraryAccessLeavesThePhotoRowOffAndTheButtonInactive) {
    app.permissions.cameraState = CA::Authorized;
    app.permissions.microphoneState = RP::Granted;
    // Limited library access counts as not granted: the row stays off, the flag stays false and
    // the button is not ready.
    app.permissions.photoAnswer = PA::Limited;
    auto* screen = open();
    tap(screen, 0);
    tap(screen, 1);
    tap(screen, 2);
    EXPECT_EQ(screen->gallerystaus(), "limited");
    EXPECT_FALSE(on(screen, 2));
    EXPECT_FALSE(store().getBool("setPhotolibraryPermissionBool"));
    EXPECT_FALSE(orange(screen));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().top(), screen);
}

TEST_F(PermissionTest, ReturningToTheForegroundRefreshesOnlyTouchedRows) {
    auto* screen = open();
    app.permissions.cameraAnswer = CA::Authorized;
    // Only the camera row is touched here.
    tap(screen, 0);
    EXPECT_TRUE(on(screen, 0));

    // Both changed in the desktop's settings while the app was in the background.
    app.permissions.cameraState = CA::Denied;
    app.permissions.photoState = PA::Authorized;
    screen->appMovedToForeground();
    EXPECT_FALSE(on(screen, 0)) << "the camera row was operated, so it follows the system";
    EXPECT_EQ(screen->cameraAccess(), "No");
    EXPECT_FALSE(on(screen, 2)) << "the library row was never operated";
    EXPECT_TRUE(screen->gallerystaus().isEmpty());
    EXPECT_FALSE(store().getBool("setPhotolibraryPermissionBool"));
}

TEST_F(PermissionTest, TouchedRowsAreRefreshedWhenTheScreenIsShownAgain) {
    // A touched flag stored before opening makes the screen treat the microphone row as operated.
    // The refresh after advance(0) asks once, because the state is undetermined.
    store().setBool("setMicrophonePermissiontouchBool", true);
    app.permissions.microphoneState = RP::Undetermined;
    app.permissions.microphoneAnswer = RP::Granted;
    auto* screen = open();
    app.advance(0);
    EXPECT_EQ(app.permissions.microphoneRequests, 1) << "an undetermined microphone is asked on refresh";
    EXPECT_EQ(screen->micAccess(), "Yes");
    EXPECT_TRUE(on(screen, 1));
}

TEST_F(PermissionTest, EscapeDoesNotLeaveTheScreen) {
    auto* screen = open();
    screen->setFocus();
    QTest::keyClick(app.window.get(), Qt::Key_Escape);
    // Advancing 400 ms lets any delayed reaction to the key run before the stack is checked.
    app.advance(400);
    EXPECT_EQ(app.window->stack().top(), screen);
}

} // namespace
} // namespace qm
