/*
 * Checks the geometry StampComposer gives a StampTemplate. The tests cover logo size from text
 * heights, container sizes for the logo-left and logo-above layouts, whole applyContent then
 * applyLayout runs, and stored values read at their range ends. They also cover font shrinking for
 * labels past their allowed width, backgrounds, real font metrics, overlay scaling, and
 * ScreenScaling under set ScreenMetrics. Most tests swap text measuring for knownSizes so every
 * frame is an exact number, while sizeLogo, sizeContainer and scaleOverlay are called statically
 * on hand-set frames. applyLayout works on the texts applyContent wrote, so the whole-run tests
 * call them in that order.
 */
#include "core/settings_store.h"
#include "platform/screen_metrics.h"
#include "stamp/font_registry.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_composer.h"
#include "stamp/stamp_overlays.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>
#include <map>

namespace qm {
namespace {

// Label sizes by text, so the layout numbers do not depend on the fonts installed.
StampComposer::Measure knownSizes(std::map<std::string, QSizeF> sizes) {
    // Unlisted texts measure 10 points per byte wide and 10 tall, for example "Ann" as 30 by 10;
    // the map is moved into the lambda, which then owns it.
    return [sizes = std::move(sizes)](const std::string& text, const QFont&) {
        const auto it = sizes.find(text);
        return it == sizes.end() ? QSizeF(10 * text.size(), 10) : it->second;
    };
}

// Replaces measuring with knownSizes and makes fonts named after the stored name at the asked
// size, so frames come from the table and not from installed fonts.
StampComposer composer(SettingsStore& store, double screenWidth, std::map<std::string, QSizeF> sizes) {
    StampComposer c(store, screenWidth);
    c.setMeasure(knownSizes(std::move(sizes)));
    c.setFontSource([](const std::string& name, double size) {
        QFont font(QString::fromStdString(name));
        font.setPointSizeF(size);
        return font;
    });
    return c;
}

// Device line "Cam", credit line "By Ann".
void twoLines(SettingsStore& store) {
    (void)store.setString("setCustomDeviceName", "Cam");
    (void)store.setInt("setQuillmarkIndex", 0);
    (void)store.setInt("setShotByIndex", 1);
    (void)store.setString("setShotByName", "Ann");
}

void setFrame(StampLabel& label, double x, double width, double height) {
    // Labels start at y 0; the tests vary only x, width and height.
    label.frame = QRectF(x, 0, width, height);
}

TEST(StampLayout, LogoIsAsTallAsTheTextBlock) {
    StampTemplate stamp;
    setFrame(stamp.lblDname, 0, 100, 20);
    setFrame(stamp.lblShotBy, 0, 100, 22);
    setFrame(stamp.lblStamp, 0, 100, 19);
    // Left, two lines: the logo height is the two label heights plus 1, 20 + 22 + 1 = 43, and its
    // width is the height times the ratio, 43 × 2 = 86.
    StampComposer::sizeLogo(stamp, true, false, 2.0);
    EXPECT_EQ(stamp.stampImgViewHeight, 43);
    EXPECT_EQ(stamp.stampImgViewWidth, 86);
    // One line uses lblStamp alone: 19 high and 38 wide.
    StampComposer::sizeLogo(stamp, true, true, 2.0);
    EXPECT_EQ(stamp.stampImgViewHeight, 19);
    EXPECT_EQ(stamp.stampImgViewWidth, 38);

    setFrame(stamp.lblDeviceNameTop, 0, 100, 20);
    setFrame(stamp.lblShotByTop, 0, 100, 22);
    // The top layout sums its own two labels the same way.
    StampComposer::sizeLogo(stamp, false, false, 2.0);
    EXPECT_EQ(stamp.constraintimgViewHeighttop, 43);
    EXPECT_EQ(stamp.constraintimgViewWidthtop, 86);
    // Top, one line: lblDeviceNameTop's 20 alone, and a ratio of 0.5 gives a width of 10.
    StampComposer::sizeLogo(stamp, false, true, 0.5);
    EXPECT_EQ(stamp.constraintimgViewHeighttop, 20);
    EXPECT_EQ(stamp.constraintimgViewWidthtop, 10);
}

TEST(StampLayout, ContainerSizes) {
    const struct {
        const char* what;
        bool left, one;
        double screenWidth;
        double dname, shotBy;        // widths of the left layout's two labels
        double deviceTop, shotByTop; // widths of the top layout's two labels
        double width, height;
        double topLogoWidth = 60;
    } rows[] = {
        {"two lines, logo 30 wide", true, false, 390, 200, 150, 0, 0, 235, 41},
        {"two lines wider than the screen", true, false, 320, 400, 10, 0, 0, 300, 41},
        {"two lines of equal width", true, false, 390, 120, 120, 0, 0, 155, 41},
        {"exactly the screen width is kept", true, false, 320, 285, 10, 0, 0, 320, 41},
        {"top, one line", false, true, 390, 0, 0, 180, 0, 180, 50},
        {"top, two lines, device line wider", false, false, 390, 200, 150, 210, 160, 210, 71},
        {"top, two lines, credit line wider", false, false, 390, 150, 200, 160, 210, 210, 71},
        {"top, two lines of equal width take the credit label", false, false, 390, 150, 150, 160, 170, 170,
         71},
        {"top, wider than the screen", false, false, 320, 400, 10, 330, 10, 300, 71},
        {"top, logo wider than both lines", false, false, 390, 150, 100, 160, 110, 240, 71, 240},
        {"top, one line under a wider logo", false, true, 390, 0, 0, 120, 0, 180, 50, 180},
        {"top, logo wider than the screen", false, false, 320, 150, 100, 160, 110, 300, 71, 400},
    };
    for (const auto& row : rows) {
        StampTemplate stamp;
        setFrame(stamp.lblDname, 35, row.dname, 20);
        setFrame(stamp.lblShotBy, 35, row.shotBy, 20);
        stamp.stampImgViewWidth = 30;
        stamp.stampImgViewHeight = 41;
        setFrame(stamp.lblDeviceNameTop, 0, row.deviceTop, 20);
        setFrame(stamp.lblShotByTop, 0, row.one ? 0 : row.shotByTop, row.one ? 0 : 20);
        stamp.constraintimgViewHeighttop = row.one ? 29 : 30;
        stamp.constraintimgViewWidthtop = row.topLogoWidth;
        // Left: the widest label plus the logo width plus 5, for example 200 + 30 + 5 = 235, with
        // the height taken from the logo's 41; only a width past the screen is cut to the screen
        // less 20, so 435 becomes 300 while exactly 320 stays. Top: the wider left label picks
        // which top label gives the width, and a tie picks the credit one; a wider logo then wins.
        // The height is logo plus both labels plus 1, so 30 + 20 + 20 + 1 = 71, or 29 + 20 + 0 + 1
        // = 50 for one line.
        StampComposer::sizeContainer(stamp, row.left, row.one, row.screenWidth);
        const QSizeF size = row.left ? stamp.viewStampSize() : stamp.viewStampTopSize();
        EXPECT_EQ(size, QSizeF(row.width, row.height)) << row.what;
    }
}

TEST(StampLayout, OneLineLeftContainerEndsAtTheLabelWithoutACut) {
    StampTemplate stamp;
    stamp.lblStamp.frame = QRectF(25, 3, 400, 20);
    stamp.stampImgViewHeight = 26;
    StampComposer::sizeContainer(stamp, true, true, 320);
    // The one-line left width is the label's right edge, 25 + 400 = 425, and is not cut to the
    // screen; the height is the larger of logo and label, 26, then 20 once the logo is 12.
    EXPECT_EQ(stamp.constraintWidthStampview, 425);
    EXPECT_EQ(stamp.constraintheightStampview, 26);
    stamp.stampImgViewHeight = 12;
    StampComposer::sizeContainer(stamp, true, true, 320);
    EXPECT_EQ(stamp.constraintheightStampview, 20);
}

TEST(StampLayout, TwoLinesLogoLeftThroughApplyLayout) {
    test::TempHome home;
    SettingsStore& store = home.store();
    twoLines(store);
    (void)store.setDouble("getTopLogoWidthRatio", 1.5);
    StampTemplate stamp;
    const auto c = composer(store, 390, {{"Cam", {200, 20}}, {"By Ann", {150, 22}}});
    c.applyContent(stamp);
    c.applyLayout(stamp);
    // Fonts scale from 16 points by the screen width over 320: 390 × 16 / 320 = 19.5.
    EXPECT_EQ(stamp.lblDname.font.pointSizeF(), 390 * 16.0 / 320);
    EXPECT_FALSE(stamp.lblDname.hidden);
    EXPECT_FALSE(stamp.lblShotBy.hidden);
    EXPECT_TRUE(stamp.lblStamp.hidden);
    EXPECT_TRUE(stamp.lblShotByTop.hidden);
    EXPECT_EQ(stamp.stampImgViewHeight, 43);
    // The logo is 20 + 22 + 1 = 43 high and 43 × 1.5 = 64.5 wide; labels start 5 past it at 69.5,
    // and the credit line sits 1 below the 20-high device line.
    EXPECT_EQ(stamp.stampImgViewWidth, 64.5);
    EXPECT_EQ(stamp.viewStampSize(), QSizeF(200 + 64.5 + 5, 43));
    EXPECT_EQ(stamp.imgViewStamp.frame, QRectF(0, 0, 64.5, 43));
    EXPECT_EQ(stamp.lblDname.frame, QRectF(69.5, 0, 200, 20));
    EXPECT_EQ(stamp.lblShotBy.frame, QRectF(69.5, 21, 150, 22));
}

// Values stored outside their declared range (by an older version, or by hand) are read at the nearest end.
TEST(StampLayout, StoredValuesOutsideTheirRangeAreReadAtTheNearestEnd) {
    test::TempHome home;
    SettingsStore& store = home.store();
    twoLines(store);
    (void)store.setBool("getDateTimeStamp", true);
    (void)store.setInt("getDateFontSize", 100000);
    (void)store.setDouble("getTopLogoWidthRatio", 1e9);
    (void)store.setInt("setStampSliderValue", -50);
    (void)store.setInt("setStampTransValue", 250);
    StampTemplate stamp;
    const auto c = composer(store, 390, {{"Cam", {200, 20}}, {"By Ann", {150, 22}}});
    c.applyContent(stamp);
    c.applyLayout(stamp);
    // Each value is read at its range end: date font size 100000 reads as 500, ratio 1e9 as 100
    // (hence the width 43 × 100), slider value −50 gives a zero-width frame, and 250 gives full
    // opacity.
    EXPECT_EQ(stamp.lblDate.font.pointSizeF(), 500);
    EXPECT_EQ(stamp.stampImgViewHeight, 43);
    EXPECT_EQ(stamp.stampImgViewWidth, 43 * 100);

    const StampOverlays overlays(store, 390);
    EXPECT_EQ(overlays.stampFrame({390, 600}).width(), 0) << "a negative size is no size";
    EXPECT_EQ(overlays.stampOpacity(), 1.0);
}

TEST(StampLayout, TwoLinesLogoAboveThroughApplyLayout) {
    test::TempHome home;
    SettingsStore& store = home.store();
    twoLines(store);
    (void)store.setDouble("getTopLogoWidthRatio", 2);
    (void)store.setString("setLogoPosition", "Top to Text");
    StampTemplate stamp;
    const auto c = composer(store, 320, {{"Cam", {200, 20}}, {"By Ann", {150, 22}}});
    c.applyContent(stamp);
    c.applyLayout(stamp);
    EXPECT_EQ(stamp.lblDeviceNameTop.font.pointSizeF(), 16);
    EXPECT_FALSE(stamp.lblDeviceNameTop.hidden);
    EXPECT_FALSE(stamp.lblShotByTop.hidden);
    EXPECT_TRUE(stamp.lblShotBy.hidden);
    EXPECT_EQ(stamp.constraintimgViewHeighttop, 43);
    EXPECT_EQ(stamp.constraintimgViewWidthtop, 86);
    // On a 320-point screen the font stays 16. The container is as wide as the widest label, 200,
    // and 43 + 20 + 22 + 1 = 86 high; the logo and labels are centred, with the logo at (200 − 86)
    // / 2 = 57 and the credit at (200 − 150) / 2 = 25, 64 down, one below the device line.
    EXPECT_EQ(stamp.viewStampTopSize(), QSizeF(200, 43 + 20 + 22 + 1));
    EXPECT_EQ(stamp.imgViewTop.frame, QRectF(57, 0, 86, 43));
    EXPECT_EQ(stamp.lblDeviceNameTop.frame, QRectF(0, 43, 200, 20));
    EXPECT_EQ(stamp.lblShotByTop.frame, QRectF(25, 64, 150, 22));
}

TEST(StampLayout, LogoAboveWiderThanTheLinesIsWhollyInside) {
    test::TempHome home;
    SettingsStore& store = home.store();
    twoLines(store);
    (void)store.setDouble("getTopLogoWidthRatio", 6);
    (void)store.setString("setLogoPosition", "Top to Text");
    StampTemplate stamp;
    const auto c = composer(store, 320, {{"Cam", {200, 20}}, {"By Ann", {150, 22}}});
    c.applyContent(stamp);
    c.applyLayout(stamp);
    // Ratio 6 gives a 258-wide logo, wider than both labels, so the container takes 258 and the
    // labels centre under it at (258 − 200) / 2 = 29 and (258 − 150) / 2 = 54.
    EXPECT_EQ(stamp.viewStampTopSize(), QSizeF(258, 86));
    EXPECT_EQ(stamp.imgViewTop.frame, QRectF(0, 0, 258, 43));
    EXPECT_EQ(stamp.lblDeviceNameTop.frame, QRectF(29, 43, 200, 20));
    EXPECT_EQ(stamp.lblShotByTop.frame, QRectF(54, 64, 150, 22));
}

TEST(StampLayout, OneLineLayoutsAndAnyOtherLogoPosition) {
    // getQuillmark set to true turns the device line off, leaving only "By Ann"; any position
    // other than "Left to Text", empty or unknown included, gets the top layout.
    for (const char* position : {"Left to Text", "Top to Text", "Above", ""}) {
        test::TempHome home;
        SettingsStore& store = home.store();
        twoLines(store);
        (void)store.setBool("getQuillmark", true);
        (void)store.setDouble("getTopLogoWidthRatio", 1);
        (void)store.setString("setLogoPosition", position);
        StampTemplate stamp;
        stamp.lblShotByTop.text = "stale";
        const auto c = composer(store, 390, {{"By Ann", {150, 22}}});
        c.applyContent(stamp);
        c.applyLayout(stamp);
        const bool left = std::string(position) == "Left to Text";
        if (left) {
            EXPECT_FALSE(stamp.lblStamp.hidden);
            EXPECT_TRUE(stamp.lblDname.hidden);
            EXPECT_TRUE(stamp.lblShotBy.hidden);
            // The logo side is the label's 22 at ratio 1, and the 5 gap puts the label at 27; the
            // container is 27 + 150 = 177 wide.
            EXPECT_EQ(stamp.lblStamp.frame, QRectF(27, 0, 150, 22));
            EXPECT_EQ(stamp.viewStampSize(), QSizeF(177, 22));
        } else {
            EXPECT_FALSE(stamp.lblDeviceNameTop.hidden) << position;
            EXPECT_TRUE(stamp.lblShotByTop.hidden) << position;
            // The unused top credit label is emptied as well as hidden, clearing the stale text;
            // the height is 22 + 0 + 22 + 1.
            EXPECT_EQ(stamp.lblShotByTop.text, "") << position;
            EXPECT_TRUE(stamp.lblShotBy.hidden) << position;
            EXPECT_EQ(stamp.lblDeviceNameTop.text, "By Ann");
            EXPECT_EQ(stamp.viewStampTopSize(), QSizeF(150, 22 + 0 + 22 + 1)) << position;
        }
    }
}

TEST(StampLayout, BothLinesOffKeepsTextsAndShowsOnlyTheSingleLabel) {
    test::TempHome home;
    SettingsStore& store = home.store();
    (void)store.setBool("getQuillmark", true);
    (void)store.setBool("getShotBy", true);
    StampTemplate stamp;
    stamp.lblStamp.text = "kept";
    stamp.lblDname.text = "kept too";
    const auto c = composer(store, 390, {});
    c.applyContent(stamp);
    c.applyLayout(stamp);
    // applyContent writes no text when both lines are off, so the earlier texts survive and only
    // lblStamp is shown.
    EXPECT_EQ(stamp.lblStamp.text, "kept");
    EXPECT_EQ(stamp.lblDname.text, "kept too");
    EXPECT_FALSE(stamp.lblStamp.hidden);
    EXPECT_TRUE(stamp.lblDname.hidden);
    EXPECT_TRUE(stamp.lblShotBy.hidden);
}

TEST(StampLayout, TooWideLabelsShrinkTheirFontDownToAFifth) {
    const struct {
        double textWidth;
        double fontScale;
    } rows[] = {{200, 1}, {280, 1}, {400, 0.7}, {1400, 0.2}, {5000, 0.2}};
    for (const auto& row : rows) {
        test::TempHome home;
        SettingsStore& store = home.store();
        twoLines(store);
        (void)store.setBool("getShotBy", true);
        (void)store.setDouble("getTopLogoWidthRatio", 1);
        StampTemplate stamp;
        // On a 320-point screen with a 20-point logo, the left label may be 320 − 20 − 20 = 280 wide.
        const auto c = composer(store, 320, {{"Cam", {row.textWidth, 20}}});
        c.applyContent(stamp);
        c.applyLayout(stamp);
        EXPECT_EQ(stamp.lblStamp.maxWidth, 280);
        // fontScale is the allowed width over the text width, kept between 0.2 and 1: 280 / 400 =
        // 0.7, 280 / 1400 = 0.2, and 280 / 5000 = 0.056 rises to 0.2.
        EXPECT_DOUBLE_EQ(stamp.lblStamp.fontScale, row.fontScale) << row.textWidth;
        EXPECT_EQ(stamp.lblStamp.frame.width(), std::min(row.textWidth, 280.0)) << row.textWidth;
        EXPECT_EQ(stamp.lblStamp.frame.height(), 20);
        // In every row the container stays within the screen less 15, however wide the text.
        EXPECT_LE(stamp.viewStampSize().width(), 320 - 15);
        // The top layout's labels may use the screen width less 20.
        EXPECT_EQ(stamp.lblDeviceNameTop.maxWidth, 300);
        EXPECT_EQ(stamp.lblDeviceNameTop.frame.width(), std::min(row.textWidth, 300.0));
    }
}

TEST(StampLayout, Backgrounds) {
    test::TempHome home;
    SettingsStore& store = home.store();
    const Color stampBackground{0, 0, 1, 0.5};
    const Color dateBackground{1, 1, 0, 1};
    store.storeColor(stampBackground, "setBGColor");
    store.storeColor(dateBackground, "setBGDTColor");
    StampTemplate stamp;
    const auto c = composer(store, 390, {});
    // applyLayout alone sets the backgrounds; with the mode flags off they stay clear whatever
    // colours are stored.
    c.applyLayout(stamp);
    EXPECT_EQ(stamp.viewStamp.background, Color::clear());
    EXPECT_EQ(stamp.viewStampTop.background, Color::clear());
    EXPECT_EQ(stamp.lblDate.background, Color::clear());
    (void)store.setBool("getBGColorMode", true);
    (void)store.setBool("getBGDTColorMode", true);
    c.applyLayout(stamp);
    EXPECT_EQ(stamp.viewStamp.background, stampBackground);
    EXPECT_EQ(stamp.viewStampTop.background, stampBackground);
    EXPECT_EQ(stamp.lblDate.background, dateBackground);
    (void)store.remove("setBGColor");
    // With the mode on but no stored colour, the background falls back to clear.
    c.applyLayout(stamp);
    EXPECT_EQ(stamp.viewStamp.background, Color::clear());
}

TEST(StampLayout, LabelsHugTheirTextInRealFontMetrics) {
    test::TempHome home;
    SettingsStore& store = home.store();
    twoLines(store);
    (void)store.setString("setFontname", "Roboto-Medium");
    // No measure or font source is set, so this composer uses FontRegistry fonts and real
    // measurement; 375 × 16 / 320 = 18.75 points.
    StampComposer c(store, 375);
    StampTemplate stamp;
    c.applyContent(stamp);
    c.applyLayout(stamp);
    const QFont expected = FontRegistry::shared().font("Roboto-Medium", 18.75);
    EXPECT_EQ(stamp.lblDname.font.family(), expected.family());
    EXPECT_EQ(stamp.lblDname.font.pointSizeF(), 18.75);
    QImage pointDevice(1, 1, QImage::Format_ARGB32);
    // 2835 dots per metre is about 72 dots per inch.
    pointDevice.setDotsPerMeterX(2835);
    pointDevice.setDotsPerMeterY(2835);
    // Qt sets type at whole pixel sizes; 75 points, four times 18.75, is one, so a quarter of its metrics
    // are those of 18.75 points exactly.
    QFont fourTimes = stamp.lblDname.font;
    fourTimes.setPointSizeF(75);
    const QFontMetricsF metrics(fourTimes, &pointDevice);
    const auto exact = [&](const char* text) { return metrics.horizontalAdvance(text) / 4; };
    EXPECT_NEAR(stamp.lblDname.frame.width(), exact("Cam"), 0.01);
    EXPECT_NEAR(stamp.lblDname.frame.height(), metrics.height() / 4, 0.01);
    EXPECT_NEAR(stamp.lblShotBy.frame.width(), exact("By Ann"), 0.01);
    // Not the width of the whole-pixel size 19 that Qt would otherwise measure.
    const QFontMetricsF rounded(stamp.lblDname.font, &pointDevice);
    EXPECT_GT(std::abs(rounded.horizontalAdvance("By Ann") - exact("By Ann")), 0.3);
    // At 72 dots per inch a point is a unit: the line height is close to the point size.
    EXPECT_GT(metrics.height() / 4, 18.75);
    EXPECT_LT(metrics.height() / 4, 18.75 * 1.5);
}

TEST(StampLayout, ScaleOverlay) {
    const struct {
        double percent;
        QSizeF source;
        double container;
        bool cap;
        QSizeF expected;
    } rows[] = {
        {50, {200, 50}, 390, true, {185, 46.25}}, {100, {200, 50}, 390, true, {370, 92.5}},
        {120, {200, 50}, 390, true, {370, 92.5}}, {120, {200, 50}, 390, false, {444, 111}},
        {30, {100, 100}, 320, true, {90, 90}},    {0, {100, 100}, 320, true, {0, 0}},
        {50, {0, 0}, 390, true, {185, 0}},
    };
    // Width is the percent of the container less 20, capped at 100 percent when cap is set, and
    // height keeps the source aspect. For example, 50 of 390 gives 0.5 × 370 = 185 and 185 × 50 /
    // 200 = 46.25; 120 uncapped gives 444 by 111; a zero-sized source gives height 0.
    for (const auto& row : rows)
        EXPECT_EQ(StampComposer::scaleOverlay(row.percent, row.source, row.container, row.cap), row.expected)
            << row.percent << " of " << row.container;
}

TEST(ScreenScaling, FontsLengthsAndNotch) {
    // ScreenMetrics::current is global, so the test saves it here and restores it at the end for
    // the tests that follow.
    const ScreenMetrics saved = ScreenMetrics::current();
    QFont base("Roboto");
    base.setPointSizeF(10);

    ScreenMetrics::setCurrent({375, 812, 44, false});
    EXPECT_TRUE(ScreenScaling::hasNotch());
    // 18.75 is 16 × 375 / 320, and lengths scale by the same 375 / 320.
    EXPECT_EQ(ScreenScaling::scaledFont(base, 16).pointSizeF(), 18.75);
    EXPECT_EQ(ScreenScaling::scaledEditorFont(base, 16).pointSizeF(), 18.75);
    EXPECT_EQ(ScreenScaling::scaledFont(base, 16).family(), "Roboto");
    EXPECT_EQ(ScreenScaling::scaledLength(100), 100 * 375 / 320.0);
    EXPECT_EQ(ScreenScaling::navigationBarHeight(), 88);

    ScreenMetrics::setCurrent({320, 568, 20, false});
    EXPECT_FALSE(ScreenScaling::hasNotch());
    EXPECT_EQ(ScreenScaling::scaledLength(100), 100);
    EXPECT_EQ(ScreenScaling::navigationBarHeight(), 64);

    ScreenMetrics::setCurrent({768, 1024, 20, true});
    // With the fourth field set, the three font kinds use different factors on the same base: 0.7,
    // 0.8 and 0.75.
    EXPECT_DOUBLE_EQ(ScreenScaling::scaledFont(base, 10).pointSizeF(), 24 * 0.7);
    EXPECT_DOUBLE_EQ(ScreenScaling::scaledEditorFont(base, 10).pointSizeF(), 24 * 0.8);
    EXPECT_DOUBLE_EQ(ScreenScaling::scaledFeedbackFont(base, 10).pointSizeF(), 24 * 0.75);
    EXPECT_DOUBLE_EQ(ScreenScaling::scaledLength(568), 1024);
    ScreenMetrics::setCurrent(saved);
}

} // namespace
} // namespace qm
