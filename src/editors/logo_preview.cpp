/*
 * Paints the chosen logo inside a fixed-size frame and gives its description to assistive
 * technology. setImage and setCornerRadius both repaint.
 */
#include "editors/logo_preview.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QPainter>

namespace qm {

LogoPreview::LogoPreview(QWidget* parent) : QWidget(parent) {
    setObjectName("logoBackView");
    setAccessibleName(tr("Chosen logo"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LogoPreview::setImage(const QImage& image, const QString& description) {
    image_ = image;
    // The description event is sent only when the text differs, so showing the same logo again
    // announces nothing new.
    if (accessibleDescription() != description) {
        setAccessibleDescription(description);
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void LogoPreview::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

QSize LogoPreview::sizeHint() const {
    return {Theme::space(15), Theme::space(15)};
}

void LogoPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-point inset puts the one-pixel border on pixel centres inside the widget, so no
    // edge of it is clipped.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::danger(), 1));
    painter.setBrush(Theme::swatchEmpty());
    painter.drawRoundedRect(frame, radius_, radius_);
    // A null image stops here, leaving only the empty frame.
    if (image_.isNull())
        return;
    // `logoImgView`: the logo fitted inside the frame with a margin.
    const QSizeF fitted = QSizeF(image_.size()).scaled(frame.size() * 0.75, Qt::KeepAspectRatio);
    painter.drawImage(QRectF(frame.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), image_);
}

} // namespace qm
