/*
 * Checks what StampComposer writes into a StampTemplate from SettingsStore values. The tests cover
 * the device and credit line texts with their prefixes, device-name shortening, a given device
 * name, which labels carry which line, text and date colours with the date label, and the logo
 * views. Each case writes settings into a fresh store under test::TempHome. It then builds a
 * composer through composerFor, which pins the date clock and makes fonts named after the asked
 * family. deviceLine, creditLine and stampDeviceName read texts directly, while applyContent fills
 * a template and may write a repaired prefix index back to the store.
 */
#include "core/settings_store.h"
#include "stamp/custom_logo_store.h"
#include "stamp/stamp_composer.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace qm {
namespace {

using namespace std::chrono_literals;
using Setup = std::function<void(SettingsStore&)>;

// The clock always returns the same instant and the locale and zone are pinned, so date texts do
// not depend on when or where the tests run.
DateStampFormatter fixedDate() {
    const auto instant = std::chrono::sys_days{std::chrono::year{2022} / 3 / 3} + 10h + 4min;
    return DateStampFormatter([instant] { return instant; }, "en_US", "UTC");
}

// Fonts named after what was asked, so the tests can read back which stored name was used.
QFont namedFont(const std::string& name, double size) {
    QFont font(QString::fromStdString(name));
    font.setPointSizeF(size);
    return font;
}

// Every composer here uses a 320-point screen width, the fixed clock and fonts named after the
// stored family, which later tests read back through font.family().
StampComposer composerFor(SettingsStore& store) {
    StampComposer composer(store, 320);
    composer.setDateFormatter(fixedDate());
    composer.setFontSource(namedFont);
    return composer;
}

// One table case: a description shown on failure, a setup that writes settings into a fresh store,
// and the two expected line texts.
struct LineRow {
    const char* what;
    Setup setup;
    const char* deviceLine;
    const char* creditLine;
};

TEST(StampContent, LineTexts) {
    // Together the rows pin these rules: prefixes and the device name lose surrounding spaces and
    // tabs, but the credit name does not; every "None" inside a prefix is removed,
    // case-sensitively, but never from a name; an empty prefix list or a negative index gives the
    // bare name; a model-list name that is chosen but absent falls back to the default even when a
    // typed name exists. Trace: list {"None", "NoneSuch", "ANoneBNone"} at index 1 picks
    // "NoneSuch", which becomes "Such" and joins "Cam" with one space as "Such Cam".
    const LineRow rows[] = {
        {"prefix None gives the bare name",
         [](SettingsStore& s) {
             (void)s.setString("setCustomDeviceName", "iPhone 13");
             (void)s.setInt("setQuillmarkIndex", 0);
             (void)s.setInt("setShotByIndex", 0);
             (void)s.setString("setShotByName", "Ann");
         },
         "iPhone 13", "Ann"},
        {"second built-in prefixes",
         [](SettingsStore& s) {
             (void)s.setString("setCustomDeviceName", "iPhone 13");
             (void)s.setInt("setQuillmarkIndex", 1);
             (void)s.setInt("setShotByIndex", 1);
         },
         "Quillmark iPhone 13", "By Your Name"},
        {"last built-in prefixes",
         [](SettingsStore& s) {
             (void)s.setString("setCustomDeviceName", "Pixel");
             (void)s.setInt("setQuillmarkIndex", 5);
             (void)s.setInt("setShotByIndex", 5);
             (void)s.setString("setShotByName", "Bo");
         },
         "Taken With Pixel", "Taken By Bo"},
        {"custom prefix padded with spaces",
         [](SettingsStore& s) {
             (void)s.setStringList("setShotBYArr", {"None", "  Shot  "});
             (void)s.setInt("setShotByIndex", 1);
             (void)s.setString("setShotByName", "X");
             (void)s.setString("setCustomDeviceName", "D");
         },
         "D", "Shot X"},
        {"tabs are trimmed too",
         [](SettingsStore& s) {
             (void)s.setStringList("setQuillmarkArr", {"None", "\tShot With\t"});
             (void)s.setInt("setQuillmarkIndex", 1);
             (void)s.setString("setCustomDeviceName", "D\t");
         },
         "Shot With D", "Your Name"},
        {"None inside a word loses those letters",
         [](SettingsStore& s) {
             (void)s.setStringList("setQuillmarkArr", {"None", "NoneSuch", "ANoneBNone"});
             (void)s.setInt("setQuillmarkIndex", 1);
             (void)s.setString("setCustomDeviceName", "Cam");
         },
         "Such Cam", "Your Name"},
        {"None is case-sensitive",
         [](SettingsStore& s) {
             (void)s.setStringList("setQuillmarkArr", {"none", "NONE"});
             (void)s.setInt("setQuillmarkIndex", 1);
             (void)s.setString("setCustomDeviceName", "Cam");
         },
         "NONE Cam", "Your Name"},
        {"None in a name is kept",
         [](SettingsStore& s) {
             (void)s.setInt("setQuillmarkIndex", 0);
             (void)s.setString("setCustomDeviceName", "NoneX");
             (void)s.setInt("setShotByIndex", 0);
             (void)s.setString("setShotByName", "None");
         },
         "NoneX", "None"},
        {"the credit name is not trimmed before joining",
         [](SettingsStore& s) {
             (void)s.setInt("setShotByIndex", 1);
             (void)s.setString("setShotByName", "  Ann  ");
             (void)s.setInt("setQuillmarkIndex", 0);
         },
         "IPHONE", "By   Ann"},
        {"no device name at all", [](SettingsStore& s) { (void)s.setInt("setQuillmarkIndex", 0); }, "IPHONE",
         "Your Name"},
        {"model list name chosen but absent",
         [](SettingsStore& s) {
             (void)s.setBool("getTblViewBool", true);
             (void)s.setString("setCustomDeviceName", "Typed");
             (void)s.setInt("setQuillmarkIndex", 0);
         },
         "IPHONE", "Your Name"},
        {"model list name chosen",
         [](SettingsStore& s) {
             (void)s.setBool("getTblViewBool", true);
             (void)s.setString("setDeviceName", "iPhone 14 Pro");
             (void)s.setString("setCustomDeviceName", "Typed");
             (void)s.setInt("setQuillmarkIndex", 2);
         },
         "Shot With iPhone 14 Pro", "Your Name"},
        {"an empty prefix list leaves the bare name",
         [](SettingsStore& s) {
             (void)s.setStringList("setQuillmarkArr", {});
             (void)s.setStringList("setShotBYArr", {});
             (void)s.setString("setCustomDeviceName", "Cam");
             (void)s.setString("setShotByName", "Ann");
         },
         "Cam", "Ann"},
        {"a negative index reads entry 0",
         [](SettingsStore& s) {
             (void)s.setInt("setQuillmarkIndex", -3);
             (void)s.setInt("setShotByIndex", -1);
             (void)s.setString("setCustomDeviceName", "Cam");
         },
         "Cam", "Your Name"},
    };
    // A fresh TempHome per row keeps one row's settings out of the next; the composer is built
    // only after the row's setup has run.
    for (const LineRow& row : rows) {
        test::TempHome home;
        row.setup(home.store());
        const StampComposer composer = composerFor(home.store());
        EXPECT_EQ(composer.deviceLine(), row.deviceLine) << row.what;
        EXPECT_EQ(composer.creditLine(), row.creditLine) << row.what;
    }
}

TEST(StampContent, IpadProShortening) {
    // Only the six listed stored strings are shortened; a later generation, other letter case or a
    // leading space prints unchanged.
    const struct {
        const char* stored;
        const char* printed;
    } rows[] = {
        {"iPad Pro (9.7-inch)", "iPad Pro"},
        {"iPad Pro (12.9-inch)", "iPad Pro"},
        {"iPad Pro (12.9-inch) (2nd generation)", "iPad Pro"},
        {"iPad Pro (10.5-inch)", "iPad Pro"},
        {"iPad Pro (11-inch)", "iPad Pro"},
        {"iPad Pro (12.9-inch) (3rd generation)", "iPad Pro"},
        {"iPad Pro (11-inch) (2nd generation)", "iPad Pro (11-inch) (2nd generation)"},
        {"iPad Pro (12.9-inch) (4th generation)", "iPad Pro (12.9-inch) (4th generation)"},
        {"ipad pro (9.7-inch)", "ipad pro (9.7-inch)"},
        {" iPad Pro (10.5-inch)", " iPad Pro (10.5-inch)"},
    };
    // getTblViewBool picks the source: false reads setCustomDeviceName, true reads setDeviceName,
    // and both get the same shortening.
    for (const bool fromModelList : {false, true}) {
        for (const auto& row : rows) {
            test::TempHome home;
            (void)home.store().setBool("getTblViewBool", fromModelList);
            (void)home.store().setString(fromModelList ? "setDeviceName" : "setCustomDeviceName", row.stored);
            EXPECT_EQ(composerFor(home.store()).stampDeviceName(), row.printed) << row.stored;
        }
    }
}

TEST(StampContent, AGivenDeviceNameReplacesTheStoredOneInEveryLine) {
    test::TempHome home;
    SettingsStore& store = home.store();
    (void)store.setString("setCustomDeviceName", "Stored Name");
    (void)store.setInt("setQuillmarkIndex", 2);
    (void)store.setString("setShotByName", "Ann");
    StampComposer composer = composerFor(store);
    // The given name wins over the stored one in stampDeviceName, deviceLine and both device
    // labels; std::nullopt returns to the stored name.
    composer.setDeviceName("Canon EOS R5");
    EXPECT_EQ(composer.stampDeviceName(), "Canon EOS R5");
    EXPECT_EQ(composer.deviceLine(), "Shot With Canon EOS R5");
    StampTemplate stamp;
    composer.applyContent(stamp);
    EXPECT_EQ(stamp.lblDname.text, "Shot With Canon EOS R5");
    EXPECT_EQ(stamp.lblDeviceNameTop.text, "Shot With Canon EOS R5");
    // The printed name follows the same shortening as a stored one.
    composer.setDeviceName("iPad Pro (12.9-inch) (3rd generation)");
    EXPECT_EQ(composer.stampDeviceName(), "iPad Pro");
    composer.setDeviceName(std::nullopt);
    EXPECT_EQ(composer.stampDeviceName(), "Stored Name");
}

TEST(StampContent, OutOfRangeDevicePrefixIndexIsRepairedByApplyContentOnly) {
    test::TempHome home;
    SettingsStore& store = home.store();
    (void)store.setInt("setQuillmarkIndex", 6);
    (void)store.setInt("setShotByIndex", 9);
    (void)store.setString("setCustomDeviceName", "Cam");
    // Index 6 is past the built-in device prefixes (LineTexts uses 5 as the last), so entry 0 is
    // read. deviceLine only reads; applyContent stores 0 back into setQuillmarkIndex, yet leaves
    // the out-of-range setShotByIndex at 9 while still printing the entry-0 credit.
    StampComposer composer = composerFor(store);
    EXPECT_EQ(composer.deviceLine(), "Cam");
    EXPECT_EQ(store.getInt("setQuillmarkIndex"), 6);
    StampTemplate stamp;
    composer.applyContent(stamp);
    EXPECT_EQ(stamp.lblDname.text, "Cam");
    EXPECT_EQ(stamp.lblShotBy.text, "Your Name");
    EXPECT_EQ(store.getInt("setQuillmarkIndex"), 0);
    EXPECT_EQ(store.getInt("setShotByIndex"), 9);

    // A composer over a read-only store uses entry 0 without storing anything.
    (void)store.setInt("setQuillmarkIndex", 7);
    // Binding a const reference picks the constructor over a read-only store; that composer still
    // falls back to entry 0 but leaves the stored 7 in place.
    const SettingsStore& readOnly = store;
    StampComposer reader(readOnly, 320);
    reader.setFontSource(namedFont);
    StampTemplate other;
    reader.applyContent(other);
    EXPECT_EQ(other.lblDname.text, "Cam");
    EXPECT_EQ(store.getInt("setQuillmarkIndex"), 7);
}

TEST(StampContent, WhichLabelCarriesWhichLine) {
    // "old" in a row means applyContent left that label alone. With both lines on, the two-line
    // labels and both top labels are written and lblStamp is untouched; with one line off, the
    // remaining line goes only to lblStamp and lblDeviceNameTop; with both off, no text is
    // written.
    const struct {
        bool deviceOff, creditOff;
        const char *lblStamp, *lblDname, *lblShotBy, *lblDeviceNameTop, *lblShotByTop;
    } rows[] = {
        {false, false, "old", "Shot With Cam", "By Ann", "Shot With Cam", "By Ann"},
        {false, true, "Shot With Cam", "old", "old", "Shot With Cam", "old"},
        {true, false, "By Ann", "old", "old", "By Ann", "old"},
        {true, true, "old", "old", "old", "old", "old"},
    };
    for (const auto& row : rows) {
        test::TempHome home;
        SettingsStore& store = home.store();
        (void)store.setString("setCustomDeviceName", "Cam");
        (void)store.setInt("setQuillmarkIndex", 2);
        (void)store.setInt("setShotByIndex", 1);
        (void)store.setString("setShotByName", "Ann");
        (void)store.setBool("getQuillmark", row.deviceOff);
        (void)store.setBool("getShotBy", row.creditOff);
        StampTemplate stamp;
        // Pre-filling with "old" tells written labels from untouched ones.
        for (StampLabel* label : {&stamp.lblStamp, &stamp.lblDname, &stamp.lblShotBy, &stamp.lblDeviceNameTop,
                                  &stamp.lblShotByTop})
            label->text = "old";
        composerFor(store).applyContent(stamp);
        const std::string what = std::string(row.deviceOff ? "device off" : "device on") +
                                 (row.creditOff ? ", credit off" : ", credit on");
        EXPECT_EQ(stamp.lblStamp.text, row.lblStamp) << what;
        EXPECT_EQ(stamp.lblDname.text, row.lblDname) << what;
        EXPECT_EQ(stamp.lblShotBy.text, row.lblShotBy) << what;
        EXPECT_EQ(stamp.lblDeviceNameTop.text, row.lblDeviceNameTop) << what;
        EXPECT_EQ(stamp.lblShotByTop.text, row.lblShotByTop) << what;
        for (const StampLabel* label : {&stamp.lblStamp, &stamp.lblDname, &stamp.lblShotBy,
                                        &stamp.lblDeviceNameTop, &stamp.lblShotByTop}) {
            // Shrink-to-fit with a 0.2 floor is set on all five labels, whether or not their text
            // was written.
            EXPECT_TRUE(label->adjustsFontSizeToFitWidth);
            EXPECT_EQ(label->minimumScaleFactor, 0.2);
        }
    }
}

TEST(StampContent, TextColoursAndDateLabel) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // An empty store gives black text and a hidden date label.
    StampTemplate stamp;
    composerFor(store).applyContent(stamp);
    EXPECT_EQ(stamp.lblDname.textColor, Color::black());
    EXPECT_EQ(stamp.lblDate.textColor, Color::black());
    // Date stamp off: hidden and empty, but its font and colour are still set.
    EXPECT_TRUE(stamp.lblDate.hidden);
    EXPECT_EQ(stamp.lblDate.text, "");
    EXPECT_EQ(stamp.lblDate.font.family(), "Helvetica Neue");
    EXPECT_TRUE(stamp.lblDate.frame.isEmpty());

    // Two different colours, so text and date colours crossing over would fail.
    const Color text{0.2, 0.4, 0.6, 1};
    const Color date{1, 0.5, 0, 0.8};
    store.storeColor(text, "saveColor");
    store.storeColor(date, "getDSColor");
    (void)store.setBool("getDateTimeStamp", true);
    (void)store.setString("getDateFormat", "EEEE, dd'th' MMM yyyy");
    (void)store.setString("getDateFontFormat", "Courier");
    (void)store.setInt("getDateFontSize", 27);
    // The same template is reused, so the date's earlier hidden state and empty frame must be
    // overwritten.
    composerFor(store).applyContent(stamp);
    for (const StampLabel* label :
         {&stamp.lblStamp, &stamp.lblDname, &stamp.lblShotBy, &stamp.lblDeviceNameTop, &stamp.lblShotByTop})
        EXPECT_EQ(label->textColor, text);
    EXPECT_EQ(stamp.lblDate.textColor, date);
    EXPECT_FALSE(stamp.lblDate.hidden);
    EXPECT_EQ(stamp.lblDate.text, "Thursday, 03rd Mar 2022");
    EXPECT_EQ(stamp.lblDate.font.family(), "Courier");
    EXPECT_EQ(stamp.lblDate.font.pointSizeF(), 27);
    EXPECT_EQ(stamp.lblDate.frame.topLeft(), QPointF(0, 0));
    // composerFor sets no measure, so the frame is sized by StampComposer::measureText on the
    // date's own text and font, with its top-left at the origin.
    EXPECT_EQ(stamp.lblDate.frame.size(), StampComposer::measureText(stamp.lblDate.text, stamp.lblDate.font));
}

TEST(StampContent, AHiddenDateIsNeverFormatted) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // Counts clock reads to show that the date is formatted only when the date stamp is on, and
    // once per applyContent.
    int clockReads = 0;
    StampComposer composer(store, 320);
    composer.setDateFormatter(DateStampFormatter(
        [&clockReads] {
            ++clockReads;
            return std::chrono::system_clock::time_point(
                std::chrono::sys_days{std::chrono::year{2022} / 3 / 3});
        },
        "en_US", "UTC"));
    composer.setFontSource(namedFont);
    StampTemplate stamp;
    composer.applyContent(stamp);
    EXPECT_EQ(clockReads, 0);
    EXPECT_EQ(stamp.lblDate.text, "");

    (void)store.setBool("getDateTimeStamp", true);
    composer.applyContent(stamp);
    EXPECT_EQ(clockReads, 1);
    EXPECT_FALSE(stamp.lblDate.text.empty());
}

TEST(StampContent, BuiltInLogoIsTintedArtworkInBothViews) {
    test::TempHome home;
    SettingsStore& store = home.store();
    (void)store.setInt("getSelectedImageIndex", 9);
    store.storeColor({1, 0, 0, 1}, "setlogoColor");
    StampTemplate stamp;
    composerFor(store).applyContent(stamp);
    // A built-in logo arrives as SVG text with a tint, and both views get identical artwork and
    // tint.
    ASSERT_FALSE(stamp.imgViewStamp.svg.isEmpty());
    EXPECT_TRUE(stamp.imgViewStamp.svg.contains("<svg"));
    EXPECT_EQ(stamp.imgViewStamp.tint, (Color{1, 0, 0, 1}));
    EXPECT_EQ(stamp.imgViewTop.svg, stamp.imgViewStamp.svg);
    EXPECT_EQ(stamp.imgViewTop.tint, stamp.imgViewStamp.tint);

    // No logo colour stored: black. An index past the list shows the first logo.
    StampTemplate first;
    (void)store.remove("setlogoColor");
    (void)store.setInt("getSelectedImageIndex", 0);
    composerFor(store).applyContent(first);
    StampTemplate beyond;
    (void)store.setInt("getSelectedImageIndex", 28);
    // 28 is past the end of the built-in list, so it falls back to logo 0 and must match first.
    composerFor(store).applyContent(beyond);
    EXPECT_EQ(beyond.imgViewStamp.svg, first.imgViewStamp.svg);
    // Logo 9 differs from logo 0, so the equality above does not hold for every index.
    EXPECT_NE(first.imgViewStamp.svg, stamp.imgViewStamp.svg);
    EXPECT_EQ(beyond.imgViewStamp.tint, Color::black());
}

TEST(StampContent, CustomLogoIsShownUntinted) {
    test::TempHome home;
    SettingsStore& store = home.store();
    QImage add(4, 4, QImage::Format_ARGB32);
    add.fill(0xFF808080);
    QImage mine(6, 3, QImage::Format_ARGB32);
    mine.fill(0xFF12AB9C);
    // Two images are appended; index 1, with getCollviewBool set, selects the second, the 6 by 3
    // one.
    CustomLogoStore::appendCustomLogos(store, {add, mine});
    (void)store.setBool("getCollviewBool", true);
    (void)store.setInt("getSelectedImageIndex", 1);
    store.storeColor({1, 0, 0, 1}, "setlogoColor");
    StampTemplate stamp;
    composerFor(store).applyContent(stamp);
    EXPECT_TRUE(stamp.imgViewStamp.svg.isEmpty());
    // Custom logos carry no SVG and no tint, so the stored logo colour is ignored.
    EXPECT_FALSE(stamp.imgViewStamp.tint);
    ASSERT_EQ(stamp.imgViewStamp.image.size(), QSize(6, 3));
    // Pixels come through unchanged in both views.
    EXPECT_EQ(stamp.imgViewStamp.image.pixel(2, 1), 0xFF12AB9Cu);
    EXPECT_EQ(stamp.imgViewTop.image.pixel(2, 1), 0xFF12AB9Cu);

    // An index beyond the loaded logos shows no logo.
    (void)store.setInt("getSelectedImageIndex", 2);
    // Index 2 is past the two appended images, so both views are left without an image.
    composerFor(store).applyContent(stamp);
    EXPECT_FALSE(stamp.imgViewStamp.hasImage());
    EXPECT_FALSE(stamp.imgViewTop.hasImage());
}

} // namespace
} // namespace qm
