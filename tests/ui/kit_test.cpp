/*
 * Tests the UI kit's parts one at a time: the theme's style sheet and its @ tokens, style-state
 * properties, tinted icons, the message bar's queue, the alert overlay and how its card is laid
 * out, length limits counted in user-perceived characters, navigation-stack lifecycle calls, and
 * card painting. Tests that depend on time drive a ManualMainQueue by hand, so each timed step
 * happens exactly when advance reaches it. Widgets are shown and events are processed before
 * geometry or focus is read.
 */
#include "platform/manual_main_queue.h"
#include "ui/alert_overlay.h"
#include "ui/app_window.h"
#include "ui/bottom_tab_bar.h"
#include "ui/card_view.h"
#include "ui/max_length.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/screen.h"
#include "ui/screen_registry.h"
#include "ui/style_state.h"
#include "ui/table_row.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(Theme, TheStyleSheetLoadsAndEveryStyledWidgetParsesIt) {
    // Static because the handler is a captureless lambda turned into a function pointer, which
    // cannot reach a local; clear() empties it if the test runs again in the same process.
    static std::vector<std::string> warnings;
    warnings.clear();
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            warnings.push_back(text.toStdString());
        });
    ASSERT_TRUE(Theme::apply());
    // Qt parses the sheet when a widget is polished, so polish one of each styled class.
    QWidget host;
    new QLineEdit(&host);
    new QSlider(&host);
    new QScrollArea(&host);
    auto* button = new QPushButton(&host);
    // Set before the widget is shown, so polishing also parses any rules that select on this
    // property.
    button->setProperty("kind", "primary");
    new QToolButton(&host);
    new TableRow(QStringLiteral("Row"), QStringLiteral("ic_logo_"), &host);
    host.show();
    QApplication::processEvents();
    // The previous handler is restored and the sheet cleared before any expectation, so later
    // tests do not inherit them.
    qInstallMessageHandler(previous);
    qApp->setStyleSheet(QString());
    for (const std::string& warning : warnings)
        EXPECT_EQ(warning.find("Could not parse"), std::string::npos) << warning;
    // QFontInfo reports the family actually resolved, so a substituted font would not match the
    // family the theme asks for.
    EXPECT_EQ(QFontInfo(Theme::font(Theme::Text::Body)).family(), Theme::fontFamily())
        << "the UI font is installed, not a fallback";
}

TEST(Theme, AnUnknownTokenIsRefusedByName) {
    // @ marks a theme token; the failed result's message must name the token it did not know, not
    // only report a failure.
    auto sheet =
        Theme::resolveStyleSheet(QStringLiteral("QLabel { color: @accent; background: @nonsense; }"));
    ASSERT_FALSE(sheet);
    EXPECT_NE(sheet.error().message.find("@nonsense"), std::string::npos);
    auto good = Theme::resolveStyleSheet(QStringLiteral("QLabel { color: @accent; }"));
    ASSERT_TRUE(good);
    // A known token is replaced by its colour, written as rgba() with all four components.
    EXPECT_EQ(*good, QStringLiteral("QLabel { color: rgba(8, 28, 255, 255); }"));
}

TEST(StyleState, ALookFollowsTheNewPropertyValue) {
    qApp->setStyleSheet(QStringLiteral("QLabel[selected=\"true\"] { color: rgb(255, 0, 0); }"));
    QLabel label(QStringLiteral("x"));
    // Polished first, so the red can only come from setStyleState updating the style after the
    // property changes.
    label.ensurePolished();
    setStyleState(&label, "selected", true);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    qApp->setStyleSheet(QString());
}

TEST(TintedIcon, RendersSharpAtTheAskedPixelSizeInTheTint) {
    const QImage icon = TintedIcon::render(QStringLiteral("ic_camera_1"), 48, Theme::accent());
    ASSERT_EQ(icon.size(), QSize(48, 48));
    int solid = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Only fully opaque pixels are checked, since antialiased edges mix the tint with
            // transparency.
            if (c.alpha() == 255) {
                ++solid;
                EXPECT_EQ(c.rgb(), Theme::accent().rgb());
            }
        }
    // Worked number: 48 × 48 is 2304 pixels, and more than 300 of them must be fully opaque in the
    // tint.
    EXPECT_GT(solid, 300) << "a filled icon at 48 px has a solid body, not a blurred upscale";
    const QPixmap viaIcon =
        TintedIcon::icon(QStringLiteral("ic_camera_"), Qt::black).pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(viaIcon.size(), QSize(48, 48)) << "the icon engine renders device pixels at scale 2";
    // An unknown icon name gives a null image.
    EXPECT_TRUE(TintedIcon::render(QStringLiteral("no-such-icon"), 24, Qt::black).isNull());
}

TEST(MessageBar, MessagesQueueAndEachShowsForItsDuration) {
    ManualMainQueue queue;
    QWidget window;
    window.resize(390, 844);
    MessageBar bar(&window, queue);
    window.show();
    // The first message carries no duration, so the bar's default applies; the second waits behind
    // it with 500 ms.
    bar.show({QStringLiteral("first")});
    bar.show({QStringLiteral("second"), 500});
    EXPECT_EQ(bar.currentText(), "first");
    EXPECT_TRUE(bar.isVisible());
    // Worked: after 1499 ms the first message is still up and one more millisecond brings the
    // second, so the default is 1500 ms; the second then clears after its own 500 ms and the bar
    // hides.
    queue.advance(1499);
    EXPECT_EQ(bar.currentText(), "first");
    queue.advance(1);
    EXPECT_EQ(bar.currentText(), "second");
    queue.advance(500);
    EXPECT_TRUE(bar.currentText().isEmpty());
    EXPECT_FALSE(bar.isVisible());
    EXPECT_LT(bar.geometry().bottom(), window.height()) << "inside the window";
}

TEST(AlertOverlay, DisablesTheScreenFocusesTheDefaultButtonAndEscapeCancels) {
    ScreenRegistry registry;
    ManualMainQueue queue;
    AppWindow window(registry, queue);
    window.resize(390, 844);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    std::vector<std::string> ran;
    window.showAlert(
        {QStringLiteral("Delete?"),
         QStringLiteral("It cannot be undone."),
         {{QStringLiteral("Cancel"), AlertButton::Style::Cancel, [&] { ran.push_back("cancel"); }},
          {QStringLiteral("Delete"), AlertButton::Style::Destructive, [&] { ran.push_back("delete"); }}}});
    // Shown while the first alert is up, so it waits; it is given no buttons at all.
    window.showAlert({QStringLiteral("Second"), QString(), {}});
    ASSERT_TRUE(window.alerts().isShowing());
    // While an alert shows, the screen stack below it is disabled and takes no input.
    EXPECT_FALSE(window.stack().isEnabled());
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), "Delete") << "the first button that is not Cancel takes the focus";
    // Escape on the focused Delete button runs the Cancel-styled button's action, not the focused
    // one's.
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(ran, std::vector<std::string>{"cancel"});
    ASSERT_TRUE(window.alerts().isShowing()) << "the waiting alert comes next";
    EXPECT_EQ(window.alerts().current().title, "Second");
    // Though the second alert was given no buttons, the overlay gives it one, and pressing index 0
    // dismisses it and enables the stack again.
    EXPECT_EQ(window.alerts().current().buttons.size(), 1u) << "an alert always has a button";
    window.alerts().press(0);
    EXPECT_FALSE(window.alerts().isShowing());
    EXPECT_TRUE(window.stack().isEnabled());
}

/// Every label of the alert card gets the height its wrapped text needs, every button shows its whole title,
/// and everything lies inside the card.
void expectAlertFits(AlertOverlay& alerts) {
    // Events are processed first so that the card has been laid out before sizes are read.
    QApplication::processEvents();
    QWidget* card = alerts.card();
    const QRect inside = card->rect();
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(card))
            continue;
        SCOPED_TRACE(label->text().toStdString());
        // heightForWidth gives the height the wrapped text needs at the label's current width;
        // anything less cuts lines off.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is not cut";
        EXPECT_TRUE(inside.contains(QRect(label->mapTo(card, QPoint(0, 0)), label->size())));
    }
    const auto buttons = card->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        // The size hint is the width the whole title needs, so a narrower button clips its title.
        EXPECT_GE(button->width(), button->sizeHint().width()) << "the title is not clipped";
        EXPECT_GE(button->height(), button->sizeHint().height());
        EXPECT_TRUE(inside.contains(QRect(button->mapTo(card, QPoint(0, 0)), button->size())))
            << "inside the card";
    }
}

TEST(AlertOverlay, AWaitingAlertIsSizedForItsOwnTextAndButtonTitlesFit) {
    // Applied so that labels and buttons are measured with the app's styled fonts and spacing.
    ASSERT_TRUE(Theme::apply());
    ScreenRegistry registry;
    ManualMainQueue queue;
    AppWindow window(registry, queue);
    window.resize(390, 844);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showAlert({QStringLiteral("New Version Available"),
                      QStringLiteral("A new version of Quillmark Application is available,Please update to "
                                     "version 9.9 "),
                      {{QStringLiteral("Update Now"), AlertButton::Style::Default, {}},
                       {QStringLiteral("Remind Me Later"), AlertButton::Style::Cancel, {}}}});
    window.showAlert(
        {QStringLiteral("Enjoying Quillmark?"),
         QStringLiteral(
             "If you enjoying using Quillmark, Would you mind taking a moment to rate it? it won't "
             "take a more than a minute. Thanks for your support!"),
         {{QStringLiteral("Yes"), AlertButton::Style::Default, {}},
          {QStringLiteral("Remind me later"), AlertButton::Style::Cancel, {}}}});
    {
        SCOPED_TRACE("the first alert");
        expectAlertFits(window.alerts());
    }
    // Index 1 is the first alert's Cancel-styled button; pressing it brings up the waiting alert,
    // whose longer text must get its own layout rather than the first card's sizes.
    window.alerts().press(1);
    ASSERT_TRUE(window.alerts().isShowing());
    EXPECT_EQ(window.alerts().current().title, "Enjoying Quillmark?");
    {
        SCOPED_TRACE("the alert that waited");
        expectAlertFits(window.alerts());
    }
}

// One table row: the text, the limit passed to truncated, the expected count of user-perceived
// characters, and the expected cut text.
struct LengthCase {
    const char* name;
    QString text;
    int limit;
    int count;
    QString cut;
};

TEST(MaxLength, CountsAndCutsUserPerceivedCharacters) {
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString accented = QString::fromUtf8("e\xCC\x81");
    // Worked: family plus "ab" counts 3, so all of family counts as one, and a limit of 2 keeps
    // family and "a". "Ren" plus accented plus "e" counts 5, so the letter and its combining mark
    // count once, and a limit of 4 keeps them together.
    const LengthCase rows[] = {
        {"Ascii", QStringLiteral("Jane Doe"), 4, 8, QStringLiteral("Jane")},
        {"EmojiSequenceCountsOnce", family + QStringLiteral("ab"), 2, 3, family + QStringLiteral("a")},
        {"CombiningAccentStaysWithItsLetter", QStringLiteral("Ren") + accented + QStringLiteral("e"), 4, 5,
         QStringLiteral("Ren") + accented},
        {"ShortTextStays", QStringLiteral("ab"), 150, 2, QStringLiteral("ab")},
        {"Empty", QString(), 3, 0, QString()},
    };
    for (const LengthCase& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MaxLength::count(row.text), row.count);
        EXPECT_EQ(MaxLength::truncated(row.text, row.limit), row.cut);
    }
}

TEST(MaxLength, AFieldIsCutWhileTheUserTypes) {
    QLineEdit field;
    // A field that was never attached reports defaultLimit instead.
    MaxLength::attach(&field, 5);
    EXPECT_EQ(MaxLength::limitOf(&field), 5);
    QLineEdit plain;
    EXPECT_EQ(MaxLength::limitOf(&plain), MaxLength::defaultLimit);
    // Typing nine characters leaves only the first five, so the cut happens while typing.
    QTest::keyClicks(&field, QStringLiteral("Quillmark"));
    EXPECT_EQ(field.text(), "Quill");
}

// Records lifecycle calls in order, so the bottom screen's whole history can be compared at once.
class RecordingScreen : public Screen {
public:
    using Screen::Screen;
    void viewWillAppear() override { events.push_back("willAppear"); }
    void viewDidAppear() override { events.push_back("didAppear"); }
    void viewWillDisappear() override { events.push_back("willDisappear"); }
    std::vector<std::string> events;
};

TEST(NavigationStack, ScreensHearWhenTheyAppearAndDisappearAndGetTheFocus) {
    ScreenRegistry registry;
    ManualMainQueue queue;
    AppWindow window(registry, queue);
    registry.add("Top", [&window] {
        auto screen = std::make_unique<Screen>(window);
        new QPushButton(QStringLiteral("Go"), screen.get());
        return screen;
    });
    window.resize(390, 844);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* bottom = new RecordingScreen(window);
    // Pushing the bottom screen straight onto the stack gives it willAppear and didAppear; pushing
    // Top over it then gives willDisappear.
    window.stack().push(std::unique_ptr<QWidget>(bottom), "Bottom", false);
    // The map sets properties on the new screen before the push, which the next check reads back.
    QWidget* top = window.push("Top", {{QStringLiteral("selectedTab"), 2}}, false);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->property("selectedTab"), 2) << "modes are set before the push";
    EXPECT_EQ(QApplication::focusWidget(), top->findChild<QPushButton*>())
        << "the first control has the focus";
    window.pop(false);
    // The last two entries come from the pop, which brings the bottom screen back.
    EXPECT_EQ(bottom->events, (std::vector<std::string>{"willAppear", "didAppear", "willDisappear",
                                                        "willAppear", "didAppear"}));
    // A name that was never registered gives nullptr.
    EXPECT_EQ(window.push("Nowhere"), nullptr);
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST(CardView, RoundsItsCornersAndDrawsItsShadowBelow) {
    CardView card;
    card.setFillColor(Qt::white);
    card.setCornerRadius(12);
    card.setShadowOffsetWidth(0);
    card.setShadowOffsetHeight(4);
    card.setShadowColor(Qt::black);
    card.setShadowOpacity(0.5);
    card.resize(100, 60);
    // The image starts fully transparent, so any alpha at a pixel comes from the card's own
    // painting.
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Worked points on the 100 × 60 card: (50, 20) lies in the white fill, (0, 0) is cut off by
    // the 12-pixel radius, and (50, 58), near the bottom edge, shows the black shadow moved 4
    // pixels down.
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner is rounded off";
    EXPECT_GT(image.pixelColor(50, 58).alpha(), 0) << "the shadow shows under the card";
    EXPECT_LT(image.pixelColor(50, 58).red(), 128);
    // A fresh card shows its defaults: square corners, zero shadow opacity, and a 2-by-2 shadow
    // offset.
    CardView plain;
    EXPECT_EQ(plain.cornerRadius(), 0);
    EXPECT_EQ(plain.shadowOpacity(), 0);
    EXPECT_EQ(plain.shadowOffsetWidth(), 2);
    EXPECT_EQ(plain.shadowOffsetHeight(), 2);
}

} // namespace
} // namespace qm
