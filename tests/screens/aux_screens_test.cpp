// The feedback, other-apps and privacy screens, and what the home screen does with opened push messages and
// the update check.

#include "core/push_messages.h"
#include "core/settings_store.h"
#include "screens/home_vc.h"
#include "screens/more_apps_cell.h"
#include "screens/more_apps_vc.h"
#include "screens/privacy_policy_view_controller.h"
#include "screens/sendan_error_view_controller.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/local_http_server.h"
#include "ui/alert_overlay.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/progress_overlay.h"
#include "ui/web_image_loader.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Scans every captured console line for an exact whole-line match, so a line that only contains
// the text does not count; with nothing captured it returns false.
bool printed(const test::ConsoleCapture& console, const std::string& line) {
    for (const std::string& l : console.lines())
        if (l == line)
            return true;
    return false;
}

// Feedback ---------------------------------------------------------------------------------------------

class FeedbackTest : public testing::Test {
protected:
    // Every FeedbackTest starts with a non-empty support address, so the mail path has a
    // recipient; the refusal table below builds its own fixtures so that it can clear the address
    // per row.
    void SetUp() override { app.config.supportAddress = "support@quillmark.org"; }
    // EXPECT_NE only records the failure and does not stop the test, so the pointer is returned
    // whether or not the screen opened.
    SendanErrorViewController* open() {
        auto* screen = app.open<SendanErrorViewController>("sendanErrorViewController");
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    // Focus is given and events are processed before the text is set, so the screen's focus-in
    // handling (which clears the placeholder, as the placeholder test shows) runs first, the same
    // order a user's typing goes through.
    void type(SendanErrorViewController* screen, const QString& text) {
        screen->textView()->setFocus();
        QApplication::processEvents();
        screen->textView()->setPlainText(text);
    }
    // The message bar's current text is how these tests read what the screen reported; empty means
    // nothing is showing.
    QString shownMessage() { return app.window->messageBar().currentText(); }
    // Holds the window, config, connectivity flag, the record of opened URLs and the clock that
    // these tests drive by hand.
    test::AppFixture app;
};

// The typed text is 17 characters, but it trims to "exactly 12 c", which is exactly 12 characters;
// the refusal table shows that 11 is rejected, so 12 is the smallest length accepted.
TEST_F(FeedbackTest, TwelveCharactersAfterTrimmingOpenTheMailProgramWithTheTrimmedText) {
    auto* screen = open();
    EXPECT_TRUE(shownMessage().isEmpty());
    type(screen, QStringLiteral("   exactly 12 c\t "));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    // A single opening is expected: a mailto URL whose path is the configured support address.
    ASSERT_EQ(app.urls.opened.size(), 1u);
    const QUrl& mail = app.urls.opened[0];
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "support@quillmark.org");
    // FullyDecoded turns the percent escapes back into characters, so the CRLF breaks in the body
    // can be compared literally.
    const QString body = QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    // The body opens with a header line, a blank line and the label, then the trimmed message
    // padded by one space on each side, all with CRLF breaks.
    EXPECT_TRUE(
        body.startsWith("****** INFORMATION FREE *********\r\n\r\nYour Message \r\n exactly 12 c \r\n"))
        << body.toStdString();
    // Camera and gallery both report YES under the fixture's default permissions.
    EXPECT_TRUE(body.contains("Camera Permission : YES\r\nGallery Permission : YES")) << body.toStdString();
    // The view gets the trimmed text back, not the text as it was typed.
    EXPECT_EQ(screen->textView()->toPlainText(), "exactly 12 c") << "the trimmed text is written back";
    // mailStr keeps the same permission lines with plain \n breaks, a heading and a trailing blank
    // line, unlike the CRLF body that is mailed.
    EXPECT_EQ(screen->mailStr(), "Permission Status:\nCamera Permission : YES\nGallery Permission : YES\n\n");
}

// Each row gets a fresh fixture, so a message or opened URL from one row cannot carry into the
// next.
TEST(Feedback, RefusalsShowTheirMessageAndKeepTheText) {
    struct Row {
        const char* name;
        const char* text;
        bool connected;
        std::string support;
        const char* message;
    };
    // A null text leaves the placeholder in place and is refused like a short message. The offline
    // row uses a long enough text, so the connection check is what refuses it. An empty support
    // address is the case that gives the no-mail message.
    const Row rows[] = {
        {"eleven", "only 11 cha", true, "support@quillmark.org", "Please enter minimum 12 characters."},
        {"placeholder", nullptr, true, "support@quillmark.org", "Please enter minimum 12 characters."},
        {"offline", "a long enough message", false, "support@quillmark.org",
         "Internet connection is not available"},
        {"no mail", "a long enough message", true, "", "Mail services are not available"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::AppFixture fixture;
        fixture.config.supportAddress = row.support;
        fixture.connected = row.connected;
        auto* screen = fixture.open<SendanErrorViewController>("sendanErrorViewController");
        // The clock moves 2000 ms before sending, the same pause used after the opening message in
        // the next test.
        fixture.advance(2000);
        // Rows with text type it the way the fixture helper does: focus first, then process
        // events, then set the text.
        if (row.text) {
            screen->textView()->setFocus();
            QApplication::processEvents();
            screen->textView()->setPlainText(row.text);
        }
        screen->btnSend();
        // The refusal message replaces anything shown, and no URL is opened in any row.
        EXPECT_EQ(fixture.window->messageBar().currentText(), row.message);
        EXPECT_TRUE(fixture.urls.opened.empty());
        // A refusal leaves the typed text as it was, neither trimmed nor cleared; this differs
        // from the successful send above, which writes the trimmed text back.
        if (row.text) {
            EXPECT_EQ(screen->textView()->toPlainText(), row.text);
        }
    }
}

// urls.answer decides which URLs the fixture says can be opened. Here it is every scheme except
// mailto, so the screen reports missing mail services once when it opens and again on send.
TEST_F(FeedbackTest, WithoutAMailProgramOrWhenItFailsToOpenMailServicesAreNotAvailable) {
    // No program for mailto addresses: said when the screen opens and again on sending.
    app.urls.answer = [](const QUrl& url) { return url.scheme() != QLatin1String("mailto"); };
    SendanErrorViewController* screen = open();
    EXPECT_EQ(shownMessage(), "Mail services are not available");
    // The clock moves on so that the message read after sending is a fresh one.
    app.advance(2000);
    type(screen, QStringLiteral("The stamp is too small on my photos."));
    screen->btnSend();
    EXPECT_EQ(shownMessage(), "Mail services are not available");
    EXPECT_TRUE(app.urls.opened.empty());

    // A program is named but does not start.
    app.advance(2000);
    // Now mailto counts as openable, but opens=false makes the open itself fail. The attempt is
    // still recorded, so opened holds one entry while the same refusal message shows.
    app.urls.answer = [](const QUrl&) { return true; };
    app.urls.opens = false;
    screen->btnSend();
    EXPECT_EQ(app.urls.opened.size(), 1u);
    EXPECT_EQ(shownMessage(), "Mail services are not available");
}

// The window must be active before focus changes take effect, so the test waits for activation
// before checking the placeholder.
TEST_F(FeedbackTest, ThePlaceholderGivesWayToTypingAndReturnsWhenLeftEmpty) {
    auto* screen = open();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window.get()));
    EXPECT_EQ(screen->textView()->toPlainText(), "Type your suggestions and feedbacks here.");
    // message() stays empty while the placeholder shows, so the placeholder text is never treated
    // as the user's message.
    EXPECT_TRUE(screen->message().isEmpty());
    screen->textView()->setFocus();
    QApplication::processEvents();
    // Gaining focus clears the placeholder text from the view.
    EXPECT_TRUE(screen->textView()->toPlainText().isEmpty());
    // hidekeyboard removes focus; a view left empty gets the placeholder back once the events are
    // processed.
    screen->hidekeyboard();
    QApplication::processEvents();
    EXPECT_EQ(screen->textView()->toPlainText(), "Type your suggestions and feedbacks here.");
    // The text view carries an accessible name.
    EXPECT_FALSE(screen->textView()->accessibleName().isEmpty());
}

// Authorized gives YES and Denied gives NO, while Restricted and Limited both give an empty status
// rather than NO.
TEST(Feedback, GalleryStatusFollowsTheLibraryAccess) {
    const std::pair<PhotoAuthorization, const char*> rows[] = {{PhotoAuthorization::Authorized, "YES"},
                                                               {PhotoAuthorization::Denied, "NO"},
                                                               {PhotoAuthorization::Restricted, ""},
                                                               {PhotoAuthorization::Limited, ""}};
    for (const auto& [state, text] : rows) {
        test::AppFixture fixture;
        fixture.permissions.photoState = state;
        auto* screen = fixture.open<SendanErrorViewController>("sendanErrorViewController");
        EXPECT_EQ(screen->gallryPermision(), text);
    }
    // NotDetermined makes the screen ask exactly once, and the answer given (Authorized) is what
    // the status then shows.
    test::AppFixture asked;
    asked.permissions.photoState = PhotoAuthorization::NotDetermined;
    asked.permissions.photoAnswer = PhotoAuthorization::Authorized;
    auto* screen = asked.open<SendanErrorViewController>("sendanErrorViewController");
    EXPECT_EQ(asked.permissions.photoRequests, 1);
    EXPECT_EQ(screen->gallryPermision(), "YES");
}

// Home is opened first so that Escape has a screen to go back to; the clock is advanced before
// home is checked on top, and a valid message is still not mailed.
TEST_F(FeedbackTest, EscapeGoesBackWithoutSending) {
    app.open<HomeVC>("HomeVC");
    auto* screen = open();
    type(screen, QStringLiteral("a long enough message"));
    QTest::keyClick(app.window.get(), Qt::Key_Escape);
    app.advance(400);
    EXPECT_NE(qobject_cast<HomeVC*>(app.window->stack().top()), nullptr);
    EXPECT_TRUE(app.urls.opened.empty());
}

// Other apps ---------------------------------------------------------------------------------------------

QByteArray pngBytes(QColor colour) {
    // Builds an 8x8 image of one colour and encodes it as PNG in memory, so the local server
    // returns real image bytes; the pixels read later, (4,4) and (1,1), lie inside it.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// The remote configuration served on 127.0.0.1 with "other_apps_1" = `value`.
class MoreAppsTest : public testing::Test {
protected:
    // The server member is declared before app, so it is constructed first and destroyed last. The
    // config address needs the server's URL, so it is set here before any screen opens.
    void SetUp() override { app.config.remoteConfigAddress = server.url("/config.json").toStdString(); }
    // The config is an object whose other_apps_1 member holds the value as a string, so the app
    // list is JSON nested inside a JSON string.
    void serveValue(const QString& value) {
        const QJsonObject config{{QStringLiteral("other_apps_1"), value}};
        server.serve("/config.json", {200, QJsonDocument(config).toJson()});
    }
    // The fetch counts as finished when the progress overlay hides, whether it succeeded or
    // failed.
    MoreAppsVC* openAndWait() {
        auto* screen = app.open<MoreAppsVC>("MoreAppsVC");
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return !app.window->progress().isVisible(); }));
        return screen;
    }
    test::LocalHttpServer server;
    test::AppFixture app;
};

// The three entries are: a complete one; one with no subname, an icon URL that is not served and
// an unparsable link; and one with a numeric name and a file link.
TEST_F(MoreAppsTest, ListsTheAppsOfTheRemoteValueAndOpensTheirLinks) {
    server.serve("/red.png", {200, pngBytes(Qt::red), "image/png"});
    const QString value = QStringLiteral(R"({"otherapps":[
        {"app_name":"Framer","app_subname":"Frames for photos","app_icon_url":"%1","app_url":"https://example.org/framer"},
        {"app_name":"Quiet","app_icon_url":"%2","app_url":"not a url"},
        {"app_name":7,"app_subname":"Number name","app_icon_url":"%1","app_url":"file:///etc/passwd"}]})")
                              .arg(server.url("/red.png"), server.url("/missing.png"));
    serveValue(value);
    auto* screen = openAndWait();
    // Every entry gets a cell even when its fields are bad; the table shows and lblNot stays
    // hidden.
    ASSERT_EQ(screen->cells().size(), 3u);
    EXPECT_TRUE(screen->tblviewMoreApps()->isVisible());
    EXPECT_FALSE(screen->lblNot()->isVisible());
    EXPECT_EQ(screen->cells()[0]->lblTitle()->text(), "Framer");
    EXPECT_EQ(screen->cells()[0]->lblDesc()->text(), "Frames for photos");
    EXPECT_EQ(screen->cells()[1]->lblDesc()->text(), "") << "no subname shows an empty description";
    EXPECT_EQ(screen->cells()[2]->lblTitle()->text(), "") << "a name that is not a string shows empty";
    EXPECT_FALSE(screen->cells()[2]->accessibleName().isEmpty());

    // Cell 1's icon address answers with nothing, so its current icon is taken as the placeholder
    // to compare against.
    const QImage placeholder = screen->cells()[1]->icon();
    // Cell 0's icon changes once the red PNG arrives, and its centre pixel is red.
    ASSERT_TRUE(test::waitUntil([&] { return screen->cells()[0]->icon() != placeholder; }));
    EXPECT_EQ(screen->cells()[0]->icon().pixelColor(4, 4), QColor(Qt::red));
    // A condition that is never true just lets 200 ms of events run, giving the failed load time
    // to finish before cell 1 is checked.
    test::waitUntil([&] { return false; }, 200);
    EXPECT_EQ(screen->cells()[1]->icon(), placeholder) << "an icon that cannot load keeps the placeholder";

    // Both the install button and the cell itself open the link, which gives two openings for cell
    // 0. Clicking cell 1 ("not a url") and cell 2's install button (a file link) opens nothing.
    QTest::mouseClick(screen->cells()[0]->btnInstall(), Qt::LeftButton);
    QTest::mouseClick(screen->cells()[0], Qt::LeftButton);
    QTest::mouseClick(screen->cells()[1], Qt::LeftButton);
    QTest::mouseClick(screen->cells()[2]->btnInstall(), Qt::LeftButton);
    ASSERT_EQ(app.urls.opened.size(), 2u) << "an invalid or non-web link does nothing";
    EXPECT_EQ(app.urls.opened[0], QUrl("https://example.org/framer"));
    EXPECT_EQ(app.urls.opened[1], QUrl("https://example.org/framer"));
}

// A list is only accepted as a JSON object with an "otherapps" array of objects. An empty array
// still counts as a list with zero rows. Every other shape hides the table, shows lblNot and
// prints "bad json".
TEST(MoreApps, ValuesThatAreNotTheExpectedJsonShowTheLabel) {
    struct Row {
        const char* name;
        std::optional<QString> value;
        bool list;
        std::size_t rows;
    };
    const Row rows[] = {
        {"empty list", QStringLiteral(R"({"otherapps":[]})"), true, 0},
        {"not json", QStringLiteral("{otherapps:"), false, 0},
        {"fragment", QStringLiteral("\"otherapps\""), false, 0},
        {"array root", QStringLiteral(R"([{"otherapps":[]}])"), false, 0},
        {"no member", QStringLiteral(R"({"apps":[]})"), false, 0},
        {"member not an array", QStringLiteral(R"({"otherapps":{"app_name":"x"}})"), false, 0},
        {"array of strings", QStringLiteral(R"({"otherapps":["x"]})"), false, 0},
        {"value missing", std::nullopt, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::LocalHttpServer local;
        test::AppFixture fixture;
        fixture.config.remoteConfigAddress = local.url("/config.json").toStdString();
        const QJsonObject config =
            row.value ? QJsonObject{{QStringLiteral("other_apps_1"), *row.value}} : QJsonObject{};
        local.serve("/config.json", {200, QJsonDocument(config).toJson()});
        // The console is captured before the screen opens, so lines printed while loading are
        // seen.
        test::ConsoleCapture console;
        auto* screen = fixture.open<MoreAppsVC>("MoreAppsVC");
        ASSERT_TRUE(test::waitUntil([&] { return !fixture.window->progress().isVisible(); }));
        EXPECT_EQ(screen->tblviewMoreApps()->isVisible(), row.list);
        EXPECT_EQ(screen->lblNot()->isVisible(), !row.list);
        EXPECT_EQ(screen->cells().size(), row.rows);
        EXPECT_EQ(printed(console, "bad json"), !row.list);
        // Only the empty-list row reaches this branch: the table is visible with zero cells, and a
        // non-empty empty-state text stands in for a blank page.
        if (row.list && row.rows == 0) {
            EXPECT_TRUE(screen->emptyState()->isVisible()) << "an empty list says so, not a blank page";
            EXPECT_FALSE(screen->emptyState()->text().isEmpty());
        }
    }
}

TEST_F(MoreAppsTest, WhileLoadingTheNavigationBarStaysAtTheTop) {
    // This answer is served with its last flag set, and the screen is asserted to be still
    // loading; while it loads, the navigation bar must sit at y 0 and span the screen's width.
    server.serve("/config.json", {200, {}, "application/json", true});
    auto* screen = app.open<MoreAppsVC>("MoreAppsVC");
    ASSERT_TRUE(app.window->progress().isVisible()) << "still loading";
    // activate runs the layout now, so the geometry read below is current.
    screen->layout()->activate();
    auto* bar = screen->findChild<QWidget*>("navigationBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(bar->width(), screen->width());
}

// A list with at least one app keeps the empty state hidden.
TEST_F(MoreAppsTest, AListWithAppsShowsNoEmptyState) {
    serveValue(
        QStringLiteral(R"({"otherapps":[{"app_name":"Framer","app_url":"https://example.org/framer"}]})"));
    auto* screen = openAndWait();
    ASSERT_EQ(screen->cells().size(), 1u);
    EXPECT_FALSE(screen->emptyState()->isVisible());
}

// When offline, the screen sends no request at all, shows lblNot and never leaves the progress
// overlay up.
TEST_F(MoreAppsTest, OfflineNothingIsFetched) {
    app.connected = false;
    serveValue(QStringLiteral(R"({"otherapps":[]})"));
    auto* offline = app.open<MoreAppsVC>("MoreAppsVC");
    test::waitUntil([&] { return false; }, 200);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(offline->lblNot()->isVisible());
    EXPECT_FALSE(app.window->progress().isVisible());
}

// /gone.json is never served, so the fetch fails: progress shows first, then hides, lblNot
// replaces the table and "Config not fetched" is printed.
TEST_F(MoreAppsTest, AFailedFetchShowsTheLabel) {
    app.config.remoteConfigAddress = server.url("/gone.json").toStdString();
    test::ConsoleCapture console;
    auto* screen = app.open<MoreAppsVC>("MoreAppsVC");
    EXPECT_TRUE(app.window->progress().isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !app.window->progress().isVisible(); }));
    EXPECT_TRUE(screen->lblNot()->isVisible());
    EXPECT_FALSE(screen->tblviewMoreApps()->isVisible());
    EXPECT_TRUE(printed(console, "Config not fetched"));
}

// Two loads of one address made before any answer share a single request. A third load after the
// answer is served from the cache synchronously, so got holds three images without waiting, and
// fetchCount stays at 1.
TEST(WebImageLoader, FetchesEachAddressOnceAndAnswersRepeatsFromTheCache) {
    test::LocalHttpServer server;
    server.serve("/icon.png", {200, pngBytes(Qt::blue), "image/png"});
    server.serve("/text", {200, "not an image", "text/plain"});
    WebImageLoader loader;
    QObject context;
    std::vector<QImage> got;
    loader.load(QUrl(server.url("/icon.png")), &context, [&](const QImage& image) { got.push_back(image); });
    loader.load(QUrl(server.url("/icon.png")), &context, [&](const QImage& image) { got.push_back(image); });
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(server.requests().size(), 1u) << "two waiters share one fetch";
    loader.load(QUrl(server.url("/icon.png")), &context, [&](const QImage& image) { got.push_back(image); });
    ASSERT_EQ(got.size(), 3u) << "answered from the cache at once";
    EXPECT_EQ(got[2].pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(loader.fetchCount(), 1);

    bool failed = false;
    // Bytes that do not decode as an image reach the callback as a null QImage.
    loader.load(QUrl(server.url("/text")), &context, [&](const QImage& image) { failed = image.isNull(); });
    EXPECT_TRUE(test::waitUntil([&] { return failed; }));
}

// Privacy --------------------------------------------------------------------------------------------------

TEST(PrivacyPolicy, OpensThePageOnceWithItsTitle) {
    test::AppFixture app;
    app.config.privacyAddress = "https://quillmark.org/privacy";
    // The screen is opened with a "bool" argument set to true; it shows its title and opens the
    // configured page once, with lblnot hidden.
    auto* screen = app.open<PrivacyPolicyViewController>("privacyPolicyViewController", {{"bool", true}});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->lblNavigation()->text(), "Privacy Policy");
    ASSERT_EQ(app.urls.opened.size(), 1u);
    EXPECT_EQ(app.urls.opened[0], QUrl("https://quillmark.org/privacy"));
    EXPECT_FALSE(screen->lblnot()->isVisible());
    // Pushing another screen and popping back brings this screen up again without a second
    // opening.
    app.window->push("PreviewVC", {}, false);
    app.window->pop(false);
    EXPECT_EQ(app.urls.opened.size(), 1u) << "coming back does not open it again";
}

// When offline, nothing is opened, lblnot shows in place of the hidden web view, and "No internet
// connection" is printed.
TEST(PrivacyPolicy, OfflineNothingIsOpenedAndTheLabelShows) {
    test::AppFixture app;
    app.connected = false;
    app.config.privacyAddress = "https://quillmark.org/privacy";
    test::ConsoleCapture console;
    auto* screen = app.open<PrivacyPolicyViewController>("privacyPolicyViewController", {{"bool", true}});
    EXPECT_TRUE(app.urls.opened.empty());
    EXPECT_TRUE(screen->lblnot()->isVisible());
    EXPECT_FALSE(screen->webView()->isVisible());
    EXPECT_TRUE(printed(console, "No internet connection"));
}

// Home: push messages and the update alert -----------------------------------------------------------------

TEST(HomePush, AMessageThatStartedTheAppShowsItsAlertOnceWhenHomeAppears) {
    test::AppFixture app;
    app.setUpStamp();
    // PushMessages shares the home store, so a push handled before any HomeVC exists leaves its
    // state there for the home screen to act on.
    PushMessages push(app.home.store());
    app.services.push = &push;
    PushMessage message;
    message.type = "message";
    message.title = "New fonts are in";
    // A "message" push carries its text in title, and it is handled before the home screen is
    // presented.
    push.handlePushOpened(message);

    auto* home = qobject_cast<HomeVC*>(
        app.window->present(std::make_unique<HomeVC>(app.services, *app.window), "HomeVC", false));
    ASSERT_NE(home, nullptr);
    // On presentation, home shows the alert with a fixed title and the push title as its message,
    // and setnotificationBool is left false, so the alert is not raised again.
    ASSERT_TRUE(app.window->alerts().isShowing());
    EXPECT_EQ(app.window->alerts().current().title, "Quillmark");
    EXPECT_EQ(app.window->alerts().current().message, "New fonts are in");
    EXPECT_FALSE(app.home.store().getBool("setnotificationBool"));

    // Opened while home is up: the observer clears the flag, so nothing happens on the next appearance.
    app.window->alerts().press(0);
    PushMessage link;
    link.type = "link";
    link.title = "https://quillmark.org/news";
    // A link handled while home is already up still leaves the flag false, so the next
    // viewWillAppear opens nothing.
    push.handlePushOpened(link);
    EXPECT_FALSE(app.home.store().getBool("setnotificationBool"));
    home->viewWillAppear();
    EXPECT_TRUE(app.urls.opened.empty());
}

TEST(HomePush, ALinkStartingTheAppOpensOnlyWebAddresses) {
    // Of the three addresses, only the https one is opened; the file and mailto links are dropped.
    for (const auto& [address, opens] :
         {std::pair{"https://quillmark.org/news", true}, std::pair{"file:///home/user/.bashrc", false},
          std::pair{"mailto:x@example.org", false}}) {
        SCOPED_TRACE(address);
        test::AppFixture app;
        PushMessages push(app.home.store());
        app.services.push = &push;
        PushMessage message;
        message.type = "link";
        message.title = address;
        push.handlePushOpened(message);
        // This HomeVC is built on the stack and never pushed, and viewWillAppear is called by hand
        // to run the appear step that acts on the stored push.
        HomeVC home(app.services, *app.window);
        home.viewWillAppear();
        EXPECT_EQ(app.urls.opened.size(), opens ? 1u : 0u);
    }
}

// The lookup reports version 3.2, and viewDidAppear fetches it in the background; the alert
// message names that version, including its trailing space.
TEST(HomeUpdate, ANewerStoreVersionShowsTheAlertAndUpdateNowNeedsAConnection) {
    test::LocalHttpServer server;
    server.serve("/br/lookup",
                 {200, R"({"results":[{"version":"3.2","trackViewUrl":"https://store.example/q"}]})"});
    test::AppFixture app;
    app.setUpStamp();
    app.config.bundleId = "org.quillmark.app";
    app.config.storeLookupAddress = server.url("/br/lookup").toStdString();
    app.config.storePageAddress = "https://quillmark.org/app";
    HomeVC home(app.services, *app.window);
    home.viewDidAppear();
    ASSERT_TRUE(test::waitUntil([&] { return app.window->alerts().isShowing(); }));
    EXPECT_EQ(app.window->alerts().current().title, "New Version Available");
    EXPECT_EQ(app.window->alerts().current().message,
              "A new version of Quillmark Application is available,Please update to version 3.2 ");
    // When offline, the first alert button shows the connection message and opens nothing.
    app.connected = false;
    app.window->alerts().press(0);
    EXPECT_EQ(app.window->messageBar().currentText(), "Internet connection is not available");
    EXPECT_TRUE(app.urls.opened.empty());

    app.connected = true;
    // showAppUpdateAlert raises the alert again without a new lookup. Online, its first button
    // opens the configured store page, not the trackViewUrl from the lookup.
    home.showAppUpdateAlert(QStringLiteral("3.2"));
    app.window->alerts().press(0);
    ASSERT_EQ(app.urls.opened.size(), 1u);
    EXPECT_EQ(app.urls.opened[0], QUrl("https://quillmark.org/app"));

    // A second viewDidAppear on the same HomeVC sends no new lookup; the server still records only
    // one request after 200 ms.
    home.viewDidAppear();
    test::waitUntil([&] { return false; }, 200);
    EXPECT_EQ(server.requests().size(), 1u) << "checked once per home screen";
}

} // namespace
} // namespace qm
