/*
 * Turns the stored stamp settings into two overlays that can be positioned, sized and rendered
 * with their opacity. The constructor runs a StampComposer over stamp_ and copies every other
 * setting it needs into fields, so later calls read only those fields and the template. Frames
 * come from the element's point size through scaleOverlay and StampPosition::placeOverlay. Images
 * come from StampRenderer::renderToWidth, with the opacity baked in afterwards.
 */
#include "stamp/stamp_overlays.h"

#include "core/settings_schema.h"
#include "core/settings_store.h"
#include "platform/screen_metrics.h"
#include "stamp/stamp_composer.h"

#include <algorithm>

namespace qm {

namespace {

// A clamped integer setting as a fraction: a stored 75 gives 0.75.
double percent(const SettingsStore& store, const char* key) {
    return static_cast<double>(clampedInt(store, key)) / 100;
}

QRectF placed(const QSizeF& source, double sliderPercent, const QSizeF& container, const std::string& name,
              const PositionOffsets& offsets) {
    // The size comes from the element's proportions and the slider percentage on the container
    // width; the origin is then placed using that scaled size, not the natural one.
    const QSizeF size = StampComposer::scaleOverlay(sliderPercent, source, container.width(), true);
    return {StampPosition::placeOverlay(container, size, name, offsets), size};
}

} // namespace

StampOverlays::StampOverlays(const SettingsStore& store)
    : StampOverlays(store, ScreenMetrics::current().width) {}

StampOverlays::StampOverlays(const SettingsStore& store, double screenWidth, DateStampFormatter dateFormatter,
                             std::optional<std::string> deviceName) {
    StampComposer composer(store, screenWidth);
    composer.setDateFormatter(std::move(dateFormatter));
    composer.setDeviceName(std::move(deviceName));
    // Content is filled in before layout runs on the same template; the local composer ends here,
    // so the store is not read after construction.
    composer.applyContent(stamp_);
    composer.applyLayout(stamp_);

    const auto position = store.getString("setLogoPosition");
    // An absent value counts as the left layout; any other stored text picks the top layout.
    left_ = !position || *position == "Left to Text";
    dateShown_ = store.getBool("getDateTimeStamp");
    stampOpacity_ = percent(store, "setStampTransValue");
    dateOpacity_ = percent(store, "setDateTransValue");
    // Kept as whole percentages, unlike the opacities, since scaleOverlay takes the slider value
    // as it is.
    stampPercent_ = static_cast<double>(clampedInt(store, "setStampSliderValue"));
    datePercent_ = static_cast<double>(clampedInt(store, "setDateSliderValue"));
    stampPosition_ = StampPosition::stampPositionName(store);
    datePosition_ = StampPosition::datePositionName(store);
    stampOffsets_ = StampPosition::stampOffsets(store);
    dateOffsets_ = StampPosition::dateOffsets(store);
}

StampRenderer::Element StampOverlays::stampElement() const {
    return left_ ? StampRenderer::Element::ViewStamp : StampRenderer::Element::ViewStampTop;
}

QSizeF StampOverlays::stampSize() const {
    return StampRenderer::elementSize(stamp_, stampElement());
}

QSizeF StampOverlays::dateSize() const {
    return StampRenderer::elementSize(stamp_, StampRenderer::Element::Date);
}

QRectF StampOverlays::stampFrame(const QSizeF& container) const {
    return placed(stampSize(), stampPercent_, container, stampPosition_, stampOffsets_);
}

QRectF StampOverlays::dateFrame(const QSizeF& container) const {
    if (!dateShown_)
        return {};
    return placed(dateSize(), datePercent_, container, datePosition_, dateOffsets_);
}

QImage StampOverlays::renderStamp(double pixelWidth) const {
    // A null render, from an element without width, stays null through bakeOpacity.
    return StampRenderer::bakeOpacity(renderer_.renderToWidth(stamp_, stampElement(), pixelWidth),
                                      stampOpacity_);
}

QImage StampOverlays::renderDate(double pixelWidth) const {
    if (!dateShown_)
        return {};
    return StampRenderer::bakeOpacity(
        renderer_.renderToWidth(stamp_, StampRenderer::Element::Date, pixelWidth), dateOpacity_);
}

QImage StampOverlays::renderStampOverlay(const SettingsStore& store, double pixelWidth) {
    // Builds a fresh layout on the current screen width for every call, so keep a StampOverlays to
    // render more than once.
    return StampOverlays(store).renderStamp(pixelWidth);
}

QImage StampOverlays::renderDateOverlay(const SettingsStore& store, double pixelWidth) {
    return StampOverlays(store).renderDate(pixelWidth);
}

} // namespace qm
