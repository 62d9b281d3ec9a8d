/*
 * Draws the rows of the editors' lists by hand instead of through the style. Each paint fills the
 * row, draws its text and an optional check mark, then a separator and a focus ring, and saves and
 * restores the painter around all of it. Row height, font and text inset come from setters and are
 * the same for every row.
 */
#include "editors/list_row_delegate.h"

#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QPainter>

#include <algorithm>

namespace qm {

namespace {

constexpr int kCheck = 20;

} // namespace

ListRowDelegate::ListRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent), font_(Theme::font(Theme::Text::Body)) {}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = option.rect;
    const bool pressed = option.state & QStyle::State_Sunken;
    painter->fillRect(row, pressed ? Theme::accentSoft() : Theme::surface());

    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The text ends at the margin, or further left by the mark's width and a gap when the row is
    // checked. The elided text fits the space left, and a negative width is clamped to 0.
    const double right = row.right() - Theme::margin - (checked ? kCheck + Theme::space(1) : 0);
    const QRectF text(row.left() + inset_, row.top(), std::max(0.0, right - row.left() - inset_),
                      row.height());
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.isValid() ? foreground.value<QColor>() : Theme::label());
    painter->setFont(font_);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetricsF(font_).elidedText(index.data().toString(), Qt::ElideRight, text.width()));

    if (checked) {
        // The icon is rendered at the device pixel ratio and tagged with it, so on a 2× screen the
        // 20-point mark is drawn from a sharp 40-pixel image.
        const qreal ratio = painter->device()->devicePixelRatioF();
        QImage mark = TintedIcon::render(QStringLiteral("ic_check"), qRound(kCheck * ratio), Theme::accent());
        mark.setDevicePixelRatio(ratio);
        painter->drawImage(
            QRectF(row.right() - Theme::margin - kCheck, row.center().y() - kCheck / 2.0, kCheck, kCheck),
            mark);
    }
    // A zero-width pen draws a one-pixel hairline, and the half-point offset centres it on a pixel
    // row.
    painter->setPen(QPen(Theme::separator(), 0));
    painter->drawLine(QPointF(row.left() + inset_, row.bottom() + 0.5),
                      QPointF(row.right(), row.bottom() + 0.5));
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setPen(QPen(Theme::accent(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(row.adjusted(2, 2, -2, -2), 6, 6);
    }
    painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {Theme::space(20), rowHeight_};
}

} // namespace qm
