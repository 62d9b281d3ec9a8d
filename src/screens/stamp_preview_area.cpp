/*
 * The widget paints a picture, the sample one by default, scaled to fill with cropping, and lays
 * two OverlayImageView children over it for the stamp and the date. The overlays come from
 * buildTemplates or setOverlays. placeOverlays renders them and positions them by frames computed
 * at layoutSize and scaled to the real size by toArea. heightForWidth keeps the area in the
 * picture's proportions, so normally nothing is cropped. resizeEvent re-places the overlays only
 * when one is already visible.
 */
#include "screens/stamp_preview_area.h"

#include "pipeline/camera_device_name.h"
#include "platform/app_paths.h"
#include "stamp/stamp_overlays.h"
#include "ui/sample_picture.h"
#include "ui/theme.h"

#include <QPainter>

#include <cmath>

namespace qm {

StampPreviewArea::StampPreviewArea(QWidget* parent)
    : QWidget(parent), picture_(samplePicture()), stamp_(new OverlayImageView(this)),
      date_(new OverlayImageView(this)) {
    nameStampPreview(this, stamp_, date_);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width in the policy makes layouts ask heightForWidth for the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StampPreviewArea::setPicture(const QImage& picture) {
    // updateGeometry is needed because a picture of another shape changes heightForWidth.
    picture_ = picture.isNull() ? samplePicture() : picture;
    updateGeometry();
    update();
}

int StampPreviewArea::heightForWidth(int width) const {
    // Without a usable picture the area falls back to 3:2, so width 300 → height 200.
    if (picture_.isNull() || picture_.width() <= 0)
        return width * 2 / 3;
    // For example, a 4000×3000 picture at width 360 gives 360 × 3000 / 4000 = 270.
    return static_cast<int>(std::lround(static_cast<double>(width) * picture_.height() / picture_.width()));
}

void StampPreviewArea::buildTemplates(const SettingsStore& store, double screenWidth) {
    overlays_ = CameraDeviceName::sampleOverlays(store, screenWidth);
}

QSizeF StampPreviewArea::layoutSize() const {
    // With no layout size set the scale in toArea is 1.
    return layoutSize_.isEmpty() ? QSizeF(size()) : layoutSize_;
}

QRectF StampPreviewArea::toArea(const QRectF& frame) const {
    const QSizeF layout = layoutSize();
    // For example, layout 360×270 in a 720×540 area gives sx = sy = 2, so the frame (10, 20, 100,
    // 30) becomes (20, 40, 200, 60).
    const double sx = width() / layout.width();
    const double sy = height() / layout.height();
    return {frame.x() * sx, frame.y() * sy, frame.width() * sx, frame.height() * sy};
}

QRectF StampPreviewArea::stampFrame() const {
    return overlays_ ? toArea(overlays_->stampFrame(layoutSize())) : QRectF();
}

QRectF StampPreviewArea::dateFrame() const {
    return overlays_ && overlays_->dateShown() ? toArea(overlays_->dateFrame(layoutSize())) : QRectF();
}

void StampPreviewArea::placeOverlays() {
    if (!overlays_)
        return;
    // The device pixel ratio turns point widths into the pixel widths the overlays are rendered
    // at.
    const qreal ratio = devicePixelRatioF();
    auto place = [ratio](OverlayImageView* view, const QRectF& frame, auto render) {
        // An empty frame, which is what dateFrame returns with the date stamp off, hides the view
        // and drops its image.
        if (frame.isEmpty()) {
            view->hide();
            view->setImage({});
            return;
        }
        // Rendered at the pixels it covers on screen, so it is as sharp as the stamp on a photo.
        view->setImage(render(frame.width() * ratio));
        view->setFrame(frame);
        view->show();
    };
    place(date_, dateFrame(), [this](double w) { return overlays_->renderDate(w); });
    place(stamp_, stampFrame(), [this](double w) { return overlays_->renderStamp(w); });
}

void StampPreviewArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Overlays are re-placed only once something has shown them, so a resize before the first
    // placeOverlays stays empty.
    if (stamp_->isVisible() || date_->isVisible())
        placeOverlays();
}

void StampPreviewArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Theme::ink());
        return;
    }
    // Fill the area, cropping what does not fit; the area normally has the picture's proportions.
    const QSizeF scaled = QSizeF(picture_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.drawImage(target, picture_);
}

} // namespace qm
