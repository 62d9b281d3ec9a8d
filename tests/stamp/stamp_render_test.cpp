/*
 * Tests stamp rasterising: tinting a logo to one colour, baking opacity into premultiplied pixels,
 * and rendering a template element at a scale in pixels per point. An element can be rendered
 * whole, as a part of a larger image or to a target width. The probes use a fixed template whose
 * frames are in points, so every check multiplies positions by the scale. Text is checked through
 * its ink bounds, to show that it scales as outlines whether the painter draws it or glyph images
 * do, and that fractional point sizes hold. The last test builds overlays from stored settings and
 * checks their frames, text and baked opacity.
 */
#include "core/settings_store.h"
#include "stamp/stamp_composer.h"
#include "stamp/stamp_overlays.h"
#include "stamp/stamp_renderer.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <chrono>

namespace qm {
namespace {

using Element = StampRenderer::Element;

// A black 10 × 10 square filling its view box; the tint supplies its colour in the probes.
const QByteArray kSquareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
<rect x="0" y="0" width="10" height="10" fill="#000"/></svg>)";

// The rectangle of pixels whose alpha exceeds `threshold`, in one region of the image.
QRect inkBounds(const QImage& image, const QRect& region, int threshold = 128) {
    // Starts empty and grows by union with each inked pixel, so an image with no pixel above the
    // threshold gives an empty rectangle, which several tests assert on.
    QRect bounds;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > threshold)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(StampRender, TintLogoFillsTheShapeWithOneColour) {
    // Four probes: an opaque green pixel, an opaque near-white one, one at half alpha and one at
    // quarter alpha; every other pixel stays transparent.
    QImage logo(4, 2, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    logo.setPixel(0, 0, qRgba(10, 200, 30, 255));
    logo.setPixel(1, 0, qRgba(250, 250, 250, 255));
    logo.setPixel(2, 0, qRgba(0, 0, 0, 128));
    logo.setPixel(3, 1, qRgba(90, 90, 90, 64));

    const QImage blue = StampComposer::tintLogo({0, 0, 1, 1}, logo);
    ASSERT_EQ(blue.size(), logo.size());
    EXPECT_EQ(blue.format(), QImage::Format_ARGB32_Premultiplied);
    // Only the shape's alpha survives: both opaque pixels become pure blue whatever their colour.
    EXPECT_EQ(blue.pixel(0, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(blue.pixel(1, 0), qRgba(0, 0, 255, 255));
    EXPECT_NEAR(qAlpha(blue.pixel(2, 0)), 128, 1);
    // In premultiplied form a blue of 255 at alpha 128 is stored as about 128.
    EXPECT_NEAR(qBlue(blue.pixel(2, 0)), 128, 1); // premultiplied
    EXPECT_EQ(qRed(blue.pixel(2, 0)), 0);
    EXPECT_NEAR(qAlpha(blue.pixel(3, 1)), 64, 1);
    EXPECT_EQ(qAlpha(blue.pixel(0, 1)), 0);
    EXPECT_EQ(qAlpha(blue.pixel(3, 0)), 0);

    // The tint's own alpha multiplies the shape's: 255 × 0.5 ≈ 128, and the half-alpha pixel drops
    // to 128 × 0.5 = 64.
    const QImage halfRed = StampComposer::tintLogo({1, 0, 0, 0.5}, logo);
    EXPECT_NEAR(qAlpha(halfRed.pixel(0, 0)), 128, 1);
    EXPECT_NEAR(qRed(halfRed.pixel(0, 0)), 128, 1);
    EXPECT_NEAR(qAlpha(halfRed.pixel(2, 0)), 64, 1);

    // A null logo gives a null image rather than an empty tinted one.
    EXPECT_TRUE(StampComposer::tintLogo({1, 0, 0, 1}, QImage()).isNull());
}

TEST(StampRender, BakeOpacityScalesEveryComponent) {
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(100, 50, 0, 200));
    const QImage baked = StampRenderer::bakeOpacity(image, 0.4);
    // Every component, alpha included, is multiplied by 0.4: 255 → 102, and 100, 50, 200 → 40, 20,
    // 80, which keeps the pixel premultiplied.
    EXPECT_EQ(baked.pixel(0, 0), qRgba(102, 0, 0, 102));
    EXPECT_EQ(baked.pixel(1, 0), qRgba(40, 20, 0, 80));
    EXPECT_EQ(StampRenderer::bakeOpacity(image, 1).pixel(1, 0), image.pixel(1, 0));
    EXPECT_EQ(StampRenderer::bakeOpacity(image, 0).pixel(0, 0), 0u);
    // An opacity of 1 leaves pixels unchanged, 0 clears them, and 7 acts like 1.
    EXPECT_EQ(StampRenderer::bakeOpacity(image, 7).pixel(0, 0), image.pixel(0, 0));
}

// A 100 × 40 stamp: green background, a red-tinted square logo at the left, one black line of text.
StampTemplate probeStamp() {
    StampTemplate stamp;
    // Opaque green, so any probe outside the logo and the label reads qRgb(0, 255, 0).
    stamp.viewStamp.background = {0, 1, 0, 1};
    stamp.constraintWidthStampview = 100;
    stamp.constraintheightStampview = 40;
    stamp.imgViewStamp.svg = kSquareSvg;
    stamp.imgViewStamp.tint = Color{1, 0, 0, 1};
    // Logo frame in points spans x 0–30 and y 5–35, so the probe at 15, 20 falls inside it and the
    // one at 2, 2 above it.
    stamp.imgViewStamp.frame = QRectF(0, 5, 30, 30);
    QFont font("DejaVu Sans");
    font.setPointSizeF(20);
    // With no hinting, outlines are not snapped to the pixel grid, so ink bounds can scale
    // linearly with the render.
    font.setHintingPreference(QFont::PreferNoHinting);
    stamp.lblStamp.text = "HH";
    stamp.lblStamp.font = font;
    // The label starts 5 points right of the logo and takes its size from measureText, so the
    // frame fits the text.
    stamp.lblStamp.frame = QRectF(QPointF(35, 5), StampComposer::measureText("HH", font));
    stamp.lblStamp.textColor = Color::black();
    // Hidden labels must draw nothing, even with text set.
    stamp.lblDname.hidden = stamp.lblShotBy.hidden = true;
    stamp.lblDname.text = "hidden";
    return stamp;
}

TEST(StampRender, PixelProbesAtTwoScales) {
    const StampTemplate stamp = probeStamp();
    const StampRenderer renderer;
    for (const double scale : {1.0, 4.0}) {
        const QImage image = renderer.render(stamp, Element::ViewStamp, scale);
        ASSERT_EQ(image.size(), QSize(qRound(100 * scale), qRound(40 * scale))) << scale;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // Maps a position in points to the pixel it falls in at this scale.
        auto at = [&](double x, double y) { return image.pixel(int(x * scale), int(y * scale)); };
        EXPECT_EQ(at(15, 20), qRgb(255, 0, 0)) << "logo, scale " << scale;
        EXPECT_EQ(at(2, 2), qRgb(0, 255, 0)) << "background above the logo, scale " << scale;
        EXPECT_EQ(at(98, 38), qRgb(0, 255, 0)) << "background corner, scale " << scale;
        // Inside the first H's left stem.
        const QRect label(int(35 * scale), 0, int(65 * scale) - 1, image.height());
        int dark = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                dark += qGreen(image.pixel(x, y)) < 64;
        // Ink area grows with the square of the scale, and so does the dark-pixel threshold: 20 at
        // scale 1, 320 at scale 4.
        EXPECT_GT(dark, 20 * scale * scale) << "text drawn, scale " << scale;
    }
}

TEST(StampRender, TextScalesAsVectorsWithTheRender) {
    StampTemplate stamp = probeStamp();
    stamp.viewStamp.background = Color::clear();
    stamp.imgViewStamp.hidden = true;
    const StampRenderer renderer;
    const QImage small = renderer.render(stamp, Element::ViewStamp, 1);
    const QImage large = renderer.render(stamp, Element::ViewStamp, 8);
    const QRect a = inkBounds(small, small.rect());
    const QRect b = inkBounds(large, large.rect());
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    // At 8 × the ink box must be 8 times as wide, as high and as far from the left, within 12
    // pixels (1.5 source pixels).
    EXPECT_NEAR(b.width(), a.width() * 8, 8 * 1.5);
    EXPECT_NEAR(b.height(), a.height() * 8, 8 * 1.5);
    EXPECT_NEAR(b.left(), a.left() * 8, 8 * 1.5);
    // Sharp edges: partly covered pixels only along the outlines (one pixel wide), where an upscaled
    // bitmap would smear every edge over about eight.
    int partial = 0, full = 0;
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x) {
            const int alpha = qAlpha(large.pixel(x, y));
            partial += alpha > 20 && alpha < 235;
            full += alpha >= 235;
        }
    // Partly covered pixels must number under a quarter of the fully covered ones.
    EXPECT_LT(partial, full / 4);
}

TEST(StampRender, LargeTextSitsWhereSmallTextDoes) {
    // 20-point text at 3.1 pixels per point is drawn by the painter, at 3.3 from glyph images: both put
    // the letters at the same place of the stamp.
    StampTemplate stamp = probeStamp();
    stamp.viewStamp.background = Color::clear();
    stamp.imgViewStamp.hidden = true;
    const StampRenderer renderer;
    const QImage painted = renderer.render(stamp, Element::ViewStamp, 3.1);
    const QImage glyphs = renderer.render(stamp, Element::ViewStamp, 3.3);
    const QRectF a = inkBounds(painted, painted.rect());
    const QRectF b = inkBounds(glyphs, glyphs.rect());
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    // Dividing by each scale brings both bounds back to points, where they must agree within 0.4
    // for position and 0.6 for size.
    EXPECT_NEAR(a.left() / 3.1, b.left() / 3.3, 0.4);
    EXPECT_NEAR(a.top() / 3.1, b.top() / 3.3, 0.4);
    EXPECT_NEAR(a.width() / 3.1, b.width() / 3.3, 0.6);
    EXPECT_NEAR(a.height() / 3.1, b.height() / 3.3, 0.6);
}

// 18.75 points must not draw as 19: the ink of a line shrinks with the size, on both drawing paths.
TEST(StampRender, FractionalTextSizesDrawAtTheirOwnSize) {
    // Renders a one-line label at the given size and returns its ink width in points.
    const auto inkWidth = [](double pointSize, double scale) {
        StampTemplate stamp;
        stamp.viewStamp.background = Color::clear();
        stamp.imgViewStamp.hidden = true;
        stamp.lblDname.hidden = stamp.lblShotBy.hidden = true;
        QFont font("DejaVu Sans");
        font.setPointSizeF(pointSize);
        font.setHintingPreference(QFont::PreferNoHinting);
        stamp.lblStamp.text = "Shot With Pixel 8 Pro";
        stamp.lblStamp.font = font;
        stamp.lblStamp.frame = QRectF(QPointF(0, 0), StampComposer::measureText(stamp.lblStamp.text, font));
        stamp.lblStamp.textColor = Color::black();
        stamp.constraintWidthStampview = 320;
        stamp.constraintheightStampview = 30;
        const QImage image = StampRenderer().render(stamp, Element::ViewStamp, scale);
        return inkBounds(image, image.rect()).width() / scale;
    };
    // 2 pixels per point: the painter draws the text; 4: glyph images do.
    for (const double scale : {2.0, 4.0}) {
        const double at19 = inkWidth(19, scale);
        const double at1875 = inkWidth(18.75, scale);
        // The width must follow the size ratio within 0.75 points and be more than 1.5 points
        // narrower than at 19, so a size rounded up to 19 fails.
        EXPECT_NEAR(at1875, at19 * 18.75 / 19, 0.75) << "scale " << scale;
        EXPECT_LT(at1875, at19 - 1.5) << "scale " << scale;
    }
}

// A part rendered on its own is that part of the whole render: at a scale the painter draws the text, at
// one drawn from glyph images and at one past the largest glyph image; parts across the logo, the text and
// the element's edges.
TEST(StampRender, APartIsThatPartOfTheWholeRender) {
    const StampTemplate stamp = probeStamp();
    const StampRenderer whole, parts;
    for (const double scale : {2.0, 3.3, 60.0}) {
        const QImage full = whole.render(stamp, Element::ViewStamp, scale);
        const auto px = [scale](double points) { return int(points * scale); };
        // Parts: the whole image, one across the logo and the text, a three-pixel strip through
        // the text, and one running past the right and bottom edges.
        for (const QRect& part : {QRect(QPoint(0, 0), full.size()), QRect(px(10), px(3), px(40), px(10)),
                                  QRect(px(36), px(12), px(30), 3), QRect(px(95), px(30), px(20), px(20))}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", part at " + std::to_string(part.x()) + "," +
                         std::to_string(part.y()));
            // A second renderer draws the parts, apart from the one that drew the whole;
            // renderPart takes the size of the whole render and the part's rectangle within it.
            const QImage image = parts.renderPart(stamp, Element::ViewStamp, full.size(), part);
            ASSERT_EQ(image.size(), part.size());
            int off = 0;
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x) {
                    const QPoint at = part.topLeft() + QPoint(x, y);
                    // Pixels outside the whole render are expected to be fully transparent (0).
                    const QRgb expected = full.rect().contains(at) ? full.pixel(at) : 0;
                    const QRgb got = image.pixel(x, y);
                    const int difference = std::max(
                        {std::abs(qRed(got) - qRed(expected)), std::abs(qGreen(got) - qGreen(expected)),
                         std::abs(qBlue(got) - qBlue(expected)), std::abs(qAlpha(got) - qAlpha(expected))});
                    // No channel may differ by more than 3, and at most one pixel per thousand by
                    // more than 1; by integer division a part under 1000 pixels may have no pixel
                    // differing by more than 1.
                    ASSERT_LE(difference, 3) << "at " << at.x() << "," << at.y();
                    off += difference > 1;
                }
            EXPECT_LE(off, part.width() * part.height() / 1000);
        }
    }
}

TEST(StampRender, HiddenLabelsAndTheOtherContainerAreNotDrawn) {
    StampTemplate stamp = probeStamp();
    stamp.viewStamp.background = Color::clear();
    stamp.imgViewStamp.hidden = true;
    stamp.lblStamp.hidden = true;
    const QImage image = StampRenderer().render(stamp, Element::ViewStamp, 2);
    // Threshold 0 counts any pixel with alpha above 0, so with the logo and every label hidden the
    // image must be fully transparent.
    EXPECT_TRUE(inkBounds(image, image.rect(), 0).isEmpty());
    // ViewStampTop renders to a null image for this template, and so does a scale of 0.
    EXPECT_TRUE(StampRenderer().render(stamp, Element::ViewStampTop, 2).isNull());
    EXPECT_TRUE(StampRenderer().render(stamp, Element::ViewStamp, 0).isNull());
}

TEST(StampRender, DateLabelWithItsBackground) {
    StampTemplate stamp;
    QFont font("DejaVu Sans");
    font.setPointSizeF(12);
    stamp.lblDate.text = "03/01/22";
    stamp.lblDate.font = font;
    stamp.lblDate.frame = QRectF(QPointF(0, 0), StampComposer::measureText(stamp.lblDate.text, font));
    stamp.lblDate.textColor = Color::white();
    stamp.lblDate.background = {0, 0, 1, 1};
    // renderToWidth chooses the scale from the target width; the height follows the frame's aspect
    // ratio, rounded.
    const QImage image = StampRenderer().renderToWidth(stamp, Element::Date, 300);
    ASSERT_EQ(image.width(), 300);
    EXPECT_EQ(image.height(), qRound(300 * stamp.lblDate.frame.height() / stamp.lblDate.frame.width()));
    // Both far corners show the blue background, so it fills the whole label frame.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(299, image.height() - 1), qRgb(0, 0, 255));
    int white = 0;
    for (int x = 0; x < image.width(); ++x)
        white += image.pixel(x, image.height() / 2) == qRgb(255, 255, 255);
    EXPECT_GT(white, 10);

    stamp.lblDate.background = Color::clear();
    const QImage clear = StampRenderer().renderToWidth(stamp, Element::Date, 300);
    // With a clear background the corner stays fully transparent.
    EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);
}

TEST(StampRender, OverlaysFromTheSettings) {
    test::TempHome home;
    SettingsStore& store = home.store();
    (void)store.setString("setCustomDeviceName", "Cam");
    (void)store.setInt("setQuillmarkIndex", 2);
    (void)store.setInt("setShotByIndex", 1);
    (void)store.setString("setShotByName", "Ann");
    (void)store.setDouble("getTopLogoWidthRatio", 1);
    (void)store.setInt("setStampSliderValue", 50);
    (void)store.setInt("setStampTransValue", 40);
    (void)store.setInt("setDateSliderValue", 30);
    (void)store.setInt("setDateTransValue", 100);
    (void)store.setInt("getDateFontSize", 36);
    (void)store.setString("position", "Top Left");
    (void)store.setInt("setYvalue", 7);
    (void)store.setInt("setXvalue", 9);
    // Along with the white colour, a black background is stored and switched on through the
    // colour-mode flag.
    store.storeColor({1, 1, 1, 1}, "saveColor");
    (void)store.setBool("getBGColorMode", true);
    store.storeColor({0, 0, 0, 1}, "setBGColor");

    const auto instant = std::chrono::sys_days{std::chrono::year{2022} / 3 / 3};
    // A 390-point screen and a formatter fixed to one instant, locale and time zone, so the date
    // text does not depend on the clock.
    StampOverlays overlays(store, 390, DateStampFormatter([instant] { return instant; }, "en_US", "UTC"));
    EXPECT_TRUE(overlays.leftLayout());
    // No date-stamp flag is stored yet, so the date is not shown: its frame is empty and its
    // render null.
    EXPECT_FALSE(overlays.dateShown());
    EXPECT_TRUE(overlays.dateFrame({390, 260}).isEmpty());
    EXPECT_TRUE(overlays.renderDate(300).isNull());

    const QSizeF source = overlays.stampSize();
    ASSERT_GT(source.width(), 0);
    const QRectF frame = overlays.stampFrame({390, 260});
    // The stored offsets land crosswise as in the position tests: setYvalue 7 gives x and
    // setXvalue 9 gives y, at Top Left.
    EXPECT_EQ(frame.topLeft(), QPointF(7, 9));
    EXPECT_DOUBLE_EQ(frame.width(), 185);
    // The height keeps the stamp's own aspect ratio.
    EXPECT_DOUBLE_EQ(frame.height(), 185 * source.height() / source.width());

    const QImage stamp = overlays.renderStamp(1000);
    ASSERT_EQ(stamp.width(), 1000);
    EXPECT_NEAR(stamp.height(), 1000 * source.height() / source.width(), 1);
    // The black background at 40 % opacity is baked into the pixels.
    EXPECT_EQ(stamp.pixel(stamp.width() - 2, 1), qRgba(0, 0, 0, 102));

    (void)store.setBool("getDateTimeStamp", true);
    (void)store.setString("getDatePosition", "Center");
    // Built again after the date flag and position change, with the same fixed instant.
    StampOverlays withDate(store, 390, DateStampFormatter([instant] { return instant; }, "en_US", "UTC"));
    // Midnight UTC of the fixed instant formats as 12:00 AM under en_US.
    EXPECT_EQ(withDate.stamp().lblDate.text, "03/03/22 12:00 AM");
    const QRectF dateFrame = withDate.dateFrame({390, 260});
    EXPECT_DOUBLE_EQ(dateFrame.width(), 111);
    // With no date offsets stored, Center puts the date frame's centre at the middle of the 390 ×
    // 260 area: 195, 130.
    EXPECT_DOUBLE_EQ(dateFrame.center().x(), 195);
    EXPECT_DOUBLE_EQ(dateFrame.center().y(), 130);
    const QImage date = withDate.renderDate(500);
    EXPECT_EQ(date.width(), 500);
    // The static helper builds overlays from the store and renders the stamp to the given width.
    EXPECT_EQ(StampOverlays::renderStampOverlay(store, 640).width(), 640);
}

} // namespace
} // namespace qm
