/*
 * Builds the stamp design once per job and hands out per-file copies that share its laid-out
 * overlays. When the device line names each item's camera, fromSettings copies the settings and
 * fixes one instant for the date, and CameraStampLayouts lays the stamp out lazily per camera
 * name, caching each layout so every file from the same camera shares it. previewFrames fits the
 * photo into the screen and asks the overlays for their frames, elementFrames scales those frames
 * into photo pixels, and elements wraps each frame in a painter that renders its part on demand.
 */
#include "pipeline/stamp_design.h"

#include "core/settings_store.h"
#include "pipeline/camera_device_name.h"
#include "pipeline/photo_geometry.h"

#include <chrono>
#include <map>
#include <mutex>

namespace qm {

/// The stamp laid out for each camera name asked for, from a copy of the settings and with one date.
class CameraStampLayouts {
public:
    CameraStampLayouts(std::shared_ptr<const SettingsStore> settings, double screenWidth,
                       DateStampFormatter dates)
        : settings_(std::move(settings)), screenWidth_(screenWidth), dates_(std::move(dates)) {}

    std::shared_ptr<const StampOverlays> overlays(const std::string& deviceName) const {
        std::lock_guard lock(mutex_);
        // operator[] inserts an empty pointer for a new name, so the check below lays the stamp
        // out only on a name's first request; holding the lock means two threads asking for one
        // new name build it once.
        auto& laidOut = byName_[deviceName];
        if (!laidOut)
            laidOut = std::make_shared<const StampOverlays>(*settings_, screenWidth_, dates_, deviceName);
        return laidOut;
    }

private:
    std::shared_ptr<const SettingsStore> settings_;
    double screenWidth_;
    DateStampFormatter dates_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const StampOverlays>> byName_;
};

Result<StampDesign> StampDesign::fromSettings(const SettingsStore& store, const ScreenMetrics& screen) {
    StampDesign design;
    design.screen = {screen.width, screen.height};
    if (CameraDeviceName::inUse(store)) {
        // A copy, so layouts made later for each camera still see the settings as they were now,
        // even if the store changes meanwhile.
        auto settings = store.snapshot();
        if (!settings)
            return std::unexpected(settings.error());
        // Every item's stamp shows the date and time the run started at, whenever it is laid out.
        const auto now = std::chrono::system_clock::now();
        const DateStampFormatter dates([now] { return now; }, "", "");
        design.overlays = std::make_shared<const StampOverlays>(**settings, screen.width, dates);
        design.cameraLayouts = std::make_shared<const CameraStampLayouts>(*settings, screen.width, dates);
    } else {
        design.overlays = std::make_shared<const StampOverlays>(store, screen.width);
    }
    if (design.overlays->stampSize().isEmpty())
        return fail(ErrorCode::InvalidArgument, "the stamp is empty: there is no line, logo or text to draw");
    return design;
}

StampDesign StampDesign::forPhoto(const std::filesystem::path& input) const {
    return cameraLayouts ? forCameraName(CameraDeviceName::ofPhoto(input)) : *this;
}

StampDesign StampDesign::forVideo(const std::filesystem::path& input) const {
    return cameraLayouts ? forCameraName(CameraDeviceName::ofVideo(input)) : *this;
}

StampDesign StampDesign::forCameraName(const std::string& deviceName) const {
    StampDesign design = *this;
    // An empty name, from a file that names no camera, keeps the base overlays.
    if (cameraLayouts && !deviceName.empty())
        design.overlays = cameraLayouts->overlays(deviceName);
    return design;
}

std::vector<QRectF> StampDesign::previewFrames(const QSizeF& photo) const {
    const QSizeF preview = fitPreviewSize(screen, photo);
    // frames[0] is always the stamp and frames[1] the date when it is shown; elements indexes them
    // in that order.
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
        // The painter holds the copied template through the shared pointer but the renderer only
        // by reference, which is why renderer must outlive the elements.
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
