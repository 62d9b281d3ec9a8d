/*
 * Tests how FeedbackMail builds a support e-mail. It covers the body made from the message, the
 * device facts, the permission block and a summary of the stamp settings; the mailto URL; the
 * rules that refuse a message; and the helpers for country and version text. The summary reads a
 * SettingsStore from a temporary home, and the date is formatted through a DateStampFormatter
 * pinned to one instant, locale and zone, so every expected string can be compared exactly.
 * Spacing, commas and the final full stop are all part of the expected text.
 */
#include "pipeline/feedback_mail.h"

#include "core/settings_store.h"
#include "stamp/date_stamp_formatter.h"
#include "support/temp_home.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace qm {
namespace {

// 2024-07-03 09:05 in New York.
const auto kInstant = std::chrono::system_clock::time_point(std::chrono::seconds(1720011900));

// Clock, locale and zone are all fixed, so the date sample in the summary is the same text on
// every machine.
DateStampFormatter fixedDates() {
    return DateStampFormatter([] { return kInstant; }, "en_US", "America/New_York");
}

// Colours print as #RRGGBB from channels times 255 with the fraction dropped: 0.5 gives 127.5, so
// 7F; 0.031 and 0.11 give 7.9 and 28.05, so 07 and 1C. The logo colour is never stored and prints
// #000000, and the empty gallery status leaves nothing after its colon.
TEST(FeedbackMail, TheBodyIsExactForAFixedSetOfSettings) {
    test::TempHome home;
    SettingsStore& store = home.store();
    store.setInt("setFontStyleInt", 7);
    store.setString("setStampSize", "M");
    store.setString("setLogoPosition", "Top of Text");
    store.setString("position", "Top Right");
    store.storeColor({1, 0.5, 0, 1}, "saveColor");
    store.setBool("getDateTimeStamp", true);
    store.setString("getDateFormat", "dd-MM-yyyy HH:mm");
    store.setInt("getDateFontSize", 14);
    store.setInt("setDateFormatInt", 3);
    store.setInt("getDSlocationInt", 8);
    store.storeColor({0.031, 0.11, 1, 1}, "getDSColor");

    const DeviceFacts device{"3.1.4", "Pixel 8", "12.4.0", "United States"};
    const std::string body = FeedbackMail::body("The date stamp is cut off\non tall photos", device,
                                                FeedbackMail::permissionBlock("YES", ""),
                                                FeedbackMail::settingsSummary(store, fixedDates()));
    EXPECT_EQ(
        body,
        "****** INFORMATION FREE *********\n\nYour Message \n The date stamp is cut off\non tall photos"
        " \n\nDevice Information-\nQuillmark - iOS \nVersion : 3.1.4\nDevice Name : Pixel 8"
        "\nOS Version : 12.4.0\nCountry : United States\n\n"
        "Permission Status:\nCamera Permission : YES\nGallery Permission : \n\n"
        " \n\nFont Style : 7,\nStamp Size : M,\nLogo Position : Top of Text,\nStamp Position : Top Right"
        ",\nFont Color : #FF7F00,\nLogo Color : #000000"
        "\n\nDateTime Stamp Enabled : ON\nType : 03-07-2024 09:05,\nSize : 14,\nFormat : 3"
        ",\nPosition : 8,\nColor : #071CFF.");
}

// With nothing stored, numbers are 0, colours #000000 and the switch OFF, and the names take their
// defaults. The date sample comes out in a different form, because no date format is stored.
TEST(FeedbackMail, AnEmptyStoreGivesTheDefaults) {
    test::TempHome home;
    EXPECT_EQ(
        FeedbackMail::settingsSummary(home.store(), fixedDates()),
        " \n\nFont Style : 0,\nStamp Size : S,\nLogo Position : Left to Text,\nStamp Position : Bottom Left"
        ",\nFont Color : #000000,\nLogo Color : #000000\n\nDateTime Stamp Enabled : OFF\n"
        "Type : 07/03/24 09:05 AM,\nSize : 0,\nFormat : 0,\nPosition : 0,\nColor : #000000.");
}

// The message carries &, ?, =, a CR LF with a header line, % and #. Every one must be
// percent-encoded inside body, so the query decodes to exactly the subject and the body, with no
// fragment, and the body comes back unchanged.
TEST(FeedbackMail, TheMailtoAddressCarriesOnlyRecipientSubjectAndBody) {
    const std::string hostile =
        "Hi &cc=boss@example.org&bcc=x@example.org?subject=Spam\r\nBcc: y@example.org "
        "100% #sure é";
    auto url = FeedbackMail::mailtoUrl("support@quillmark.org", FeedbackMail::subject, hostile);
    ASSERT_TRUE(url) << url.error().describe();
    EXPECT_EQ(url->scheme(), "mailto");
    EXPECT_EQ(url->path(), "support@quillmark.org");
    EXPECT_FALSE(url->hasFragment());
    const QUrlQuery query(*url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "subject");
    EXPECT_EQ(items[0].second, "Quillmark - iOS");
    EXPECT_EQ(items[1].first, "body");
    EXPECT_EQ(items[1].second.toStdString(), hostile);
    EXPECT_EQ(url->toEncoded().toStdString(),
              "mailto:support@quillmark.org?subject=Quillmark%20-%20iOS&body=Hi%20%26cc%3Dboss%40example.org%"
              "26bcc%3D"
              "x%40example.org%3Fsubject%3DSpam%0D%0ABcc%3A%20y%40example.org%20100%25%20%23sure%20%C3%A9");

    // A bare LF and a CR LF both come out as %0D%0A, so line breaks in the body are encoded as CR
    // LF.
    auto lines = FeedbackMail::mailtoUrl("support@quillmark.org", "s", "a\nb\r\nc");
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->toEncoded().endsWith("body=a%0D%0Ab%0D%0Ac")) << lines->toEncoded().toStdString();
}

TEST(FeedbackMail, ARecipientMustBeOnePlainAddress) {
    // Refused: empty, no @, an empty part on either side of @, and any ?, comma, space, & or #.
    for (const char* bad : {"", "support", "a@b?cc=c@d", "a@b,c@d", "a b@c", "a@b&x", "a@b#x", "@b", "a@"})
        EXPECT_FALSE(FeedbackMail::mailtoUrl(bad, "s", "b")) << bad;
}

TEST(FeedbackMail, MessagesAreTrimmedOfBlanksAndCheckedInOrder) {
    // The no-break space at the ends is trimmed along with spaces and tabs, but newlines are kept.
    EXPECT_EQ(FeedbackMail::trimBlanks(QStringLiteral(" \t Hello there \u00a0 ")),
              QStringLiteral("Hello there"));
    EXPECT_EQ(FeedbackMail::trimBlanks(QStringLiteral("\nHello\n")), QStringLiteral("\nHello\n"));

    using R = FeedbackRefusal;
    struct Row {
        const char* message;
        bool connected;
        bool mail;
        std::optional<R> refusal;
    };
    // The rows fix the order of checks: offline comes first, then a message under 12 characters,
    // then missing mail. The placeholder text is refused as too short, and the last two rows
    // differ by one trailing character, which puts them on either side of the limit.
    const Row rows[] = {
        {"exactly 12 c", true, true, std::nullopt},
        {"only 11 cha", true, true, R::TooShort},
        {"", true, true, R::TooShort},
        {FeedbackMail::placeholder, true, true, R::TooShort},
        {"exactly 12 c", false, true, R::Offline},
        {"short", false, false, R::Offline},
        {"exactly 12 c", true, false, R::NoMail},
        {"short", true, false, R::TooShort},
        {"\xF0\x9F\x93\xB7\xF0\x9F\x93\xB7\xF0\x9F\x93\xB7 nine mor", true, true, std::nullopt},
        {"\xF0\x9F\x93\xB7\xF0\x9F\x93\xB7\xF0\x9F\x93\xB7 eight m", true, true, R::TooShort},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FeedbackMail::refusal(QString::fromUtf8(row.message), row.connected, row.mail), row.refusal)
            << row.message;
}

TEST(FeedbackMail, DeviceFactsTextForms) {
    // The country is the text in the parentheses, commas included; with no parentheses, or no
    // closing one, it is empty.
    EXPECT_EQ(FeedbackMail::countryFromDisplayName("English (United States)"), "United States");
    EXPECT_EQ(FeedbackMail::countryFromDisplayName("Welsh (United Kingdom, Traditional)"),
              "United Kingdom, Traditional");
    EXPECT_EQ(FeedbackMail::countryFromDisplayName("English"), "");
    EXPECT_EQ(FeedbackMail::countryFromDisplayName("Broken (no end"), "");
    // Missing parts become 0, parts past the third are dropped, "04" becomes 4, and text that is
    // not a number gives 0.0.0.
    EXPECT_EQ(FeedbackMail::threePartVersion("12"), "12.0.0");
    EXPECT_EQ(FeedbackMail::threePartVersion("22.04"), "22.4.0");
    EXPECT_EQ(FeedbackMail::threePartVersion("6.1.5.9"), "6.1.5");
    EXPECT_EQ(FeedbackMail::threePartVersion("unknown"), "0.0.0");
}

} // namespace
} // namespace qm
