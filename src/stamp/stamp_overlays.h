#pragma once

#include "stamp/date_stamp_formatter.h"
#include "stamp/stamp_position.h"
#include "stamp/stamp_renderer.h"
#include "stamp/stamp_template.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>

namespace qm {

class SettingsStore;

/// The two overlay images a picture is stamped with, the stamp and the date stamp, made from the settings
/// exactly as the app's preview makes them. This is the one entry the photo and video pipeline and the CLI
/// need:
///
///     StampOverlays overlays(store, screenWidth);       // fill and lay out the stamp once
///     QRectF frame = overlays.stampFrame(previewSize);  // where it sits on the preview, in points
///     QImage image = overlays.renderStamp(frame.width() * pixelsPerPoint);  // sharp at the photo's size
///
/// Construction reads the settings (content, then layout, then sizing, all synchronous) on a screen
/// `screenWidth` points wide, the width the stamp's font size derives from (W × 16 / 320). Rendering may
/// be repeated at any width (a live drag, a 48-megapixel photo); each render draws the vector text and
/// artwork at that width. The overlays keep a copy of the laid-out template; the store is not used after
/// construction. Nothing is written to the store (the device prefix index repair is left to the screens).
class StampOverlays {
public:
    /// Lays the stamp out from `store` on a screen of ScreenMetrics::current().width points.
    explicit StampOverlays(const SettingsStore& store);
    /// Lays the stamp out on a screen `screenWidth` points wide, with `dateFormatter` for the date text and
    /// `deviceName`, when given, as the device name in place of the stored one
    /// (StampComposer::setDeviceName).
    StampOverlays(const SettingsStore& store, double screenWidth, DateStampFormatter dateFormatter = {},
                  std::optional<std::string> deviceName = std::nullopt);

    /// True when the logo is left of the text ("setLogoPosition" absent or "Left to Text"): the stamp is
    /// the viewStamp container, otherwise viewStampTop.
    bool leftLayout() const { return left_; }
    /// "getDateTimeStamp": whether the date overlay is shown and composited.
    bool dateShown() const { return dateShown_; }
    /// The stamp container's and the date label's sizes in points (the overlays' proportions).
    QSizeF stampSize() const;
    QSizeF dateSize() const;
    /// Opacities in [0, 1]: "setStampTransValue" / 100 and "setDateTransValue" / 100.
    double stampOpacity() const { return stampOpacity_; }
    double dateOpacity() const { return dateOpacity_; }

    /// The overlay frames inside a picture container of `container` points, as the home screen lays them
    /// out: width = (B − 20) / 100 × the size percentage ("setStampSliderValue", "setDateSliderValue"), cut
    /// to B − 20; height keeping the proportions; origin by the stored position name and offsets. The date
    /// frame is empty when the date stamp is off.
    QRectF stampFrame(const QSizeF& container) const;
    QRectF dateFrame(const QSizeF& container) const;

    /// The stamp overlay `pixelWidth` pixels wide (height in proportion), background included and the
    /// opacity baked into its pixels; Format_ARGB32_Premultiplied. Null when the stamp has no area.
    QImage renderStamp(double pixelWidth) const;
    /// The date overlay likewise; null when the date stamp is off.
    QImage renderDate(double pixelWidth) const;

    /// The laid-out template.
    const StampTemplate& stamp() const { return stamp_; }
    StampRenderer::Element stampElement() const;

    /// One-call forms: lay out from `store` on the current screen and render the stamp (or the date)
    /// overlay `pixelWidth` pixels wide, opacity baked in.
    static QImage renderStampOverlay(const SettingsStore& store, double pixelWidth);
    static QImage renderDateOverlay(const SettingsStore& store, double pixelWidth);

private:
    StampTemplate stamp_;
    StampRenderer renderer_;
    bool left_ = true;
    bool dateShown_ = false;
    double stampOpacity_ = 1;
    double dateOpacity_ = 1;
    double stampPercent_ = 0;
    double datePercent_ = 0;
    std::string stampPosition_;
    std::string datePosition_;
    PositionOffsets stampOffsets_;
    PositionOffsets dateOffsets_;
};

} // namespace qm
