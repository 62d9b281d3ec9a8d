#include "pipeline/stamp_design.h"

#include "pipeline/photo_geometry.h"

namespace qm {

Result<StampDesign> StampDesign::fromSettings(const SettingsStore& store, const ScreenMetrics& screen) {
    StampDesign design;
    design.screen = {screen.width, screen.height};
    design.overlays = std::make_shared<const StampOverlays>(store, screen.width);
    if (design.overlays->stampSize().isEmpty())
        return fail(ErrorCode::InvalidArgument, "the stamp is empty: there is no line, logo or text to draw");
    return design;
}

std::vector<QRectF> StampDesign::previewFrames(const QSizeF& photo) const {
    const QSizeF preview = fitPreviewSize(screen, photo);
    std::vector<QRectF> frames{overlays->stampFrame(preview)};
    if (overlays->dateShown())
        frames.push_back(overlays->dateFrame(preview));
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
    // A copy of its own for this thread: the template's fonts and images are shared, not the object.
    const auto stamp = std::make_shared<const StampTemplate>(overlays->stamp());
    std::vector<OverlayElement> elements;
    auto add = [&](StampRenderer::Element element, double opacity, const QRectF& frame) {
        OverlayPainter render = [stamp, element, opacity, &renderer](QSize pixels, QRect part) {
            return StampRenderer::bakeOpacity(renderer.renderPart(*stamp, element, pixels, part), opacity);
        };
        elements.push_back({QImage(), frame, std::move(render)});
    };
    add(overlays->stampElement(), overlays->stampOpacity(), frames[0]);
    if (overlays->dateShown())
        add(StampRenderer::Element::Date, overlays->dateOpacity(), frames[1]);
    return elements;
}

} // namespace qm
