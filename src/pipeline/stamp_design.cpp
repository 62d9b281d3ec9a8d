#include "pipeline/stamp_design.h"

#include "core/settings_store.h"
#include "stamp/stamp_composer.h"
#include "stamp/stamp_position.h"

namespace qm {

namespace {

int percent(const SettingsStore& store, const char* key) {
    return static_cast<int>(store.getInt(key));
}

} // namespace

Result<StampDesign> StampDesign::fromSettings(const SettingsStore& store, const ScreenMetrics& screen) {
    StampDesign design;
    design.screen = {screen.width, screen.height};
    StampComposer composer(store, screen.width);
    composer.applyContent(design.stamp);
    composer.applyLayout(design.stamp);

    const auto logoPosition = store.getString("setLogoPosition");
    const auto element = !logoPosition || *logoPosition == "Left to Text"
                             ? StampRenderer::Element::ViewStamp
                             : StampRenderer::Element::ViewStampTop;
    design.stampOverlay = {element,
                           {StampRenderer::elementSize(design.stamp, element),
                            percent(store, "setStampSliderValue"), StampPosition::stampPositionName(store),
                            StampPosition::stampOffsets(store)},
                           percent(store, "setStampTransValue") / 100.0};
    if (design.stampOverlay.placement.source.isEmpty())
        return fail(ErrorCode::InvalidArgument, "the stamp is empty: there is no line, logo or text to draw");

    if (store.getBool("getDateTimeStamp")) {
        const auto date = StampRenderer::Element::Date;
        design.dateOverlay = StampOverlay{
            date,
            {StampRenderer::elementSize(design.stamp, date), percent(store, "setDateSliderValue"),
             StampPosition::datePositionName(store), StampPosition::dateOffsets(store)},
            percent(store, "setDateTransValue") / 100.0};
    }
    return design;
}

std::vector<QRectF> StampDesign::previewFrames(const QSizeF& photo) const {
    const QSizeF preview = fitPreviewSize(screen, photo);
    std::vector<QRectF> frames{layoutOverlay(preview, stampOverlay.placement)};
    if (dateOverlay)
        frames.push_back(layoutOverlay(preview, dateOverlay->placement));
    return frames;
}

std::vector<QRectF> StampDesign::elementFrames(const QSizeF& photo) const {
    const PhotoScale scale = photoScale(photo, fitPreviewSize(screen, photo));
    std::vector<QRectF> frames;
    for (const QRectF& preview : previewFrames(photo))
        frames.push_back(photoElementFrame(preview, scale));
    return frames;
}

std::vector<OverlayElement> StampDesign::elements(const QSizeF& photo, const StampRenderer& renderer) const {
    const std::vector<QRectF> frames = elementFrames(photo);
    std::vector<OverlayElement> elements;
    auto add = [&](const StampOverlay& overlay, const QRectF& frame) {
        const QImage image = renderer.renderToWidth(stamp, overlay.element, frame.width());
        elements.push_back({StampRenderer::bakeOpacity(image, overlay.opacity), frame});
    };
    add(stampOverlay, frames[0]);
    if (dateOverlay)
        add(*dateOverlay, frames[1]);
    return elements;
}

} // namespace qm
