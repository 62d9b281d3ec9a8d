/*
 * Checks that the preview screen pushed from the home screen shows the stamp and date overlays at
 * the frames `StampOverlays` computes for the same settings, both at the default width and scaled
 * up in a wide window. Other tests check the stamp names the sample picture's camera, that a
 * switched-off date leaves no date overlay, that a transparency of zero hides only the stamp, and
 * that the "Top to Text" layout keeps its proportions. Each test writes settings into the store
 * before `open()`, so the preview is built from them. The last test checks every way back: button,
 * Escape and a drag from the left edge.
 */
#include "screens/preview_vc.h"

#include "core/settings_store.h"
#include "pipeline/photo_geometry.h"
#include "platform/screen_metrics.h"
#include "screens/home_vc.h"
#include "screens/stamp_preview_area.h"
#include "stamp/stamp_overlays.h"
#include "support/app_fixture.h"
#include "ui/navigation_bar.h"
#include "ui/navigation_stack.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

class PreviewTest : public testing::Test {
protected:
    // Every test starts on the home screen with the stamp set up and a black `getDSColor` and a
    // date font size of 14 already stored, so a preview opened later renders with them; a failed
    // open stops the test before any preview is pushed.
    void SetUp() override {
        app.setUpStamp(60);
        store().storeColor({0, 0, 0, 1}, "getDSColor");
        store().setInt("getDateFontSize", 14);
        ASSERT_NE(app.open<HomeVC>("HomeVC"), nullptr);
    }
    SettingsStore& store() { return app.home.store(); }
    // Pushes the preview and calls `advance(0)` before handing it back, so every test reads
    // overlays after that step rather than straight after the push.
    PreviewVC* open() {
        auto* preview = app.open<PreviewVC>("PreviewVC");
        app.advance(0);
        return preview;
    }
    /// The area as shown, and the colour at `point` (area points).
    static QColor probe(StampPreviewArea* area, const QPointF& point) {
        // The grab is in device pixels, so area points must be scaled by the image's device pixel
        // ratio before reading a colour.
        const QImage shot = area->grab().toImage();
        // At a ratio of 2, the area point (10, 5) reads pixel (20, 10); `toPoint` rounds any
        // fraction.
        return shot.pixelColor((point * shot.devicePixelRatio()).toPoint());
    }

    // A fresh fixture per test owns the window, the home folder and its store, so settings never
    // leak between tests.
    test::AppFixture app;
};

TEST_F(PreviewTest, OverlaysSitWhereTheEnginePlacesThemOnAPictureOfThisSize) {
    store().setBool("getDateTimeStamp", true);
    store().setString("position", "Bottom Left");
    store().setString("getDatePosition", "Top Right");
    store().storeColor({0, 1, 1, 1}, "setBGColor");
    store().setBool("getBGColorMode", true);
    PreviewVC* preview = open();
    ASSERT_NE(preview, nullptr);
    StampPreviewArea* area = preview->previewArea();
    EXPECT_EQ(area->width(), 390) << "the sample picture spans the window's width";

    // The reference engine gets the same store and the same 390 width the area reports, so its
    // frames are what the area should show.
    const StampOverlays engine(store(), 390);
    const QRectF stamp = engine.stampFrame(area->size());
    const QRectF date = engine.dateFrame(area->size());
    // At 390 wide the stamp is (390 − 20) × 0.6 = 222 points wide.
    EXPECT_NEAR(stamp.width(), (390 - 20) * 0.6, 0.01);
    // Overlay geometry is in whole pixels, so half a pixel covers the rounding of the engine's
    // fractional frame.
    EXPECT_NEAR(area->stampOverlay()->geometry().x(), stamp.x(), 0.5);
    EXPECT_NEAR(area->stampOverlay()->geometry().y(), stamp.y(), 0.5);
    EXPECT_NEAR(area->dateOverlay()->geometry().x(), date.x(), 0.5);
    EXPECT_NEAR(area->dateOverlay()->geometry().width(), date.width(), 0.5);
    EXPECT_TRUE(area->dateOverlay()->isVisible());
    // Two points in from the stamp's top-right corner the stored cyan background (`{0, 1, 1, 1}`
    // with `getBGColorMode` on) must be visible.
    EXPECT_EQ(probe(area, stamp.topRight() + QPointF(-2, 2)), QColor(0, 255, 255));
    EXPECT_LT(stamp.center().y(), area->height());
    EXPECT_GT(stamp.center().y(), area->height() / 2.0) << "bottom";
    EXPECT_GT(date.center().x(), area->width() / 2.0) << "date at the top right";
}

TEST_F(PreviewTest, InAWideWindowThePictureGrowsAndTheStampSitsAsOnAPhotoStampedAtThePhonesWidth) {
    store().setBool("getDateTimeStamp", true);
    store().setString("position", "Bottom Left");
    store().setString("getDatePosition", "Top Right");
    app.window->resize(1280, 800);
    PreviewVC* preview = open();
    ASSERT_NE(preview, nullptr);
    StampPreviewArea* area = preview->previewArea();
    EXPECT_GT(area->width(), ScreenMetrics::maximumWidth) << "the picture uses the whole window";

    // The stamp run places the stamp on a preview of the photo fitted to the capped screen, then scales
    // it to the photo; the area shows that preview scaled up as a whole.
    const ScreenMetrics screen = ScreenMetrics::current();
    ASSERT_EQ(screen.width, ScreenMetrics::maximumWidth);
    // The reference frames are laid out on the picture fitted to the capped screen, not on the
    // wide area.
    const QSizeF stamped = fitPreviewSize({screen.width, screen.height}, QSizeF(area->picture().size()));
    // If the fitted preview were 400 wide and the area 1280, every reference coordinate would be
    // multiplied by 3.2 before comparing.
    const double scale = area->width() / stamped.width();
    const StampOverlays engine(store(), screen.width);
    const QRectF stamp = engine.stampFrame(stamped);
    const QRectF date = engine.dateFrame(stamped);
    // One pixel of slack, since the scaled frame is rounded to whole pixels once more.
    EXPECT_NEAR(area->stampOverlay()->geometry().x(), stamp.x() * scale, 1);
    EXPECT_NEAR(area->stampOverlay()->geometry().y(), stamp.y() * scale, 1);
    EXPECT_NEAR(area->stampOverlay()->geometry().width(), stamp.width() * scale, 1);
    EXPECT_NEAR(area->dateOverlay()->geometry().x(), date.x() * scale, 1);
    EXPECT_NEAR(area->dateOverlay()->geometry().width(), date.width() * scale, 1);
}

TEST_F(PreviewTest, WithEachCameraNamedTheStampNamesTheSamplePicturesCamera) {
    store().setString("setDeviceName", "Stored Phone");
    store().setString("setCustomDeviceName", "Stored Phone");
    store().setBool("setDeviceNameFromCamera", true);
    PreviewVC* preview = open();
    ASSERT_NE(preview, nullptr);
    StampPreviewArea* area = preview->previewArea();
    // The stamp is rendered at its width in device pixels so the shown image and the reference
    // render match pixel for pixel.
    const double width = area->stampFrame().width() * area->devicePixelRatioF();
    const QImage shown = area->stampOverlay()->image();
    ASSERT_FALSE(shown.isNull());
    // The reference engine is told the camera name "Canon EOS R6", so equality shows the overlay
    // used the sample picture's camera.
    EXPECT_EQ(shown, StampOverlays(store(), 390, DateStampFormatter(), "Canon EOS R6").renderStamp(width));
    EXPECT_NE(shown, StampOverlays(store(), 390).renderStamp(width)) << "not the stored name";
}

TEST_F(PreviewTest, WithTheDateStampOffNoDateOverlayShows) {
    store().setBool("getDateTimeStamp", false);
    PreviewVC* preview = open();
    EXPECT_TRUE(preview->previewArea()->stampOverlay()->isVisible());
    EXPECT_FALSE(preview->previewArea()->dateOverlay()->isVisible());
    // An off date stamp leaves no image at all, not just a hidden one.
    EXPECT_TRUE(preview->previewArea()->dateOverlay()->image().isNull());
}

TEST_F(PreviewTest, ATransparencyOfZeroHidesTheStampWhileTheDateStays) {
    store().setBool("getDateTimeStamp", true);
    store().setInt("setStampTransValue", 0);
    store().storeColor({1, 0, 0, 1}, "setBGColor");
    store().setBool("getBGColorMode", true);
    store().storeColor({0, 0, 1, 1}, "setBGDTColor");
    store().setBool("getBGDTColorMode", true);
    PreviewVC* preview = open();
    StampPreviewArea* area = preview->previewArea();
    const QRectF stamp = area->stampFrame();
    const QRectF date = area->dateFrame();
    // With transparency 0 the red stamp background must not show where it would otherwise be
    // painted.
    EXPECT_NE(probe(area, stamp.topRight() + QPointF(-2, 2)), QColor(255, 0, 0));
    // The date keeps its own blue background, so the zero transparency touches only the stamp.
    EXPECT_EQ(probe(area, date.topLeft() + QPointF(2, 2)), QColor(0, 0, 255));
}

TEST_F(PreviewTest, TopToTextRendersTheTopTemplatesProportions) {
    store().setString("setLogoPosition", "Top to Text");
    PreviewVC* preview = open();
    const StampOverlays engine(store(), 390);
    // The proportion check below only means something for the top layout, so a left layout stops
    // the test.
    ASSERT_FALSE(engine.leftLayout());
    const QSizeF source = engine.stampSize();
    const QRect shown = preview->previewArea()->stampOverlay()->geometry();
    // Height over width of the shown overlay must match the engine's stamp size within 0.02.
    EXPECT_NEAR(static_cast<double>(shown.height()) / shown.width(), source.height() / source.width(), 0.02);
}

TEST_F(PreviewTest, BackButtonEscapeAndEdgeSwipeReturnHome) {
    PreviewVC* preview = open();
    QTest::mouseClick(preview->navigationBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");

    open();
    QTest::keyClick(app.window->stack().top(), Qt::Key_Escape);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");

    PreviewVC* swiped = open();
    QWidget* under = swiped->previewArea();
    // The swipe starts 4 points from the window's left edge at height 400, mapped into the area's
    // coordinates.
    const QPoint start = under->mapFrom(app.window.get(), QPoint(4, 400));
    QTest::mousePress(under, Qt::LeftButton, {}, start);
    QTest::mouseMove(under, start + QPoint(60, 2));
    QTest::mouseRelease(under, Qt::LeftButton, {}, start + QPoint(150, 4));
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");

    PreviewVC* notSwiped = open();
    // Starting at x = 120 the same 150-point drag is not an edge swipe, so the preview must stay
    // on top.
    const QPoint middle = notSwiped->previewArea()->mapFrom(app.window.get(), QPoint(120, 400));
    QTest::mousePress(notSwiped->previewArea(), Qt::LeftButton, {}, middle);
    QTest::mouseRelease(notSwiped->previewArea(), Qt::LeftButton, {}, middle + QPoint(150, 0));
    EXPECT_EQ(app.window->stack().topIdentifier(), "PreviewVC") << "only a drag from the left edge goes back";
}

} // namespace
} // namespace qm
