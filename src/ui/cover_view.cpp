/*
 * Fills its whole area with the theme's background colour at alpha 170 of 255. It accepts mouse
 * presses and releases so that they never reach the widgets beneath it.
 */
#include "ui/cover_view.h"

#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace qm {

CoverView::CoverView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void CoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor veil = Theme::background();
    veil.setAlpha(170);
    painter.fillRect(rect(), veil);
}

void CoverView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void CoverView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace qm
