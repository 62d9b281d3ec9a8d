#pragma once

#include "media/photo_stamper.h"
#include "platform/error.h"
#include "platform/screen_metrics.h"
#include "stamp/stamp_overlays.h"
#include "stamp/stamp_renderer.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

namespace qm {

class SettingsStore;

/// The stamp as rendered: the stamp and date overlays laid out from the settings once (StampOverlays), and
/// the window the home screen would show each photo's preview on, so that every file of a job gets the same
/// stamp and the same date text. A plain value; copies share the laid-out overlays and may be used on any
/// thread.
struct StampDesign {
    std::shared_ptr<const StampOverlays> overlays;
    /// The window the preview is fitted into (points).
    QSizeF screen{390, 844};

    /// Lays the stamp out from `store` on a window of `screen` metrics. Errors: InvalidArgument when the
    /// stamp has no area to draw (nothing would be stamped).
    static Result<StampDesign> fromSettings(const SettingsStore& store, const ScreenMetrics& screen);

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
