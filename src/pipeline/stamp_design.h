#pragma once

#include "media/photo_stamper.h"
#include "platform/error.h"
#include "platform/screen_metrics.h"
#include "stamp/stamp_overlays.h"
#include "stamp/stamp_renderer.h"

#include <QRectF>
#include <QSizeF>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class SettingsStore;
class CameraStampLayouts;

/// The stamp as rendered: the stamp and date overlays laid out from the settings once (StampOverlays), and
/// the window the home screen would show each photo's preview on, so that every file of a job gets the same
/// stamp and the same date text. When the device line names each item's camera (CameraDeviceName::inUse)
/// the stamp is laid out again for each camera's name, from the settings as they were when the design was
/// made and with the same date text. A plain value; copies share the laid-out overlays and may be used on
/// any thread.
struct StampDesign {
    std::shared_ptr<const StampOverlays> overlays;
    /// The window the preview is fitted into (points).
    QSizeF screen{390, 844};
    /// Set when the device line names each item's camera: lays the stamp out for a camera's name, once per
    /// name.
    std::shared_ptr<const CameraStampLayouts> cameraLayouts;

    /// Lays the stamp out from `store` on a window of `screen` metrics. Errors: InvalidArgument when the
    /// stamp has no area to draw (nothing would be stamped), Internal when the settings cannot be copied for
    /// a design that names each item's camera.
    static Result<StampDesign> fromSettings(const SettingsStore& store, const ScreenMetrics& screen);

    /// The design the photo (or video) at `input` is stamped with: this one, or, when the device line names
    /// each item's camera, the stamp with the name of the camera the file names (CameraDeviceName), this
    /// one when it names none. Reads the file's metadata only in the second case.
    StampDesign forPhoto(const std::filesystem::path& input) const;
    StampDesign forVideo(const std::filesystem::path& input) const;
    /// This design with `deviceName` on the device line when the design names each item's camera and the
    /// name is not empty; this one otherwise.
    StampDesign forCameraName(const std::string& deviceName) const;

    /// The overlays' frames in the preview of a photo of displayed size `photo` (pixels), in points: the
    /// stamp, then the date when it is on.
    std::vector<QRectF> previewFrames(const QSizeF& photo) const;
    /// The same overlays' element frames in the photo's displayed pixels, as compositing maps them.
    std::vector<QRectF> elementFrames(const QSizeF& photo) const;
    /// The overlay elements for a photo of displayed size `photo`, in drawing order (stamp, then date): each
    /// painted by `renderer` on demand at its element's final pixel size with its opacity baked in, only the
    /// part that lands on the picture. `renderer` must outlive the elements.
    std::vector<OverlayElement> elements(const QSizeF& photo, const StampRenderer& renderer) const;
};

} // namespace qm
