/*
 * Fills a StampTemplate's labels, logo views and size constraints from the settings store.
 * applyContent sets colours, the date label, the line texts and the logo artwork. applyLayout sets
 * backgrounds, the shared line font and visibility, then measures the labels, sizes the logo,
 * places the subviews and sizes the container. Both rebuild the device and credit lines through
 * lines(), which reads the prefix lists and indices afresh on each call. Measuring and font lookup
 * go through the replaceable measure_ and fonts_ callables, and built-in logo artwork is cached
 * per name for all composers.
 */
#include "stamp/stamp_composer.h"

#include "core/settings_schema.h"
#include "core/settings_store.h"
#include "platform/app_paths.h"
#include "platform/console.h"
#include "stamp/custom_logo_store.h"
#include "stamp/font_registry.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace qm {

namespace {

// Used whenever the store holds no date or line font name.
constexpr const char* kDefaultFont = "Helvetica Neue";
// The stored logo position that selects the left layout; applyLayout also treats an absent
// position as this one.
constexpr const char* kLeftToText = "Left to Text";

// Strips leading and trailing spaces and tabs only; a string holding nothing else becomes empty.
// Example: " \tBy Ann " gives "By Ann".
std::string trimSpacesAndTabs(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Erases every "None" wherever it occurs, resuming the search at the erase point so that adjacent
// copies go too, then trims. Example: "None" becomes empty.
std::string withoutNone(std::string prefix) {
    for (auto at = prefix.find("None"); at != std::string::npos; at = prefix.find("None", at))
        prefix.erase(at, 4);
    return trimSpacesAndTabs(prefix);
}

// Joins with one space and trims, so an empty or "None" prefix leaves just the name: ("None",
// "IPHONE") gives "IPHONE", ("Shot With", "IPHONE") gives "Shot With IPHONE".
std::string joinLine(const std::string& prefix, const std::string& name) {
    return trimSpacesAndTabs(withoutNone(prefix) + " " + name);
}

// The artwork of a built-in logo, read once per name; empty (with one console line) when it is missing.
QByteArray builtInLogoSvg(std::string_view name) {
    // These statics are shared by every composer; the mutex guards the cache so that composers on
    // different threads can read logos at the same time.
    static std::mutex mutex;
    static std::map<std::string, QByteArray, std::less<>> cache;
    std::lock_guard lock(mutex);
    // std::less<> allows lookup by string_view without building a std::string.
    if (auto it = cache.find(name); it != cache.end())
        return it->second;
    const auto path = AppPaths::resourcesDir() / "logos" / (std::string(name) + ".svg");
    QFile file(QString::fromStdString(path.string()));
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // A missing or empty file is cached as empty too, so the console line appears once per name
    // and the file is not read again.
    if (data.isEmpty())
        Console::print("logo artwork " + std::string(name) + " not found at " + path.string());
    cache.emplace(std::string(name), data);
    return data;
}

// A device of 72 dots per inch, so that font metrics come out in points.
const QImage& pointDevice() {
    // 2835 dots per metre is about 72 dots per inch (72 / 0.0254 ≈ 2834.6), so one metric unit
    // equals one point.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

} // namespace

// The two stamp lines and whether each is switched on; lines() builds them and setLineTexts
// consumes them.
struct StampComposer::Lines {
    bool deviceOn = false;
    bool creditOn = false;
    std::string device;
    std::string credit;
};

// Delegates to the read-only constructor, then keeps a writable pointer so that lines(true) can
// store the repaired index.
StampComposer::StampComposer(SettingsStore& store, double screenWidth)
    : StampComposer(static_cast<const SettingsStore&>(store), screenWidth) {
    writableStore_ = &store;
}

// By default, measuring uses measureText and fonts come from the shared FontRegistry; the setters
// can replace both.
StampComposer::StampComposer(const SettingsStore& store, double screenWidth)
    : store_(store), screenWidth_(screenWidth), measure_(&StampComposer::measureText),
      fonts_([](const std::string& name, double size) { return FontRegistry::shared().font(name, size); }) {}

const std::array<std::string_view, 6>& StampComposer::devicePrefixes() {
    static constexpr std::array<std::string_view, 6> list = {"None",        "Quillmark", "Shot With",
                                                             "Captured On", "Selfie On", "Taken With"};
    return list;
}

const std::array<std::string_view, 6>& StampComposer::creditPrefixes() {
    static constexpr std::array<std::string_view, 6> list = {"None",        "By",        "Shot By",
                                                             "Captured By", "Selfie By", "Taken By"};
    return list;
}

// getSelectedImageIndex picks an entry by position, so the order of this list decides which
// artwork each stored index shows.
const std::array<std::string_view, 28>& StampComposer::builtInLogoNames() {
    static constexpr std::array<std::string_view, 28> list = {
        "Logo8",   "Logo9",   "Logo10",   "Logo11",  "Logo12",    "Logo13",    "Logo14",
        "Logo15",  "Logo16",  "camera3",  "camera5", "Nubia",     "Samsung",   "Shape 1",
        "Shape 2", "Shape",   "Shape 3",  "Shape 4", "Shape 5",   "Shape 6",   "Shape 7",
        "Shape 8", "Shape 9", "Shape 10", "ulefone", "ulefone 1", "ulefone 2", "ulefone 3",
    };
    return list;
}

// A stored list, even an empty one, wins over the built-ins; only a key holding no list falls back
// to them.
std::vector<std::string> StampComposer::prefixList(const std::string& key,
                                                   std::span<const std::string_view> builtIn) const {
    if (auto stored = store_.getStringList(key))
        return *stored;
    return {builtIn.begin(), builtIn.end()};
}

std::string StampComposer::stampDeviceName() const {
    const char* key = store_.getBool("getTblViewBool") ? "setDeviceName" : "setCustomDeviceName";
    // A name given to setDeviceName bypasses the store; the name from either source is passed
    // through printedDeviceName.
    return printedDeviceName(deviceName_ ? *deviceName_ : store_.getString(key).value_or("IPHONE"));
}

std::string StampComposer::printedDeviceName(const std::string& name) {
    static constexpr std::string_view shortened[] = {
        "iPad Pro (9.7-inch)",  "iPad Pro (12.9-inch)", "iPad Pro (12.9-inch) (2nd generation)",
        "iPad Pro (10.5-inch)", "iPad Pro (11-inch)",   "iPad Pro (12.9-inch) (3rd generation)",
    };
    if (std::find(std::begin(shortened), std::end(shortened), name) != std::end(shortened))
        return "iPad Pro";
    return name;
}

// repairIndex is true only when called from applyContent; with a read-only store the bad index is
// treated as 0 for this call only.
StampComposer::Lines StampComposer::lines(bool repairIndex) const {
    Lines out;
    // The store holds "off" flags: getQuillmark true hides the device line, and getShotBy true
    // hides the credit line.
    out.deviceOn = !store_.getBool("getQuillmark");
    out.creditOn = !store_.getBool("getShotBy");

    const auto devices = prefixList("setQuillmarkArr", devicePrefixes());
    auto deviceIndex = store_.getInt("setQuillmarkIndex");
    // Example: with the six built-ins, a stored index of 6 or -1 falls back to 0, which is "None",
    // so the device line becomes the bare name.
    if (deviceIndex < 0 || deviceIndex >= static_cast<std::int64_t>(devices.size())) {
        if (repairIndex && writableStore_)
            (void)writableStore_->setInt("setQuillmarkIndex", 0);
        deviceIndex = 0;
    }
    // A stored empty list has no entry 0: the line is then the bare name.
    const std::string devicePrefix = devices.empty() ? std::string() : devices[deviceIndex];
    out.device = joinLine(devicePrefix, stampDeviceName());

    const auto credits = prefixList("setShotBYArr", creditPrefixes());
    auto creditIndex = store_.getInt("setShotByIndex");
    // The credit index is clamped the same way but is never written back.
    if (creditIndex < 0 || creditIndex >= static_cast<std::int64_t>(credits.size()))
        creditIndex = 0;
    const std::string creditPrefix = credits.empty() ? std::string() : credits[creditIndex];
    out.credit = joinLine(creditPrefix, store_.getString("setShotByName").value_or("Your Name"));
    return out;
}

std::string StampComposer::deviceLine() const {
    return lines(false).device;
}

std::string StampComposer::creditLine() const {
    return lines(false).credit;
}

// With both lines on, each goes to its label in both layouts; with one on, it goes to the single
// left label and to the first top label. With neither on, no text is touched and earlier text
// remains.
void StampComposer::setLineTexts(StampTemplate& stamp, const Lines& lines) const {
    if (lines.deviceOn && lines.creditOn) {
        stamp.lblDname.text = lines.device;
        stamp.lblShotBy.text = lines.credit;
        stamp.lblDeviceNameTop.text = lines.device;
        stamp.lblShotByTop.text = lines.credit;
    } else if (lines.deviceOn || lines.creditOn) {
        const std::string& only = lines.deviceOn ? lines.device : lines.credit;
        stamp.lblStamp.text = only;
        stamp.lblDeviceNameTop.text = only;
    }
}

// Every font goes through fonts_, so a replaced FontSource affects the date font and the line font
// alike.
QFont StampComposer::font(const std::string& name, double pointSize) const {
    QFont f = fonts_(name, pointSize);
    // Unhinted outlines scale linearly, so text measured in points fills the same share of the stamp
    // at any rendering scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::pair<QFont, double> StampComposer::oversampled(const QFont& font) {
    // The negated comparison also catches NaN and the -1 that QFont reports for a pixel-sized
    // font.
    if (!(font.pointSizeF() > 0))
        return {font, 1};
    QFont large = font;
    // Example: 18.75 points becomes 1200 points, which whole-pixel sizing keeps exact, and the
    // result is divided by 64 afterwards.
    large.setPointSizeF(font.pointSizeF() * kTextOversampling);
    return {large, kTextOversampling};
}

QSizeF StampComposer::measureText(const std::string& text, const QFont& font) {
    if (text.empty())
        return {0, 0};
    const auto [large, factor] = oversampled(font);
    const QFontMetricsF metrics(large, &pointDevice());
    // Height is the font's line height, not the ink bounds of the text, so all non-empty labels in
    // one font share a height.
    return {metrics.horizontalAdvance(QString::fromStdString(text)) / factor, metrics.height() / factor};
}

void StampComposer::fitLabel(StampLabel& label) const {
    // Empty text skips the measurer and gives a 0 × 0 frame.
    const QSizeF natural = label.text.empty() ? QSizeF(0, 0) : measure_(label.text, label.font);
    double width = natural.width();
    // Reset first so that a label fitted earlier does not keep a stale shrink factor.
    label.fontScale = 1;
    // maxWidth 0 means no limit. Example: natural width 300 with maxWidth 250 and fitting on gives
    // fontScale 250 / 300 ≈ 0.83, never below minimumScaleFactor; the frame is 250 wide in both
    // cases.
    if (label.maxWidth > 0 && width > label.maxWidth) {
        if (label.adjustsFontSizeToFitWidth)
            label.fontScale = std::max(label.maxWidth / width, label.minimumScaleFactor);
        width = label.maxWidth;
    }
    // Only the size changes; placeSubviews or the caller sets the position.
    label.frame.setSize({width, natural.height()});
}

void StampComposer::applyContent(StampTemplate& stamp) const {
    const Color textColor = store_.loadColor("saveColor").value_or(Color::black());
    StampLabel* lineLabels[] = {&stamp.lblDname, &stamp.lblShotBy, &stamp.lblStamp, &stamp.lblDeviceNameTop,
                                &stamp.lblShotByTop};
    for (StampLabel* label : lineLabels)
        label->textColor = textColor;

    StampLabel& date = stamp.lblDate;
    date.textColor = store_.loadColor("getDSColor").value_or(Color::black());
    // The first-launch size for a store that never had one; a stored size no larger than the range allows.
    const double dateSize =
        store_.getInt("getDateFontSize") > 0
            ? static_cast<double>(clampedInt(store_, "getDateFontSize"))
            : static_cast<double>(static_cast<std::int64_t>(std::trunc(screenWidth_)) * 30 / 320);
    // Example for dateSize: with no stored size on a 375-point screen, trunc(375) × 30 / 320 =
    // 11250 / 320 = 35 in integer arithmetic.
    date.font = font(store_.getString("getDateFontFormat").value_or(kDefaultFont), dateSize);
    const bool dateOn = store_.getBool("getDateTimeStamp");
    date.hidden = !dateOn;
    // A hidden date stays empty, and is not formatted at all: the calendar, zone and locale data the
    // formatter loads cost more than the rest of the stamp's content.
    date.text = dateOn ? dateFormatter_.dateStampText(store_) : std::string();
    fitLabel(date);
    // fitLabel sets only the size, so the date label's origin is pinned to 0, 0 here.
    date.frame.moveTopLeft({0, 0});

    // The only call that stores a repaired device index.
    setLineTexts(stamp, lines(true));
    // fitLabel in applyLayout reads these flags when it limits line widths, shrinking overlong
    // lines down to a fifth of their size.
    for (StampLabel* label : lineLabels) {
        label->adjustsFontSizeToFitWidth = true;
        label->minimumScaleFactor = 0.2;
    }

    const auto index = store_.getInt("getSelectedImageIndex");
    StampImageView logo;
    // getCollviewBool selects the user's custom logos over the built-in artwork; custom logos get
    // no tint.
    if (store_.getBool("getCollviewBool")) {
        const auto custom = CustomLogoStore::loadCustomLogos(store_);
        // An index outside the custom list leaves the logo empty and does not fall back to another
        // logo.
        if (index >= 0 && index < static_cast<std::int64_t>(custom.size()))
            logo.image = custom[static_cast<std::size_t>(index)];
    } else {
        const auto& names = builtInLogoNames();
        // An index outside the list shows the first logo, as the launch repair would make it.
        const std::size_t i = index >= 0 && index < static_cast<std::int64_t>(names.size()) ? index : 0;
        logo.svg = builtInLogoSvg(names[i]);
        logo.tint = store_.loadColor("setlogoColor").value_or(Color::black());
    }
    // Both layouts' logo views receive the same artwork, so either position shows the same logo.
    for (StampImageView* view : {&stamp.imgViewStamp, &stamp.imgViewTop}) {
        view->svg = logo.svg;
        view->tint = logo.tint;
        view->image = logo.image;
    }
}

void StampComposer::applyLayout(StampTemplate& stamp) const {
    // A background is clear unless its mode flag is on; a flag that is on with no stored colour
    // also gives clear.
    auto background = [&](const char* mode, const char* key) {
        return store_.getBool(mode) ? store_.loadColor(key).value_or(Color::clear()) : Color::clear();
    };
    stamp.viewStamp.background = stamp.viewStampTop.background = background("getBGColorMode", "setBGColor");
    stamp.lblDate.background = background("getBGDTColorMode", "setBGDTColor");

    // Example: on a 375-point screen the lines are set at 375 × 16 / 320 = 18.75 points, a
    // fraction that measureText keeps by oversampling.
    const QFont lineFont =
        font(store_.getString("setFontname").value_or(kDefaultFont), screenWidth_ * 16 / 320);
    StampLabel* lineLabels[] = {&stamp.lblStamp, &stamp.lblShotBy, &stamp.lblDname, &stamp.lblShotByTop,
                                &stamp.lblDeviceNameTop};
    for (StampLabel* label : lineLabels)
        label->font = lineFont;

    // Texts are refreshed from the current settings, without storing any index repair.
    setLineTexts(stamp, lines(false));

    // True when either line is switched off (the flags mean hidden), so a single text line is laid
    // out.
    const bool one = store_.getBool("getShotBy") || store_.getBool("getQuillmark");
    const auto position = store_.getString("setLogoPosition");
    // An absent position counts as the left layout; any other stored value gives the top layout.
    const bool left = !position || *position == kLeftToText;
    // Left layout, one line: only lblStamp shows beside the logo.
    if (one && left) {
        stamp.lblDname.hidden = stamp.lblShotBy.hidden = true;
        stamp.lblStamp.hidden = false;
        stamp.lblShotByTop.hidden = true;
    } else if (one) {
        stamp.lblDeviceNameTop.hidden = false;
        stamp.lblShotByTop.hidden = true;
        stamp.lblShotByTop.text.clear();
        stamp.lblShotBy.hidden = true;
    } else if (left) {
        stamp.lblDname.hidden = stamp.lblShotBy.hidden = false;
        stamp.lblStamp.hidden = true;
        stamp.lblShotByTop.hidden = true;
    } else {
        stamp.lblDeviceNameTop.hidden = stamp.lblShotByTop.hidden = false;
        stamp.lblShotBy.hidden = true;
    }

    // Heights do not depend on the width limits, so the logo can be sized from the natural text first;
    // the left labels may then use the screen width less the logo and a margin.
    for (StampLabel* label : lineLabels) {
        // With maxWidth 0 the first pass measures natural widths, uncut.
        label->maxWidth = 0;
        fitLabel(*label);
    }
    sizeLogo(stamp, left, one, clampedDouble(store_, "getTopLogoWidthRatio"));
    for (StampLabel* label : {&stamp.lblStamp, &stamp.lblDname, &stamp.lblShotBy})
        label->maxWidth = std::max(screenWidth_ - stamp.stampImgViewWidth - 20, 1.0);
    for (StampLabel* label : {&stamp.lblDeviceNameTop, &stamp.lblShotByTop})
        label->maxWidth = std::max(screenWidth_ - 20, 1.0);
    // The second pass applies the limits, shrinking or cutting overlong lines.
    for (StampLabel* label : lineLabels)
        fitLabel(*label);

    // The first placement gives lblStamp the x that the one-line container width needs; the second
    // centres everything in the container size just computed.
    placeSubviews(stamp);
    sizeContainer(stamp, left, one, screenWidth_);
    placeSubviews(stamp);
}

void StampComposer::placeSubviews(StampTemplate& stamp) {
    // Logo at the leading edge, text to its right, each vertically centred.
    const double logoW = stamp.stampImgViewWidth;
    const double logoH = stamp.stampImgViewHeight;
    const double height = stamp.constraintheightStampview;
    // The 5-point gap between logo and text matches the + 5 in sizeContainer.
    const double textX = logoW + 5;
    stamp.imgViewStamp.frame = QRectF(0, (height - logoH) / 2, logoW, logoH);
    // The single line is centred on the container height; the stacked pair starts at the top with
    // the same 1-point gap that sizeLogo counts.
    stamp.lblStamp.frame.moveTopLeft({textX, (height - stamp.lblStamp.frame.height()) / 2});
    stamp.lblDname.frame.moveTopLeft({textX, 0});
    stamp.lblShotBy.frame.moveTopLeft({textX, stamp.lblDname.frame.height() + 1});

    // Logo on top, the two lines below, all centred horizontally.
    const double width = stamp.constraintstampviewwidthtop;
    const double topW = stamp.constraintimgViewWidthtop;
    const double topH = stamp.constraintimgViewHeighttop;
    // The top logo is centred horizontally at the top; the lines follow directly below its height.
    stamp.imgViewTop.frame = QRectF((width - topW) / 2, 0, topW, topH);
    StampLabel& first = stamp.lblDeviceNameTop;
    StampLabel& second = stamp.lblShotByTop;
    first.frame.moveTopLeft({(width - first.frame.width()) / 2, topH});
    second.frame.moveTopLeft({(width - second.frame.width()) / 2, topH + first.frame.height() + 1});
}

// Reads the current label frame heights, so it must run after fitLabel; only the active layout's
// constraints change, and the other layout keeps its earlier values.
void StampComposer::sizeLogo(StampTemplate& stamp, bool leftLayout, bool oneLine, double logoRatio) {
    if (leftLayout) {
        const double h = oneLine ? stamp.lblStamp.frame.height()
                                 : stamp.lblShotBy.frame.height() + stamp.lblDname.frame.height() + 1;
        stamp.stampImgViewHeight = h;
        stamp.stampImgViewWidth = h * logoRatio;
    } else {
        const double h = oneLine
                             ? stamp.lblDeviceNameTop.frame.height()
                             : stamp.lblShotByTop.frame.height() + stamp.lblDeviceNameTop.frame.height() + 1;
        stamp.constraintimgViewHeighttop = h;
        stamp.constraintimgViewWidthtop = h * logoRatio;
    }
}

void StampComposer::sizeContainer(StampTemplate& stamp, bool leftLayout, bool oneLine, double screenWidth) {
    if (!leftLayout) {
        // Height: the logo plus both top lines plus the 1-point gap; a cleared second line
        // contributes 0.
        stamp.constraintstampviewHeighttop = stamp.constraintimgViewHeighttop +
                                             stamp.lblShotByTop.frame.height() +
                                             stamp.lblDeviceNameTop.frame.height() + 1;
        double width = stamp.lblDeviceNameTop.frame.width();
        if (!oneLine && !(stamp.lblShotBy.frame.width() < stamp.lblDname.frame.width()))
            width = stamp.lblShotByTop.frame.width();
        // A logo wider than the lines would otherwise stick out on both sides and be cut.
        width = std::max(width, stamp.constraintimgViewWidthtop);
        // Example: a block 400 wide on a 375-point screen becomes 355; a width not above the
        // screen is kept as it is.
        stamp.constraintstampviewwidthtop = width > screenWidth ? screenWidth - 20 : width;
        return;
    }
    if (oneLine) {
        // The width ends at the text's right edge, which depends on the x that placeSubviews set;
        // this case is not cut to the screen.
        stamp.constraintWidthStampview = stamp.lblStamp.frame.x() + stamp.lblStamp.frame.width();
        stamp.constraintheightStampview = std::max(stamp.stampImgViewHeight, stamp.lblStamp.frame.height());
        return;
    }
    stamp.constraintheightStampview = stamp.lblShotBy.frame.height() + stamp.lblDname.frame.height() + 1;
    const double text = stamp.lblDname.frame.width() > stamp.lblShotBy.frame.width()
                            ? stamp.lblDname.frame.width()
                            : stamp.lblShotBy.frame.width();
    // The + 5 is the logo-to-text gap used in placeSubviews.
    const double width = text + stamp.stampImgViewWidth + 5;
    stamp.constraintWidthStampview = width > screenWidth ? screenWidth - 20 : width;
}

QImage StampComposer::tintLogo(const Color& color, QImage image) {
    if (image.isNull())
        return image;
    // In place when the caller gives the image up: a large logo is not held twice.
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The colour where the logo has coverage, in proportion to it: the shape used as a mask.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), image.size()), toQColor(color));
    painter.end();
    return image;
}

QSizeF StampComposer::scaleOverlay(double sliderPercent, const QSizeF& source, double containerWidth,
                                   bool capAtContainer) {
    // Example: a 375-point container at 50 percent gives 355 / 100 × 50 = 177.5 wide; a 400 × 300
    // source then gives 133.125 tall.
    double width = (containerWidth - 20) / 100 * sliderPercent;
    // Without the cap, a percentage above 100 makes the overlay wider than the container less its
    // 20-point margin.
    if (capAtContainer && width >= containerWidth - 20)
        width = containerWidth - 20;
    const double height = source.width() > 0 ? width * (source.height() / source.width()) : 0;
    return {width, height};
}

} // namespace qm
