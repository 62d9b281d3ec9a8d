/*
 * Paints the colour swatches of a SwatchModel and sizes their cells. Each cell gets a centred
 * circle whose side circleIn derives from the cell; the colour, marked and picker roles decide
 * what is drawn over it, and a focus ring is drawn only while the view itself has keyboard focus.
 * sizeHint takes the list's grid size when one is set, so the cells match the grid that SwatchGrid
 * computes.
 */
#include "editors/swatch_delegate.h"

#include "editors/swatch_model.h"
#include "editors/swatch_view.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>

#include <algorithm>

namespace qm {

namespace {

// kLargest caps the circle's side; kRing is the gap between the circle and the selection ring.
constexpr double kLargest = 52;
constexpr double kRing = 4;

/// Dark marks on light colours, white ones on dark colours.
QColor markColour(const QColor& fill) {
    // Below half opacity the fill shows little, so the mark uses the label colour.
    if (fill.alpha() < 128)
        return Theme::label();
    // Rec. 709 relative luminance: pure yellow (1, 1, 0) gives 0.9278, above 0.6, so it gets the
    // dark mark; pure blue gives 0.0722 and a white one.
    const double luminance = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    return luminance > 0.6 ? Theme::label() : QColor(Qt::white);
}

void drawIcon(QPainter* painter, const QString& name, const QRectF& box, const QColor& colour) {
    // A painter with no device is treated as ratio 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The icon is rendered in device pixels and tagged with the ratio, so it stays sharp yet fills
    // the box at its logical size.
    QImage icon = TintedIcon::render(name, qRound(box.width() * ratio), colour);
    icon.setDevicePixelRatio(ratio);
    painter->drawImage(box, icon);
}

} // namespace

QRectF SwatchDelegate::circleIn(const QRect& cell) {
    // Room around the circle for the selection ring and the focus ring.
    const double side =
        std::min({kLargest, cell.width() - 2 * (kRing + 6.0), cell.height() - 2 * (kRing + 6.0)});
    // The side is at most kLargest and leaves kRing plus 6 on each side: a 60-wide, 80-high cell
    // gives min(52, 60 - 20, 80 - 20) = 40.
    const QPointF centre = QRectF(cell).center();
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

void SwatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QColor fill = index.data(SwatchModel::ColorRole).value<QColor>();
    const bool marked = index.data(SwatchModel::MarkedRole).toBool();
    const bool picker = index.data(SwatchModel::PickerRole).toBool();
    const QRectF circle = circleIn(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    SwatchView::paintCircle(*painter, circle, fill);
    painter->setBrush(Qt::NoBrush);

    // The glyph box is half the circle, rounded: a 40 circle gives a 20 box centred in it.
    const double glyph = std::round(circle.width() * 0.5);
    const QRectF glyphBox(circle.center().x() - glyph / 2, circle.center().y() - glyph / 2, glyph, glyph);
    // The picker icon takes precedence over the mark, so a marked picker swatch gets no ring or
    // check.
    if (picker) {
        drawIcon(painter, QStringLiteral("ic_picker"), glyphBox, Theme::label());
    } else if (marked) {
        painter->setPen(QPen(Theme::accent(), 2.5));
        painter->drawEllipse(circle.adjusted(-kRing, -kRing, kRing, kRing));
        drawIcon(painter, QStringLiteral("ic_check"), glyphBox, markColour(fill));
    }

    // The ring needs both the current-cell state and a focused view, so a grid that has lost focus
    // shows none.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        painter->setPen(QPen(Theme::accent(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(3, 3, -3, -3), Theme::radiusField,
                                 Theme::radiusField);
    }
    painter->restore();
}

QSize SwatchDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // A valid grid size set on the list wins; otherwise each cell is Theme::space(8) square.
    if (const auto* list = qobject_cast<const QListView*>(view); list && list->gridSize().isValid())
        return list->gridSize();
    return {Theme::space(8), Theme::space(8)};
}

} // namespace qm
