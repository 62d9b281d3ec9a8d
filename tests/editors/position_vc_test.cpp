/*
 * Tests the stamp editor screen, PositionVC, which has three tabs: size, transparency and
 * position. They check each tab's layout, that the preview overlays sit on the frames
 * StampOverlays computes, and moving overlays by pan, mouse and arrow keys on the position tab.
 * They also check rendering that waits for the slider to rest, store writes made only on leaving,
 * and the one-time hint. The fixture seeds the settings store and opens HomeVC first, so each
 * PositionVC is pushed above it and leaving can be checked with onHome(). Leaving through the save
 * button, Escape, the back button, goBack() or save() is what writes the store, so tests read keys
 * only afterwards.
 */
#include "editors/position_vc.h"

#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "editors/position_name_panel.h"
#include "editors/position_preview.h"
#include "editors/position_slider_panel.h"
#include "stamp/stamp_overlays.h"
#include "support/app_fixture.h"
#include "ui/coach_mark_overlay.h"
#include "ui/navigation_bar.h"
#include "ui/navigation_stack.h"
#include "ui/overlay_image_view.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

using Element = PositionVC::Element;
using Row = PositionSliderPanel::Row;

class PositionTest : public testing::Test {
protected:
    void SetUp() override {
        app.setUpStamp(30);
        // With the date stamp on, the date controls and the date overlay are shown; the date-off
        // test clears this again before opening.
        store().setBool("getDateTimeStamp", true);
        // True here means the hint was already seen, so no coach mark covers the preview except in
        // the hint test, which sets it false.
        store().setBool("setShowOnboarding", true);
        store().setInt("getDateFontSize", 14);
        // HomeVC becomes the bottom of the stack, which is where every exit from PositionVC is
        // expected to land.
        ASSERT_NE(app.open<QWidget>("HomeVC"), nullptr);
    }
    SettingsStore& store() { return app.home.store(); }
    // fromHome goes in as navigationBool and tab as selectedTab; advance(0) runs before returning
    // so geometry checks see the screen after work queued for the current moment.
    PositionVC* open(int tab, bool fromHome = true) {
        auto* screen = app.open<PositionVC>("PositionVC", {{QStringLiteral("navigationBool"), fromHome},
                                                           {QStringLiteral("selectedTab"), tab}});
        app.advance(0);
        return screen;
    }
    // Leaving PositionVC pops it, so HomeVC on top is how the tests tell the screen was left.
    bool onHome() const { return app.window->stack().topIdentifier() == "HomeVC"; }
    // The 390 × 844 window and the preview's current size are the inputs PositionDrag::pullBack
    // takes to place an overlay at the start of a drag.
    static DragMetrics metrics(const PositionPreview* preview) {
        return {QSizeF(390, 844), QSizeF(preview->size())};
    }
    // Closed hints can stay as children of the window, so visibility and not mere existence
    // decides; the first visible one is returned.
    CoachMarkOverlay* visibleHint() const {
        for (CoachMarkOverlay* hint : app.window->findChildren<CoachMarkOverlay*>()) {
            if (hint->isVisible())
                return hint;
        }
        return nullptr;
    }

    test::AppFixture app;
};

// One row per tab; referenceHeight is in the 568-point reference units the test scales.
struct TabCase {
    const char* name;
    int tab;
    const char* title;
    const char* panel;
    double referenceHeight; // with the date stamp shown
};

class PositionTabTest : public PositionTest, public testing::WithParamInterface<TabCase> {};

// For the size tab the panel should be 80 × 844 / 568 ≈ 118.9 high, leaving 844 − 64 − 118.9 ≈
// 661.1 for the preview.
TEST_P(PositionTabTest, EachTabShowsItsTitleAndOnlyItsPanelAtItsHeight) {
    const TabCase& c = GetParam();
    PositionVC* screen = open(c.tab);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->navigationBar()->title(), c.title);
    for (const char* panel : {"sliderView", "viewTrans", "viewPosi"}) {
        auto* widget = screen->findChild<QWidget*>(panel);
        ASSERT_NE(widget, nullptr) << panel;
        EXPECT_EQ(widget->isVisible(), std::string(panel) == c.panel) << panel;
    }
    // No notch on the 390 × 844 window: reference lengths grow by 844 / 568.
    const double scale = 844.0 / 568;
    EXPECT_NEAR(screen->findChild<QWidget*>(c.panel)->height(), c.referenceHeight * scale, 1);
    EXPECT_NEAR(screen->preview()->height(), 844 - 64 - c.referenceHeight * scale, 1);
    EXPECT_EQ(screen->preview()->width(), 390);
    // Only the position tab accepts drags; the other two leave the handler disabled.
    EXPECT_EQ(screen->dragHandler()->isEnabled(), c.tab == PositionVC::PositionTab);
}

INSTANTIATE_TEST_SUITE_P(Tabs, PositionTabTest,
                         testing::Values(TabCase{"Size", 0, "Stamp Size", "sliderView", 80},
                                         TabCase{"Transparency", 1, "Stamp Transparency", "viewTrans", 130},
                                         TabCase{"Position", 2, "Stamp Position", "viewPosi", 60}),
                         [](const testing::TestParamInfo<TabCase>& info) {
                             return std::string(info.param.name);
                         });

// A separate StampOverlays built from the same store and the 390 width must agree with the
// preview, so the preview places the overlays the same way this engine does.
TEST_F(PositionTest, OverlaysSitWhereTheEngineStampsThem) {
    store().setString("position", "Top Right");
    store().setInt("setYvalue", 12);
    store().setInt("setXvalue", 30);
    PositionVC* screen = open(PositionVC::SizeTab);
    PositionPreview* preview = screen->preview();
    const StampOverlays engine(store(), 390);
    const QRectF stamp = engine.stampFrame(preview->size());
    EXPECT_NEAR(preview->frame(Element::Stamp).x(), stamp.x(), 1e-6);
    EXPECT_NEAR(preview->frame(Element::Stamp).y(), stamp.y(), 1e-6);
    EXPECT_NEAR(preview->frame(Element::Stamp).width(), stamp.width(), 1e-6);
    EXPECT_NEAR(preview->frame(Element::Date).width(), engine.dateFrame(preview->size()).width(), 1e-6);
    EXPECT_TRUE(preview->view(Element::Stamp)->isVisible());
    EXPECT_TRUE(preview->view(Element::Date)->isVisible());
    // The rendered image is at device resolution: its width is the frame width times the pixel
    // ratio, within one pixel.
    const qreal ratio = preview->devicePixelRatioF();
    EXPECT_NEAR(preview->view(Element::Stamp)->image().width(), stamp.width() * ratio, 1);
}

// horizontal and vertical pick the target column and row; savedHorizontal is asserted under
// setYvalue and setXvalueCenter, savedVertical under setXvalue and setYvalueCenter.
struct DropCase {
    const char* name;
    char horizontal; // 'L', 'C', 'R'
    char vertical;   // 'T', 'C', 'B'
    const char* expectedName;
    int index;
    std::int64_t savedHorizontal;
    std::int64_t savedVertical;
};

class PositionDropTest : public PositionTest, public testing::WithParamInterface<DropCase> {};

// The stamp is panned from where it stands to a target 20.5 points from the left or right edge (15.5 beyond
// the centre line) and 30.5 from the top (25.5 from the bottom, 12.5 below the middle); leaving stores the
// name, its index and the truncated offsets under both the edge and the centre keys.
TEST_P(PositionDropTest, PanningTheStampEndsInItsPositionAndSavesIt) {
    const DropCase& c = GetParam();
    PositionVC* screen = open(PositionVC::PositionTab);
    PositionPreview* preview = screen->preview();
    // The first event pulls the stamp inside the margin before it moves.
    const QRectF start = PositionDrag::pullBack(preview->frame(Element::Stamp), metrics(preview));
    const double W = preview->width(), H = preview->height(), w = start.width(), h = start.height();
    // For 'C', the left edge ends 15.5 points right of the centred place, which the TopCenter row
    // expects stored as 15.
    const double x = c.horizontal == 'L' ? 20.5 : c.horizontal == 'R' ? W - w - 20.5 : (W - w) / 2 + 15.5;
    const double y = c.vertical == 'T' ? 30.5 : c.vertical == 'B' ? H - h - 25.5 : (H - h) / 2 + 12.5;
    // The move is split into two halves for Began and Changed, and Ended carries none; the frame
    // reaching x to 1e-9 shows the handler adds each event's translation to the last.
    const QPointF move = QPointF(x, y) - start.topLeft();
    PositionDragHandler* drag = screen->dragHandler();
    drag->pan(Element::Stamp, PositionDrag::Phase::Began, move / 2);
    drag->pan(Element::Stamp, PositionDrag::Phase::Changed, move / 2);
    drag->pan(Element::Stamp, PositionDrag::Phase::Ended, {});
    EXPECT_NEAR(preview->frame(Element::Stamp).x(), x, 1e-9);
    EXPECT_EQ(screen->positionPanel()->stampName()->text(), c.expectedName);
    // The overlay widget follows the fractional frame rounded to whole pixels with lround.
    EXPECT_EQ(preview->view(Element::Stamp)->geometry().topLeft(),
              QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))))
        << "the rendered overlay moves with the drag";

    // Saving leaves to HomeVC and writes the name, its index 0 to 8 in row-major order, and both
    // offset pairs.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(onHome());
    EXPECT_EQ(store().getString("position"), c.expectedName);
    EXPECT_EQ(store().getInt("getPositionInt"), c.index);
    EXPECT_EQ(store().getInt("setYvalue"), c.savedHorizontal);
    EXPECT_EQ(store().getInt("setXvalueCenter"), c.savedHorizontal);
    EXPECT_EQ(store().getInt("setXvalue"), c.savedVertical);
    EXPECT_EQ(store().getInt("setYvalueCenter"), c.savedVertical);
}

INSTANTIATE_TEST_SUITE_P(NinePositions, PositionDropTest,
                         testing::Values(DropCase{"TopLeft", 'L', 'T', "Top Left", 0, 20, 30},
                                         DropCase{"TopCenter", 'C', 'T', "Top Center", 1, 15, 30},
                                         DropCase{"TopRight", 'R', 'T', "Top Right", 2, 20, 30},
                                         DropCase{"CenterLeft", 'L', 'C', "Center Left", 3, 20, 12},
                                         DropCase{"Center", 'C', 'C', "Center", 4, 15, 12},
                                         DropCase{"CenterRight", 'R', 'C', "Center Right", 5, 20, 12},
                                         DropCase{"BottomLeft", 'L', 'B', "Bottom Left", 6, 20, 25},
                                         DropCase{"BottomCenter", 'C', 'B', "Bottom Center", 7, 15, 25},
                                         DropCase{"BottomRight", 'R', 'B', "Bottom Right", 8, 20, 25}),
                         [](const testing::TestParamInfo<DropCase>& info) {
                             return std::string(info.param.name);
                         });

// Pressing on the date overlay's centre grabs it; the two moves of (−30, −40) each add up to the
// (−60, −80) the frame is expected to travel from its pulled-back start.
TEST_F(PositionTest, AMouseDragMovesTheOverlayByThePointerAndNamesItOnRelease) {
    PositionVC* screen = open(PositionVC::PositionTab);
    PositionPreview* preview = screen->preview();
    const QRectF start = preview->frame(Element::Date);
    const QPoint grip = start.center().toPoint();
    QTest::mousePress(preview, Qt::LeftButton, {}, grip);
    QTest::mouseMove(preview, grip + QPoint(-30, -40));
    QTest::mouseMove(preview, grip + QPoint(-60, -80));
    QTest::mouseRelease(preview, Qt::LeftButton, {}, grip + QPoint(-60, -80));
    EXPECT_EQ(preview->frame(Element::Date).topLeft(),
              PositionDrag::pullBack(start, metrics(preview)).topLeft() + QPointF(-60, -80));
    EXPECT_FALSE(screen->positionPanel()->dateName()->text().isEmpty());
    // The date label shows the same name the drag handler reports for the date overlay's current
    // place.
    EXPECT_EQ(screen->positionPanel()->dateName()->text(),
              QString::fromStdString(screen->dragHandler()->drag(Element::Date).name()));
    EXPECT_TRUE(screen->isVisible()) << "a drag near the left edge is not the back swipe";

    // A drag started beside both overlays moves neither.
    const QRectF stamp = preview->frame(Element::Stamp);
    // Per the comment above, this press lands on neither overlay, so the stamp's frame must stay
    // exactly as before.
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(195, 20));
    QTest::mouseMove(preview, QPoint(215, 60));
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(215, 60));
    EXPECT_EQ(preview->frame(Element::Stamp), stamp);
}

// Keyboard moves start from the pulled-back frame as drags do: Right adds 1 to x and Shift+Up
// takes 10 from y.
TEST_F(PositionTest, ArrowKeysMoveTheFocusedOverlayOnePointAndShiftTen) {
    PositionVC* screen = open(PositionVC::PositionTab);
    OverlayImageView* stamp = screen->preview()->view(Element::Stamp);
    const QPointF start =
        PositionDrag::pullBack(screen->preview()->frame(Element::Stamp), metrics(screen->preview()))
            .topLeft();
    stamp->setFocus();
    QTest::keyClick(stamp, Qt::Key_Right);
    QTest::keyClick(stamp, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(screen->preview()->frame(Element::Stamp).topLeft(), start + QPointF(1, -10));
    EXPECT_FALSE(screen->positionPanel()->stampName()->text().isEmpty());
    // The overlay carries the accessible name "Stamp".
    EXPECT_EQ(stamp->accessibleName(), "Stamp");
}

// On the size tab the drag handler is disabled, so a press and move over the stamp leave its frame
// untouched.
TEST_F(PositionTest, OnOtherTabsTheOverlaysDoNotMove) {
    PositionVC* screen = open(PositionVC::SizeTab);
    PositionPreview* preview = screen->preview();
    const QRectF start = preview->frame(Element::Stamp);
    const QPoint grip = start.center().toPoint();
    QTest::mousePress(preview, Qt::LeftButton, {}, grip);
    QTest::mouseMove(preview, grip + QPoint(40, 40));
    QTest::mouseRelease(preview, Qt::LeftButton, {}, grip + QPoint(40, 40));
    EXPECT_EQ(preview->frame(Element::Stamp), start);
}

// The stamp size starts at 30 %; 20 Right presses reach 50 %, so each key step is one percent.
TEST_F(PositionTest, ASizeStepMovesTheViewAtOnceAndRendersOnlyOnceTheSliderRests) {
    PositionVC* screen = open(PositionVC::SizeTab);
    PositionPreview* preview = screen->preview();
    QSlider* slider = screen->sizePanel()->slider(Row::Stamp);
    const qint64 rendered = preview->view(Element::Stamp)->image().cacheKey();
    slider->setFocus();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(screen->sizePanel()->valueLabel(Row::Stamp)->text(), "50 %");
    // The frame width is the percentage of 390 − 20 = 370 points, so 50 % gives 185, and the
    // widget is resized at once.
    EXPECT_NEAR(preview->frame(Element::Stamp).width(), (390 - 20) * 0.5, 1e-9);
    EXPECT_EQ(preview->view(Element::Stamp)->width(), 185);
    // The image keeps its cache key until renderDelayMs passes with no further step, so the
    // overlay is only redrawn once the slider rests.
    EXPECT_EQ(preview->view(Element::Stamp)->image().cacheKey(), rendered) << "nothing rendered while moving";
    app.advance(PositionVC::renderDelayMs);
    const QImage image = preview->view(Element::Stamp)->image();
    EXPECT_NE(image.cacheKey(), rendered);
    EXPECT_NEAR(image.width(), 185 * preview->devicePixelRatioF(), 1);

    // Escape leaves the screen, which writes the new stamp size; the date size was not moved and
    // stays 30.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_TRUE(onHome());
    EXPECT_EQ(store().getInt("setStampSliderValue"), 50);
    EXPECT_EQ(store().getInt("setDateSliderValue"), 30);
}

// The slider counts in hundredths of a percent: 7700 is stored as 77, and only on leaving.
TEST_F(PositionTest, NothingIsWrittenWhileSlidingOnlyOnLeaving) {
    PositionVC* screen = open(PositionVC::SizeTab);
    screen->sizePanel()->slider(Row::Date)->setValue(7700);
    EXPECT_EQ(store().getInt("setDateSliderValue"), 30);
    QTest::mouseClick(screen->navigationBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(store().getInt("setDateSliderValue"), 77);
    EXPECT_EQ(store().getInt("setStampSliderValue"), 30);
}

TEST_F(PositionTest, TransparencySavesTheIntegerPartAndShowsItInTheLabel) {
    PositionVC* screen = open(PositionVC::TransparencyTab);
    // 4560 sets an opacity of 0.456; the label and the store both take the integer part of 45.6,
    // 45, not a rounded 46.
    screen->transparencyPanel()->slider(Row::Stamp)->setValue(4560); // an opacity of 0.456
    screen->transparencyPanel()->slider(Row::Date)->setValue(2000);
    EXPECT_EQ(screen->transparencyPanel()->valueLabel(Row::Stamp)->text(), "45 %");
    EXPECT_DOUBLE_EQ(screen->preview()->view(Element::Stamp)->opacity(), 0.456);
    EXPECT_DOUBLE_EQ(screen->preview()->view(Element::Date)->opacity(), 0.2);
    // save() writes only this tab's keys, so the stamp size set up for the test stays 30.
    screen->save();
    EXPECT_EQ(store().getInt("setStampTransValue"), 45);
    EXPECT_EQ(store().getInt("setDateTransValue"), 20);
    EXPECT_EQ(store().getInt("setStampSliderValue"), 30) << "another tab's keys are left alone";
}

// With the date stamp off, every tab hides its date rows and its panel is half its date-shown
// height (80 to 40, 130 to 65, 60 to 30 reference points).
TEST_F(PositionTest, WithTheDateStampOffItsControlsHideAndItsKeysStay) {
    store().setBool("getDateTimeStamp", false);
    store().setInt("setDateTransValue", 80);
    store().setString("getDatePosition", "Top Left");
    for (const int tab : {0, 1, 2}) {
        SCOPED_TRACE(tab);
        PositionVC* screen = open(tab);
        for (const char* name : {"lblDatePos", "lblDatePosWatermark", "lblDateTrans", "lblDateTrancePer",
                                 "lblDateSize", "lblDateSizePerc", "sliderDate", "sliderTransDate"})
            EXPECT_TRUE(screen->findChild<QWidget*>(name)->isHidden()) << name;
        EXPECT_FALSE(screen->preview()->view(Element::Date)->isVisible());
        EXPECT_NEAR(screen->findChild<QWidget*>(tab == 0   ? "sliderView"
                                                : tab == 1 ? "viewTrans"
                                                           : "viewPosi")
                        ->height(),
                    (tab == 0   ? 40
                     : tab == 1 ? 65
                                : 30) *
                        844.0 / 568,
                    1);
        if (tab == 1)
            screen->transparencyPanel()->slider(Row::Stamp)->setValue(5000);
        if (tab == 0)
            screen->sizePanel()->slider(Row::Date)->setValue(4400);
        // The transparency tab writes only the stamp's transparency, keeping the date's 80, and
        // the position tab writes no date position keys. The size tab still writes the hidden date
        // size, 44 here.
        screen->save();
    }
    EXPECT_EQ(store().getInt("setStampTransValue"), 50);
    EXPECT_EQ(store().getInt("setDateTransValue"), 80);
    EXPECT_EQ(store().getInt("setDateSliderValue"), 44) << "the size tab writes both sizes";
    EXPECT_EQ(store().getString("getDatePosition"), "Top Left");
    EXPECT_FALSE(store().getValue("setdateXvalue").has_value());
    EXPECT_FALSE(store().getValue("getDSlocationInt").has_value());
}

// Leaving the position tab without a drag raises the stored horizontal offset of 2 to 5 under both
// horizontal keys. The vertical 40 is copied to setYvalueCenter, replacing nothing, and the name
// stays.
TEST_F(PositionTest, LeavingThePositionTabWithoutADragRewritesOffsetsWithTheMargin) {
    store().setString("position", "Bottom Left");
    store().setInt("getPositionInt", 6);
    store().setInt("setYvalue", 2);
    store().setInt("setXvalue", 40);
    store().setInt("setXvalueCenter", 90);
    PositionVC* screen = open(PositionVC::PositionTab);
    screen->goBack();
    EXPECT_EQ(store().getInt("setYvalue"), 5);
    EXPECT_EQ(store().getInt("setXvalueCenter"), 5);
    EXPECT_EQ(store().getInt("setXvalue"), 40);
    EXPECT_EQ(store().getInt("setYvalueCenter"), 40);
    EXPECT_EQ(store().getString("position"), "Bottom Left");
}

// A fresh installation stores the date stamp's preset index while its name stays absent (read as
// "Bottom Right"): opening the position tab and going back must leave the date stamp where it is shown.
TEST_F(PositionTest, AFreshInstallationsDateStampStaysBottomRightAfterThePositionTab) {
    // Seeds the first-launch defaults for a 390-wide screen and the given device name before the
    // date stamp is switched back on.
    ensureFirstLaunchState(store(), 390, "Pixel 8");
    store().setBool("getDateTimeStamp", true);
    ASSERT_FALSE(store().getValue("getDatePosition").has_value());
    EXPECT_EQ(store().getInt("getDSlocationInt"), 8) << "index and name agree from the first launch";

    // An index that names another preset (stored by an older version) gives way to the name shown.
    store().setInt("getDSlocationInt", 4);
    PositionVC* screen = open(PositionVC::PositionTab);
    EXPECT_EQ(screen->positionPanel()->dateName()->text(), "Bottom Right");
    // goBack writes the shown name, and the index is rewritten from it to 8.
    screen->goBack();
    EXPECT_EQ(store().getString("getDatePosition"), "Bottom Right");
    EXPECT_EQ(store().getInt("getDSlocationInt"), 8);
}

// With the flag false, the size tab shows no hint, and leaving it leaves the flag false.
TEST_F(PositionTest, TheHintShowsOnceOnThePositionTabAndOkClosesIt) {
    store().setBool("setShowOnboarding", false);
    PositionVC* size = open(PositionVC::SizeTab);
    EXPECT_EQ(visibleHint(), nullptr) << "only the position tab hints";
    size->goBack();
    EXPECT_FALSE(store().getBool("setShowOnboarding"));

    open(PositionVC::PositionTab);
    // The hint appears on the position tab with focus on Ok. The flag is set to true as soon as it
    // shows, before Ok is pressed.
    CoachMarkOverlay* hint = visibleHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->textLabel()->text(), "For changing stamp position please move stamp using pan gesture on "
                                         "screen where you want to put your stamp.");
    EXPECT_EQ(hint->button()->text(), "Ok");
    EXPECT_TRUE(hint->button()->hasFocus());
    EXPECT_TRUE(store().getBool("setShowOnboarding"));
    EXPECT_FALSE(hint->spotlight().isEmpty()) << "it points at the stamp";
    QTest::mouseClick(hint->button(), Qt::LeftButton);
    EXPECT_EQ(visibleHint(), nullptr);
    // After Ok closes the hint, the screen is popped so the next open pushes a fresh PositionVC,
    // which must not hint again.
    app.window->stack().goBack();

    open(PositionVC::PositionTab);
    EXPECT_EQ(visibleHint(), nullptr) << "once per installation";
}

// On every tab, each visible widget that can take focus needs a non-empty accessible name; save()
// writes and leaves before the next tab opens.
TEST_F(PositionTest, EveryControlHasAnAccessibleName) {
    for (const int tab : {0, 1, 2}) {
        PositionVC* screen = open(tab);
        for (QWidget* w : screen->findChildren<QWidget*>()) {
            if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
        screen->save();
    }
}

} // namespace
} // namespace qm
