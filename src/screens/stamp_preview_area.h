#pragma once

#include "ui/overlay_image_view.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <utility>

namespace qm {

class SettingsStore;
class StampOverlays;

/// The preview container (`backView`): a picture with the stamp and the date stamp laid over it, placed and
/// sized by the stored position, offsets, size and transparency exactly as a photo shown this size is
/// stamped. The home screen and the stamp preview screen both use it.
class StampPreviewArea : public QWidget {
    Q_OBJECT
public:
    explicit StampPreviewArea(QWidget* parent = nullptr);

    /// The picture shown; a null image brings back the sample picture.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    /// The size this area takes for a given width: the picture's proportions.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    /// Fills and lays out both templates from `store` on a screen `screenWidth` points wide (content and
    /// layout), keeping them for `placeOverlays`.
    void buildTemplates(const SettingsStore& store, double screenWidth);
    /// Shows `overlays` from the next `placeOverlays` on (a run's item with its own camera's name).
    void setOverlays(std::shared_ptr<const StampOverlays> overlays) { overlays_ = std::move(overlays); }
    const std::shared_ptr<const StampOverlays>& overlays() const { return overlays_; }
    /// Renders the overlays from the templates last built, sizes and places them in the area as it is now
    /// and shows them; the date overlay only when the date stamp is on. Nothing happens before the first
    /// buildTemplates.
    void placeOverlays();

    OverlayImageView* stampOverlay() const { return stamp_; }
    OverlayImageView* dateOverlay() const { return date_; }
    /// The frames the engine computes for the area's layout size, scaled to the area (points, in the area).
    QRectF stampFrame() const;
    QRectF dateFrame() const;
    /// The preview size a photo of the picture's shape is stamped at, when the area shows the picture
    /// larger (a wide window): the stamp is placed at this size and the whole scaled up, so the area shows
    /// exactly what gets stamped. Empty (the default): the area's own size.
    void setLayoutSize(const QSizeF& size) { layoutSize_ = size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// `frame`, placed at the layout size, in the area's points.
    QRectF toArea(const QRectF& frame) const;
    QSizeF layoutSize() const;

    QImage picture_;
    QSizeF layoutSize_;
    std::shared_ptr<const StampOverlays> overlays_;
    OverlayImageView* stamp_;
    OverlayImageView* date_;
};

} // namespace qm
