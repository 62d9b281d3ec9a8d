#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

namespace qm {

class OverlayImageView;
class StampOverlays;

/// The position editor's picture area (`backView`): the sample picture filling it, with the rendered stamp
/// (`imgViewStamp1`) and date stamp (`imgViewDate`) laid over it. The editor owns the overlays' frames (in
/// the area's points) and opacities; moving or resizing an overlay only moves its view, re-rendering happens
/// when asked for, at the pixels the overlay then covers.
class PositionPreview : public QWidget {
    Q_OBJECT
public:
    enum class Element { Stamp, Date };

    explicit PositionPreview(QWidget* parent = nullptr);

    /// The laid-out stamp both overlays are rendered from (the same engine the home screen uses).
    void setOverlays(std::shared_ptr<const StampOverlays> overlays);
    const StampOverlays* overlays() const { return overlays_.get(); }

    /// Moves (and sizes) an overlay's view to `frame`; the image shown is scaled until the next render.
    void setFrame(Element element, const QRectF& frame);
    QRectF frame(Element element) const;
    void setOpacity(Element element, double opacity);
    /// Renders the overlays at their frames' size in device pixels (the date one only when the date stamp is
    /// shown), opacity left to the views.
    void render();
    /// Shows or hides both overlays (the date one only when the date stamp is shown).
    void setOverlaysVisible(bool visible);

    OverlayImageView* view(Element element) const;
    /// The overlay on top at `point` (the stamp above the date stamp), or nothing.
    std::optional<Element> elementAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    std::shared_ptr<const StampOverlays> overlays_;
    OverlayImageView* date_;
    OverlayImageView* stamp_;
    QRectF stampFrame_;
    QRectF dateFrame_;
};

} // namespace qm
