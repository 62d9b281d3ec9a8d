/*
 * Paints a sample picture cropped to fill the widget and holds two overlay views, stamp and date,
 * placed by frames in the widget's points. setFrame only moves a view. render() draws fresh images
 * from the shared StampOverlays at each frame's width in device pixels, and the views apply
 * opacity themselves. elementAt is the hit test the drag handler uses to choose which overlay a
 * press grabs.
 */
#include "editors/position_preview.h"

#include "stamp/stamp_overlays.h"
#include "stamp/stamp_renderer.h"
#include "ui/overlay_image_view.h"
#include "ui/sample_picture.h"
#include "ui/theme.h"

#include <QPainter>

namespace qm {

PositionPreview::PositionPreview(QWidget* parent)
    : QWidget(parent), picture_(samplePicture()), date_(new OverlayImageView(this)),
      stamp_(new OverlayImageView(this)) {
    nameStampPreview(this, stamp_, date_);
}

void PositionPreview::setOverlays(std::shared_ptr<const StampOverlays> overlays) {
    overlays_ = std::move(overlays);
}

OverlayImageView* PositionPreview::view(Element element) const {
    return element == Element::Stamp ? stamp_ : date_;
}

void PositionPreview::setFrame(Element element, const QRectF& frame) {
    (element == Element::Stamp ? stampFrame_ : dateFrame_) = frame;
    view(element)->setFrame(frame);
}

QRectF PositionPreview::frame(Element element) const {
    return element == Element::Stamp ? stampFrame_ : dateFrame_;
}

void PositionPreview::setOpacity(Element element, double opacity) {
    view(element)->setOpacity(opacity);
}

void PositionPreview::render() {
    // Nothing is rendered before setOverlays.
    if (!overlays_)
        return;
    const double ratio = devicePixelRatioF();
    // The opacity stays with the views, so a transparency slider never re-renders.
    const StampRenderer renderer;
    // An empty frame gets an empty image instead of a render at zero width. The width is
    // multiplied by the pixel ratio, so a 100-point frame at ratio 2 renders 200 pixels wide.
    stamp_->setImage(stampFrame_.isEmpty()
                         ? QImage()
                         : renderer.renderToWidth(overlays_->stamp(), overlays_->stampElement(),
                                                  stampFrame_.width() * ratio));
    // The date image is cleared while the date stamp is not shown.
    date_->setImage(!overlays_->dateShown() || dateFrame_.isEmpty()
                        ? QImage()
                        : renderer.renderToWidth(overlays_->stamp(), StampRenderer::Element::Date,
                                                 dateFrame_.width() * ratio));
}

void PositionPreview::setOverlaysVisible(bool visible) {
    stamp_->setVisible(visible);
    // The date view stays hidden when there are no overlays or the date is not shown, even if
    // visible is true.
    date_->setVisible(visible && overlays_ && overlays_->dateShown());
}

std::optional<PositionPreview::Element> PositionPreview::elementAt(const QPointF& point) const {
    // Hidden overlays cannot be hit, and the stamp is tested first.
    if (stamp_->isVisible() && stampFrame_.contains(point))
        return Element::Stamp;
    if (date_->isVisible() && dateFrame_.contains(point))
        return Element::Date;
    return std::nullopt;
}

void PositionPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Theme::ink());
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The sample fills the area; what does not fit is cropped evenly.
    const QSizeF scaled = QSizeF(picture_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                             scaled.height()),
                      picture_);
}

} // namespace qm
