#pragma once

#include "core/color.h"
#include "stamp/date_stamp_formatter.h"
#include "stamp/stamp_template.h"

#include <QFont>
#include <QImage>
#include <QSizeF>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

class SettingsStore;

/// Fills a StampTemplate from the settings store (content) and lays it out (fonts, visibility, label, logo
/// and container sizes). It keeps no state of its own: every call reads the settings at that moment.
///
/// Lengths are points of a screen `screenWidth` points wide (W). The stamp lines are set in the font
/// "setFontname" ("Helvetica Neue" when absent) at W × 16 / 320 points; the user's size choice scales the
/// rendered overlay, never the font. Labels hug their text, measured with real font metrics (QFontMetricsF
/// at 72 dots per inch, so one point is one unit: width = horizontal advance, height = line height).
/// Main thread, or any one thread per composer.
class StampComposer {
public:
    /// Text → size in points, for the font given; the default measures with QFontMetricsF.
    using Measure = std::function<QSizeF(const std::string& text, const QFont& font)>;
    /// Stored font name and point size → font; the default is FontRegistry::shared().
    using FontSource = std::function<QFont(const std::string& name, double pointSize)>;

    /// A composer that repairs an out-of-range device prefix index in `store` (applyContent).
    StampComposer(SettingsStore& store, double screenWidth);
    /// A composer over a read-only store: the repair uses index 0 without storing it.
    StampComposer(const SettingsStore& store, double screenWidth);

    void setDateFormatter(DateStampFormatter formatter) { dateFormatter_ = std::move(formatter); }
    void setMeasure(Measure measure) { measure_ = std::move(measure); }
    void setFontSource(FontSource fonts) { fonts_ = std::move(fonts); }
    /// The device name to print in place of the stored one (a camera's name); nothing brings the stored
    /// one back.
    void setDeviceName(std::optional<std::string> name) { deviceName_ = std::move(name); }

    /// The built-in device-line prefixes: "None", "Quillmark", "Shot With", "Captured On", "Selfie On",
    /// "Taken With".
    static const std::array<std::string_view, 6>& devicePrefixes();
    /// The built-in credit prefixes: "None", "By", "Shot By", "Captured By", "Selfie By", "Taken By".
    static const std::array<std::string_view, 6>& creditPrefixes();
    /// The 28 built-in logo names (indices 0 to 27), each drawn from resources/logos/<name>.svg.
    static const std::array<std::string_view, 28>& builtInLogoNames();

    /// The string list under `key`, or `builtIn` when the key holds no list.
    std::vector<std::string> prefixList(const std::string& key,
                                        std::span<const std::string_view> builtIn) const;
    /// The device name on the stamp: the one given to setDeviceName, else "setDeviceName" when
    /// "getTblViewBool" is true, else "setCustomDeviceName"; "IPHONE" when that key holds nothing. The six
    /// first-generation "iPad Pro (…)" names print as "iPad Pro"; every other name as it is.
    std::string stampDeviceName() const;
    /// A stored device name as the stamp prints it: the six first-generation "iPad Pro (…)" names as
    /// "iPad Pro", every other name as it is.
    static std::string printedDeviceName(const std::string& name);
    /// The device line: the chosen prefix ("setQuillmarkIndex", index 0 when outside the list) without any
    /// "None", a space and the device name, trimmed of spaces and tabs.
    std::string deviceLine() const;
    /// The credit line: the chosen prefix ("setShotByIndex") without any "None", a space and the name
    /// "setShotByName" ("Your Name" when absent), trimmed of spaces and tabs.
    std::string creditLine() const;

    /// Text colours, the date label (colour "getDSColor", text, the font "getDateFontFormat" at
    /// "getDateFontSize" points, or at the first-launch size trunc(W) × 30 / 320 when that is absent or
    /// not positive; hidden and empty unless "getDateTimeStamp"), the line texts, fit-to-width and the
    /// logo images (built-in artwork tinted with "setlogoColor", or the chosen custom logo; none when the
    /// custom index is beyond the loaded logos). Stores "setQuillmarkIndex" = 0 when it is outside the list
    /// (writable store only).
    void applyContent(StampTemplate& stamp) const;

    /// Backgrounds (stamp and date), the line font, texts, visibility, then the sizes: the labels hug their
    /// text, the logo is sized (sizeLogo), the labels are placed and the container is sized (sizeContainer).
    /// Everything runs synchronously, in that order.
    void applyLayout(StampTemplate& stamp) const;

    /// The logo size constraints of the active layout from the label heights: as tall as the text block
    /// (one label, or two labels plus 1 point), as wide as that height × `logoRatio`.
    static void sizeLogo(StampTemplate& stamp, bool leftLayout, bool oneLine, double logoRatio);
    /// The container size constraints of the active layout from the label frames and logo constraints (the
    /// top layout is as wide as the wider of its lines and its logo); a two-line (or top-layout) width
    /// above `screenWidth` is cut to screenWidth − 20.
    static void sizeContainer(StampTemplate& stamp, bool leftLayout, bool oneLine, double screenWidth);

    /// The logo's shape filled with one colour: every pixel takes `color` at the image's own coverage
    /// (transparent parts stay transparent). ARGB32 premultiplied, the image's size. A null image is
    /// returned as it is.
    static QImage tintLogo(const Color& color, QImage image);

    /// The size of an overlay rendered from a source of `source` points: width = (B − 20) / 100 × P for the
    /// size percentage P (cut to B − 20 when `capAtContainer` and it would be wider), height keeping the
    /// source's proportions (0 for an empty source).
    static QSizeF scaleOverlay(double sliderPercent, const QSizeF& source, double containerWidth,
                               bool capAtContainer);

    /// The size of `text` in `font` by QFontMetricsF at one unit per point (empty text: 0 × 0), at the
    /// font's exact point size, fractions included (see textOversampling).
    static QSizeF measureText(const std::string& text, const QFont& font);

    /// Qt sets type at whole pixel sizes, so 18.75 points would measure and draw as 19. Text is measured and
    /// laid out at this many times its point size and scaled back, which keeps the fraction (to 1/64).
    static constexpr double kTextOversampling = 64;
    /// `font` at kTextOversampling times its point size, and that factor; a font without a point size is
    /// returned as it is, with the factor 1.
    static std::pair<QFont, double> oversampled(const QFont& font);

private:
    struct Lines;
    Lines lines(bool repairIndex) const;
    void setLineTexts(StampTemplate& stamp, const Lines& lines) const;
    void fitLabel(StampLabel& label) const;
    /// Frames of the logo views and labels inside their containers from the current constraints.
    static void placeSubviews(StampTemplate& stamp);
    QFont font(const std::string& name, double pointSize) const;

    const SettingsStore& store_;
    SettingsStore* writableStore_ = nullptr;
    double screenWidth_;
    DateStampFormatter dateFormatter_;
    Measure measure_;
    FontSource fonts_;
    std::optional<std::string> deviceName_;
};

} // namespace qm
