#pragma once

#include "media/photo_stamper.h"
#include "pipeline/photo_geometry.h"
#include "platform/error.h"
#include "platform/screen_metrics.h"
#include "stamp/stamp_renderer.h"
#include "stamp/stamp_template.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace qm {

class SettingsStore;

/// One overlay of the stamp as the home screen lays it over its preview.
struct StampOverlay {
    StampRenderer::Element element = StampRenderer::Element::ViewStamp;
    OverlayPlacement placement;
    double opacity =
        1; ///< 0 to 1 ("setStampTransValue" / 100 or "setDateTransValue" / 100), baked into pixels
};

/// The stamp as rendered: the filled and laid-out template plus where and how large its overlays go, read
/// from the settings once, so that every file of a job gets the same stamp (and the same date text). A plain
/// value; copies may be used on any thread.
struct StampDesign {
    StampTemplate stamp;
    StampOverlay stampOverlay;
    /// Present when the date stamp is on ("getDateTimeStamp").
    std::optional<StampOverlay> dateOverlay;
    /// The window the preview is fitted into (points), as the home screen would show it.
    QSizeF screen{390, 844};

    /// Composes the stamp from `store` on a window of `screen` metrics: the template chosen by
    /// "setLogoPosition" ("Left to Text" or absent: the logo left of the text; otherwise above it), sizes
    /// from "setStampSliderValue" and "setDateSliderValue", positions and offsets by StampPosition, opacities
    /// from "setStampTransValue" and "setDateTransValue". Errors: InvalidArgument when the stamp has no area
    /// to draw (nothing would be stamped).
    static Result<StampDesign> fromSettings(const SettingsStore& store, const ScreenMetrics& screen);

    /// The overlays' frames in the preview of a photo of displayed size `photo` (pixels): the stamp, then
    /// the date when it is on.
    std::vector<QRectF> previewFrames(const QSizeF& photo) const;
    /// The same overlays' element frames in the photo's displayed pixels, as compositing maps them.
    std::vector<QRectF> elementFrames(const QSizeF& photo) const;
    /// The overlay elements for a photo of displayed size `photo`: each overlay rendered at its element's
    /// final pixel width with its opacity baked in, in drawing order (stamp, then date).
    std::vector<OverlayElement> elements(const QSizeF& photo, const StampRenderer& renderer) const;
};

} // namespace qm
