/*
 * Checks the home screen itself: its stamp preview, settings and more panels, tab bar, alerts and
 * the rows that open other screens or refuse with a message. Each test opens the home screen
 * through the app fixture and sets values in its settings store. reappear then pushes and pops a
 * screen so that the home screen appears again and reloads everything from the store. Parameter
 * tables pair stored settings with expected row texts, and rows with the screen identifier and
 * properties they must push.
 */
#include "screens/home_vc.h"

#include "core/settings_store.h"
#include "screens/home_more_panel.h"
#include "screens/home_settings_panel.h"
#include "screens/stamp_preview_area.h"
#include "stamp/custom_logo_store.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "ui/alert_overlay.h"
#include "ui/bottom_tab_bar.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/table_row.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

class HomeTest : public testing::Test {
protected:
    void SetUp() override {
        app.setUpStamp();
        home = app.open<HomeVC>("HomeVC");
        ASSERT_NE(home, nullptr);
    }

    SettingsStore& store() { return app.home.store(); }
    HomeSettingsPanel& panel() { return *home->settingsPanel(); }
    /// Pops back to the home screen so that it appears again.
    void reappear() {
        // Pushing and popping without animation makes the home screen appear again at once. That
        // is the moment its rows and preview are refreshed from the store.
        app.window->push("LogoVC", {}, false);
        app.window->pop(false);
    }

    test::AppFixture app;
    HomeVC* home = nullptr;
};

TEST_F(HomeTest, ThePreviewShowsThePictureToItsCornersAsThePhotoIsStamped) {
    reappear();
    // Moving the clock by the placement delay lets the stamp be placed before the preview is
    // grabbed.
    app.advance(HomeVC::placementDelayMs);
    StampPreviewArea* area = home->previewArea();
    ASSERT_GT(area->width(), 100);
    const QImage shot = area->grab().toImage();
    const int w = shot.width();
    const int h = shot.height();
    // The stamp sits at the bottom left; the other corners show the picture itself up to the very corner
    // pixel, as a stamped photo has it.
    const std::pair<QPoint, QPoint> corners[] = {{QPoint(0, 0), QPoint(4, 4)},
                                                 {QPoint(w - 1, 0), QPoint(w - 5, 4)},
                                                 {QPoint(w - 1, h - 1), QPoint(w - 5, h - 5)}};
    // Each corner other than the stamp's bottom left must be fully opaque, and within a colour
    // distance of 90 (summed over red, green and blue) of the pixel 4 px inside it.
    for (const auto& [corner, inside] : corners) {
        SCOPED_TRACE(testing::Message() << corner.x() << "," << corner.y());
        const QColor at = shot.pixelColor(corner);
        const QColor near = shot.pixelColor(inside);
        EXPECT_EQ(at.alpha(), 255) << "nothing rounded away";
        EXPECT_LT(std::abs(at.red() - near.red()) + std::abs(at.green() - near.green()) +
                      std::abs(at.blue() - near.blue()),
                  90)
            << "the corner is the picture";
    }
    const QRectF stamp = area->stampFrame();
    EXPECT_TRUE(QRectF(area->rect()).contains(stamp)) << "the stamp lies on the picture";
}

TEST_F(HomeTest, TheUpdateAlertAndTheRatingPromptBehindItShowTheirWholeTextAndButtons) {
    ASSERT_TRUE(Theme::apply());
    // Clearing the style sheet when this object leaves scope undoes Theme::apply, even when an
    // ASSERT returns from the test early.
    const struct Unstyle {
        ~Unstyle() { qApp->setStyleSheet(QString()); }
    } unstyle;
    // A counter of 3 makes the rating prompt due, so it queues behind the update alert.
    store().setInt("setReviewCounter", 3);
    home->showAppUpdateAlert(QStringLiteral("2.0"));
    home->showRatingPromptIfDue();
    AlertOverlay& alerts = app.window->alerts();
    for (const char* title : {"New Version Available", "Enjoying Quillmark?"}) {
        SCOPED_TRACE(title);
        app.advance(50);
        ASSERT_TRUE(alerts.isShowing());
        ASSERT_EQ(alerts.current().title, title);
        QWidget* card = alerts.card();
        for (QLabel* label : card->findChildren<QLabel*>()) {
            // A visible label shorter than its height for its own width would cut off its text.
            if (label->isVisibleTo(card))
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
        }
        for (QPushButton* button : card->findChildren<QPushButton*>()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_TRUE(card->rect().contains(QRect(button->mapTo(card, QPoint(0, 0)), button->size())))
                << button->text().toStdString() << " lies inside the card";
        }
        // Pressing the second button dismisses the alert on screen, so the next pass finds the
        // rating prompt.
        alerts.press(1);
    }
}

struct PanelCase {
    const char* name;
    // Changes the store before the home screen appears again. The remaining fields are the value
    // texts expected on the device, credit, size, transparency, logo position, position and date
    // rows.
    std::function<void(SettingsStore&)> set;
    const char* deviceRow;
    const char* creditRow;
    const char* size;
    const char* transparency;
    const char* logoPosition;
    const char* position;
    const char* date;
};

class HomePanelTextTest : public HomeTest, public testing::WithParamInterface<PanelCase> {};

TEST_P(HomePanelTextTest, EveryRowShowsTheStoredValueOnAppearance) {
    const PanelCase& row = GetParam();
    row.set(store());
    reappear();
    EXPECT_EQ(panel().topRow(1)->valueText(), row.deviceRow);
    EXPECT_EQ(panel().topRow(2)->valueText(), row.creditRow);
    EXPECT_EQ(panel().settingsRow(0, 1)->valueText(), row.size);
    EXPECT_EQ(panel().settingsRow(0, 2)->valueText(), row.transparency);
    EXPECT_EQ(panel().settingsRow(0, 3)->valueText(), row.logoPosition);
    EXPECT_EQ(panel().settingsRow(0, 4)->valueText(), row.position);
    EXPECT_EQ(panel().settingsRow(1, 0)->valueText(), row.date);
    // The credit row's accessible description carries the same text as its value.
    EXPECT_EQ(panel().topRow(2)->accessibleDescription(), row.creditRow) << "screen readers hear the value";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HomePanelTextTest,
    testing::Values(PanelCase{"Defaults", [](SettingsStore&) {}, "Pixel 8", "Jane Doe", "50 %", "100 %",
                              "Left to Text", "Bottom Left", "OFF"},
                    PanelCase{"DeviceLineOff", [](SettingsStore& s) { s.setBool("getQuillmark", true); },
                              "OFF", "Jane Doe", "50 %", "100 %", "Left to Text", "Bottom Left", "OFF"},
                    PanelCase{"DeviceNamedByEachPhotosCamera",
                              [](SettingsStore& s) { s.setBool("setDeviceNameFromCamera", true); },
                              "Each photo's camera", "Jane Doe", "50 %", "100 %", "Left to Text",
                              "Bottom Left", "OFF"},
                    PanelCase{"CameraNamesButTheDeviceLineIsOff",
                              [](SettingsStore& s) {
                                  s.setBool("setDeviceNameFromCamera", true);
                                  s.setBool("getQuillmark", true);
                              },
                              "OFF", "Jane Doe", "50 %", "100 %", "Left to Text", "Bottom Left", "OFF"},
                    PanelCase{"CreditLineOffWithoutName",
                              [](SettingsStore& s) {
                                  s.setBool("getShotBy", true);
                                  s.remove("setShotByName");
                              },
                              "Pixel 8", "OFF", "50 %", "100 %", "Left to Text", "Bottom Left", "OFF"},
                    PanelCase{"NameMissing", [](SettingsStore& s) { s.remove("setShotByName"); }, "Pixel 8",
                              "Your Name", "50 %", "100 %", "Left to Text", "Bottom Left", "OFF"},
                    PanelCase{"Edited",
                              [](SettingsStore& s) {
                                  s.setInt("setStampSliderValue", 60);
                                  s.setInt("setStampTransValue", 40);
                                  s.setString("setLogoPosition", "Top to Text");
                                  s.setString("position", "Top Right");
                                  s.setBool("getDateTimeStamp", true);
                                  s.setBool("getTblViewBool", true);
                                  s.setString("setDeviceName", "Galaxy S24");
                              },
                              "Galaxy S24", "Jane Doe", "60 %", "40 %", "Top to Text", "Top Right", "ON"}),
    [](const testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

QColor pixelAtCentre(TableRow* row, const QRectF& rect) {
    const QImage image = row->grab().toImage();
    // The rect is in logical pixels, while the grab is in device pixels, so the centre is scaled
    // by the image's device pixel ratio.
    return image.pixelColor((rect.center() * image.devicePixelRatio()).toPoint());
}

TEST_F(HomeTest, ColourRowsShowSwatchesAndTheBackgroundRowReadsOffWithoutItsMode) {
    // Colour components are stored in 0..1 and come back as 0..255 swatches: red font, blue logo,
    // green background.
    store().storeColor({1, 0, 0, 1}, "saveColor");
    store().storeColor({0, 0, 1, 1}, "setlogoColor");
    store().storeColor({0, 1, 0, 1}, "setBGColor");
    reappear();
    TableRow* font = panel().settingsRow(0, 5);
    ASSERT_TRUE(font->showsSwatch());
    EXPECT_EQ(pixelAtCentre(font, font->trailingRect()), QColor(255, 0, 0));
    EXPECT_EQ(font->accessibleDescription(), "#FF0000");
    EXPECT_EQ(pixelAtCentre(panel().settingsRow(0, 6), panel().settingsRow(0, 6)->trailingRect()),
              QColor(0, 0, 255));
    TableRow* background = panel().settingsRow(0, 7);
    // The background row shows OFF in place of a swatch until its mode key is set.
    EXPECT_FALSE(background->showsSwatch());
    EXPECT_EQ(background->valueText(), "OFF");

    store().setBool("getBGColorMode", true);
    reappear();
    // The same row widget is checked again after reappearing: the row persists and only its
    // content changes.
    ASSERT_TRUE(background->showsSwatch());
    EXPECT_EQ(pixelAtCentre(background, background->trailingRect()), QColor(0, 255, 0));
}

TEST_F(HomeTest, LogoSwatchShowsACustomLogoAsItIsAndABuiltInLogoTinted) {
    QImage custom(40, 40, QImage::Format_ARGB32_Premultiplied);
    custom.fill(QColor(200, 30, 30));
    // Two copies of a red custom logo are stored. The collection flag and index 1 select one of
    // them, even though the logo colour is blue and the colour flag is set.
    CustomLogoStore::appendCustomLogos(store(), {custom, custom});
    store().storeColor({0, 0, 1, 1}, "setlogoColor");
    store().setBool("getCollviewBool", true);
    store().setInt("getSelectedImageIndex", 1);
    store().setBool("setImageColor", true);
    reappear();
    TableRow* logo = panel().topRow(0);
    ASSERT_TRUE(logo->showsThumbnail());
    EXPECT_EQ(logo->thumbnail().pixelColor(20, 20), QColor(200, 30, 30)) << "a custom logo keeps its colours";

    store().setBool("getCollviewBool", false);
    store().setBool("setImageColor", false);
    // With the collection flag off, index 3 selects a built-in logo. Its thumbnail needs at least
    // one opaque pixel in exactly the logo colour.
    store().setInt("getSelectedImageIndex", 3);
    reappear();
    ASSERT_TRUE(logo->showsThumbnail());
    bool tinted = false;
    const QImage& image = logo->thumbnail();
    for (int y = 0; y < image.height() && !tinted; ++y)
        for (int x = 0; x < image.width() && !tinted; ++x)
            tinted = image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == qRgb(0, 0, 255);
    EXPECT_TRUE(tinted) << "a built-in logo is filled with the logo colour";
}

struct RowCase {
    const char* name;
    // The table selects the panel method used to find the row; any value other than 't' or 's'
    // falls through to the more panel.
    char table; // 't' top, 's' settings, 'm' more
    int section;
    int row;
    const char* identifier;
    // Properties the pushed screen must carry, checked by name through QObject::property.
    QVariantMap modes;
};

class HomeRowTest : public HomeTest, public testing::WithParamInterface<RowCase> {
protected:
    TableRow* rowFor(const RowCase& c) {
        if (c.table == 't')
            return panel().topRow(c.row);
        if (c.table == 's')
            return panel().settingsRow(c.section, c.row);
        return home->morePanel()->row(c.section, c.row);
    }
};

TEST_P(HomeRowTest, EveryRowOpensItsScreenWithItsModes) {
    const RowCase& c = GetParam();
    // Rows of the more panel are clicked only after its tab is selected, so the panel is on
    // screen.
    if (c.table == 'm')
        home->selectTab(HomeVC::More);
    QTest::mouseClick(rowFor(c), Qt::LeftButton);
    ASSERT_EQ(app.window->stack().topIdentifier(), c.identifier);
    QWidget* screen = app.window->stack().top();
    for (auto it = c.modes.begin(); it != c.modes.end(); ++it)
        EXPECT_EQ(screen->property(it.key().toUtf8().constData()), it.value()) << it.key().toStdString();
}

TEST_P(HomeRowTest, EveryRowAnswersBusyDuringARun) {
    const RowCase& c = GetParam();
    if (c.table == 'm')
        home->selectTab(HomeVC::More);
    // Setting the flag directly makes every row refuse with the busy message without starting a
    // real run.
    home->setStampInProcess(true);
    QTest::mouseClick(rowFor(c), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(app.window->messageBar().currentText(), "Please wait stamping is in process");
}

// An empty map: the row's screen is checked only by its identifier.
const QVariantMap kNone;

INSTANTIATE_TEST_SUITE_P(
    Rows, HomeRowTest,
    testing::Values(
        RowCase{"Logo", 't', 0, 0, "LogoVC", kNone}, RowCase{"Device", 't', 0, 1, "DevicenameVC", kNone},
        RowCase{"Credit", 't', 0, 2, "CaptureByVC", kNone},
        RowCase{"FontStyle", 's', 0, 0, "StampSizeVC", {{"strnavigation", "Font Style"}}},
        RowCase{"StampSize", 's', 0, 1, "PositionVC", {{"navigationBool", true}, {"selectedTab", 0}}},
        RowCase{"Transparency", 's', 0, 2, "PositionVC", {{"navigationBool", true}, {"selectedTab", 1}}},
        RowCase{"LogoPosition", 's', 0, 3, "StampSizeVC", {{"strnavigation", "Logo Position"}}},
        RowCase{"StampPosition", 's', 0, 4, "PositionVC", {{"navigationBool", true}, {"selectedTab", 2}}},
        RowCase{"FontColor", 's', 0, 5, "ColourVC", {{"strNavigation", "Font Color"}}},
        RowCase{"LogoColor", 's', 0, 6, "ColourVC", {{"strNavigation", "Logo Color"}}},
        RowCase{"BackgroundColor", 's', 0, 7, "ColourVC", {{"strNavigation", "Background Color"}}},
        RowCase{"DateStamp", 's', 1, 0, "stampingSettingVC", kNone},
        RowCase{"SendAnError", 'm', 0, 0, "sendanErrorViewController", kNone},
        RowCase{"OurApps", 'm', 1, 0, "MoreAppsVC", kNone},
        RowCase{"Privacy", 'm', 1, 1, "privacyPolicyViewController", {{"bool", true}}}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST_F(HomeTest, NetworkRowsAnswerOfflineAndOpenNothing) {
    // Offline, each network row refuses with its own message. The first is on screen and the other
    // two wait in the queue, since non-progress messages do not replace one another.
    app.connected = false;
    QTest::mouseClick(panel().settingsRow(2, 1), Qt::LeftButton);
    home->selectTab(HomeVC::More);
    QTest::mouseClick(home->morePanel()->row(1, 0), Qt::LeftButton);
    QTest::mouseClick(home->morePanel()->row(1, 1), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_TRUE(app.urls.opened.empty());
    EXPECT_EQ(app.window->messageBar().currentText(), "Internet connection is not available");
    EXPECT_EQ(app.window->messageBar().queuedCount(), 2u) << "each refusal is its own message";
}

TEST_F(HomeTest, SayThanksOpensTheReviewAddressWhenConnected) {
    QTest::mouseClick(panel().settingsRow(2, 1), Qt::LeftButton);
    ASSERT_EQ(app.urls.opened.size(), 1u);
    EXPECT_EQ(app.urls.opened[0].toString(), "https://example.org/review");
}

TEST_F(HomeTest, VersionRowShowsTheVersionWithoutArrowAndDoesNothing) {
    home->selectTab(HomeVC::More);
    TableRow* version = home->morePanel()->row(1, 2);
    // The version row shows its text with no accessory, and clicking it neither navigates nor
    // shows a message.
    EXPECT_EQ(version->valueText(), "3.1.4");
    EXPECT_EQ(version->accessory(), TableRow::Accessory::None);
    QTest::mouseClick(version, Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_TRUE(app.window->messageBar().currentText().isEmpty());
}

TEST_F(HomeTest, LogoColourWithACustomLogoOnlyExplains) {
    // With a custom logo selected, the logo colour row only explains that the colour does not
    // apply, and opens no screen.
    store().setBool("getCollviewBool", true);
    QTest::mouseClick(panel().settingsRow(0, 6), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(app.window->messageBar().currentText(), "Stamp logo color is not applied on custom logo.");
}

TEST_F(HomeTest, ShareAppCopiesTheMessageAndLinkAndOffersMail) {
    QTest::mouseClick(panel().settingsRow(2, 0), Qt::LeftButton);
    // The share text goes to the clipboard first, and then an alert offers to send it by mail.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Yes!! Quillmark Watermark Stamp is now Available for iPhone users too with this App. Try it "
              "Now:- https://example.org/app");
    ASSERT_TRUE(app.window->alerts().isShowing());
    // While the alert shows, the stack is disabled, and it is enabled again once a button is
    // pressed.
    EXPECT_FALSE(app.window->stack().isEnabled()) << "the screen under an alert takes no input";
    app.window->alerts().press(0);
    ASSERT_EQ(app.urls.opened.size(), 1u);
    const QUrl mail = app.urls.opened[0];
    EXPECT_EQ(mail.scheme(), "mailto");
    // The mailto address carries the share text in its decoded query.
    EXPECT_TRUE(mail.query(QUrl::FullyDecoded).contains("Try it Now:- https://example.org/app"));
    EXPECT_TRUE(app.window->stack().isEnabled());
}

TEST_F(HomeTest, TabsSwitchPanelsAndHighlightTheSelectedEntry) {
    BottomTabBar* bar = home->tabBar();
    EXPECT_EQ(home->selectedTab(), HomeVC::Setting);
    EXPECT_EQ(bar->entryColor(HomeVC::Setting), Theme::accent());
    // The selected entry's icon name ends in "1" and the other entry's ends in "_". Its colour
    // switches between the accent and grey.
    EXPECT_EQ(bar->entryIcon(HomeVC::Setting), "ic_setting_1");
    EXPECT_EQ(bar->entryColor(HomeVC::More), QColor(0x76, 0x76, 0x76));
    bar->setCurrentIndex(HomeVC::More);
    EXPECT_EQ(home->selectedTab(), HomeVC::More);
    EXPECT_TRUE(home->morePanel()->isVisible());
    EXPECT_FALSE(home->settingsPanel()->isVisible());
    EXPECT_EQ(bar->entryIcon(HomeVC::More), "ic_more_1");
    EXPECT_EQ(bar->entryIcon(HomeVC::Setting), "ic_setting_");

    // The bar is painted at the bottom: the selected entry's label is in the accent colour.
    const QImage image = bar->grab().toImage();
    // The bar is split into four equal cells, and the More entry is the fourth (index 3). The
    // pixel scan divides x by the cell width in device pixels to find each accent pixel's cell.
    const int cell = bar->width() / 4;
    bool accentInMore = false, accentInSetting = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == Theme::accent())
                (x / static_cast<int>(cell * image.devicePixelRatio()) == 3 ? accentInMore
                                                                            : accentInSetting) = true;
    EXPECT_TRUE(accentInMore);
    // Accent colour in any cell other than the fourth would mean a second entry is still
    // highlighted.
    EXPECT_FALSE(accentInSetting);
}

TEST_F(HomeTest, TheDefaultCreditNameStopsARunWithAnAlertThatLeadsToTheCreditEditor) {
    test::ConsoleCapture console;
    // The placeholder credit name blocks the gallery entry with an alert, and the tab stays on
    // settings.
    store().setString("setShotByName", "Your Name");
    home->selectTab(HomeVC::Gallery);
    ASSERT_TRUE(app.window->alerts().isShowing());
    EXPECT_EQ(app.window->alerts().current().title,
              "Opps! Seems like default capture text is still there! Please add some text to add stamp.");
    EXPECT_EQ(home->selectedTab(), HomeVC::Setting);
    // The alert's first button opens the credit editor and writes a console line.
    app.window->alerts().press(0);
    EXPECT_EQ(app.window->stack().topIdentifier(), "CaptureByVC");
    EXPECT_EQ(console.lines().back(), "Click of default button");
}

TEST_F(HomeTest, PreviewButtonRefusesWithBothLinesOffAndOtherwiseOpensThePreview) {
    // With both the device line and the credit line turned off, the preview button refuses with a
    // message.
    store().setBool("getQuillmark", true);
    store().setBool("getShotBy", true);
    QTest::mouseClick(panel().previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(
        app.window->messageBar().currentText(),
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.");
    store().setBool("getShotBy", false);
    // With the credit line back on, the button also works from the keyboard: Space opens the
    // preview.
    QTest::keyClick(panel().previewButton(), Qt::Key_Space);
    EXPECT_EQ(app.window->stack().topIdentifier(), "PreviewVC");
}

TEST_F(HomeTest, PreviewAreaPlacesTheStampWhereTheEngineComputesAfterThePlacementDelay) {
    store().storeColor({1, 0, 1, 1}, "setBGColor");
    store().setBool("getBGColorMode", true);
    store().setString("position", "Top Right");
    reappear();
    StampPreviewArea* area = home->previewArea();
    // At the template delay the overlay is still hidden. Only after the remaining time up to the
    // placement delay is it placed and shown.
    app.advance(HomeVC::templateDelayMs);
    EXPECT_FALSE(area->stampOverlay()->isVisible()) << "placed only after the placement delay";
    app.advance(HomeVC::placementDelayMs - HomeVC::templateDelayMs);
    ASSERT_TRUE(area->stampOverlay()->isVisible());
    const QRectF frame = area->stampFrame();
    ASSERT_FALSE(frame.isEmpty());
    EXPECT_NEAR(area->stampOverlay()->geometry().x(), frame.x(), 0.5);
    EXPECT_NEAR(area->stampOverlay()->geometry().width(), frame.width(), 0.5);
    // With the position set to Top Right, the frame's right edge must be within 10% of the area's
    // width from the right side.
    EXPECT_NEAR(frame.right(), area->width(), area->width() * 0.1) << "top right";

    const QImage shot = area->grab().toImage();
    const qreal r = shot.devicePixelRatio();
    // A pixel 2 px inside the frame's top-right corner shows the stored magenta background. A
    // pixel 4 px below the middle of the frame's bottom edge does not.
    const QColor inside = shot.pixelColor(((frame.topRight() + QPointF(-2, 2)) * r).toPoint());
    EXPECT_EQ(inside, QColor(255, 0, 255)) << "the stamp's background fills its frame";
    const QPointF below = frame.bottomLeft() + QPointF(frame.width() / 2, 4);
    EXPECT_NE(shot.pixelColor((below * r).toPoint()), QColor(255, 0, 255));
    // The date overlay stays hidden because the date setting is at its default, which reads OFF in
    // the panel table.
    EXPECT_FALSE(area->dateOverlay()->isVisible()) << "the date stamp is off";
}

TEST_F(HomeTest, EveryControlHasANameAndTakesTheKeyboard) {
    int checked = 0;
    for (QWidget* widget : home->findChildren<QWidget*>()) {
        // Only widgets that take Tab focus and are visible on the home screen are checked. Each
        // must report a non-empty accessible name.
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(home))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        ++checked;
    }
    // At least 13 such controls must be found, so the loop cannot pass by finding none.
    EXPECT_GE(checked, 13);
    // The home screen is the root of the stack: its back action leaves it on top.
    home->goBack();
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC") << "the home screen's back action goes nowhere";
}

} // namespace
} // namespace qm
