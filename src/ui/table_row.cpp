/*
 * Paints a table row as a button. The card background is rounded only at the ends the caller asks
 * for, behind an optional tinted icon tile and a title that is fitted, then elided. One trailing
 * value follows (text, colour swatch or thumbnail), then an optional check or chevron, a separator
 * and a focus ring. The three value setters each clear the other two, and trailingRect places that
 * value from the accessory and the title width. Accessibility events for the name and description
 * are sent only when the value changes.
 */
#include "ui/table_row.h"

#include "ui/fitted_font.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

namespace qm {

namespace {

constexpr int kChevron = 16;
constexpr int kSwatch = 28;
constexpr int kCheck = 20;

} // namespace

TableRow::TableRow(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), iconName_(icon), valueFont_(Theme::font(Theme::Text::Callout)) {
    setTitle(title);
    setFont(Theme::font(Theme::Text::Body));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TableRow::setTitle(const QString& title) {
    setText(title);
    // The text is always set, but a title equal to the current accessible name sends no
    // NameChanged event.
    if (accessibleName() == title)
        return;
    setAccessibleName(title);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TableRow::setIconName(const QString& icon) {
    iconName_ = icon;
    update();
}

void TableRow::describe(const QString& description) {
    if (accessibleDescription() == description)
        return;
    setAccessibleDescription(description);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void TableRow::setValueText(const QString& value) {
    value_ = value;
    // Clearing the swatch and the thumbnail keeps the three trailing kinds exclusive. Painting
    // tests the swatch first, then the thumbnail, then the text.
    swatch_ = QColor();
    thumbnail_ = QImage();
    describe(value);
    update();
}

void TableRow::setSwatch(const QColor& color, const QString& description) {
    value_.clear();
    thumbnail_ = QImage();
    swatch_ = color;
    describe(description);
    update();
}

void TableRow::setThumbnail(const QImage& image, const QString& description) {
    value_.clear();
    swatch_ = QColor();
    thumbnail_ = image;
    describe(description);
    update();
}

void TableRow::setAccessory(Accessory accessory) {
    accessory_ = accessory;
    update();
}

void TableRow::setFonts(const QFont& title, const QFont& value) {
    setFont(title);
    valueFont_ = value;
    // updateGeometry is needed because the size hint's height follows the title font's height.
    updateGeometry();
    update();
}

void TableRow::setSeparatorVisible(bool visible) {
    separator_ = visible;
    update();
}

void TableRow::setRoundedEdges(bool top, bool bottom) {
    roundTop_ = top;
    roundBottom_ = bottom;
    update();
}

QSize TableRow::sizeHint() const {
    // Narrow on purpose: a row takes the width its section gives it, down to the smallest window.
    return {Theme::space(20), std::max(Theme::space(7), fontMetrics().height() + Theme::space(3))};
}

QSize TableRow::minimumSizeHint() const {
    return {Theme::space(10), sizeHint().height()};
}

QRectF TableRow::trailingRect() const {
    // right is where trailing content must end: the margin from the edge, less the accessory's
    // width plus a 4-point gap. With no accessory it is just the margin.
    const double right = width() - Theme::margin -
                         (accessory_ == Accessory::Chevron  ? kChevron + 4
                          : accessory_ == Accessory::Check  ? kCheck + 4
                          : accessory_ == Accessory::Switch ? switchWidth + 4
                                                            : 0);
    const double mid = height() / 2.0;
    if (swatch_.isValid() || !thumbnail_.isNull()) {
        // A swatch is 28 square. A thumbnail is the height less 16, capped at 40, so a 44 row
        // gives 28 and a 60 row gives 40.
        const double side = thumbnail_.isNull() ? kSwatch : std::min(height() - 16.0, 40.0);
        return {right - side, mid - side / 2, side, side};
    }
    const QFontMetricsF metrics(valueFont_);
    const double titleEnd = Theme::margin + (iconName_.isEmpty() ? 0 : Theme::iconTile + 12) +
                            QFontMetricsF(font()).horizontalAdvance(text()) + Theme::space(2);
    // The value text takes only the room the unelided title leaves. With right at 300, the title
    // ending at 260 and a value 80 wide, the width is 40 and the value is elided when drawn. The
    // width is never below 0.
    const double width = std::min(metrics.horizontalAdvance(value_) + 1, std::max(0.0, right - titleEnd));
    return {right - width, 0, width, static_cast<double>(height())};
}

void TableRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    {
        // The card's rounded corners belong to its first and last rows.
        const double r = Theme::radiusCard;
        const QRectF box = rect();
        QPainterPath shape;
        shape.addRoundedRect(box, r, r);
        // Square-cornered halves are added, under the winding fill, over each end that must not be
        // rounded, which covers those corners. simplified then merges the overlaps into one
        // outline.
        if (!roundTop_)
            shape.addRect(box.adjusted(0, 0, 0, -box.height() / 2));
        if (!roundBottom_)
            shape.addRect(box.adjusted(0, box.height() / 2, 0, 0));
        shape.setFillRule(Qt::WindingFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed ? Theme::accentSoft() : Theme::surface());
        painter.drawPath(shape.simplified());
    }

    double x = Theme::margin;
    if (!iconName_.isEmpty()) {
        const QRectF tile(x, (height() - Theme::iconTile) / 2.0, Theme::iconTile, Theme::iconTile);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentSoft());
        painter.drawRoundedRect(tile, 8, 8);
        const int glyph = 20;
        const QRectF glyphRect(tile.center().x() - glyph / 2.0, tile.center().y() - glyph / 2.0, glyph,
                               glyph);
        const qreal ratio = devicePixelRatioF();
        // The icon is rendered at device pixels and tagged with the ratio, so at ratio 2 the
        // 20-point glyph is 40 pixels and draws sharp.
        QImage icon = TintedIcon::render(iconName_, qRound(glyph * ratio), Theme::accent());
        icon.setDevicePixelRatio(ratio);
        painter.drawImage(glyphRect, icon);
        x = tile.right() + 12;
    }

    const QRectF trailing = trailingRect();
    painter.setPen(Theme::label());
    // The title gets the room up to the trailing area less space(1). The font comes from
    // fontToFit, and the text is then elided to that width so it never runs into the value.
    const QRectF titleRect(x, 0, std::max(0.0, trailing.left() - x - Theme::space(1)), height());
    const QFont titleFont = fontToFit(font(), text(), titleRect.width());
    painter.setFont(titleFont);
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, titleRect.width()));

    if (swatch_.isValid()) {
        painter.setPen(QPen(Theme::separator(), 1));
        painter.setBrush(Theme::swatchEmpty());
        painter.drawEllipse(trailing);
        painter.setBrush(swatch_);
        painter.drawEllipse(trailing.adjusted(3, 3, -3, -3));
    } else if (!thumbnail_.isNull()) {
        QPainterPath clip;
        // The thumbnail is drawn at 80% of the square with its aspect kept, centred on a
        // swatch-coloured backing whose corner radius is 5/32 of its side. The clip keeps the
        // image inside those corners.
        clip.addRoundedRect(trailing, trailing.width() * 5 / 32, trailing.width() * 5 / 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::swatchEmpty());
        painter.drawPath(clip);
        painter.save();
        painter.setClipPath(clip);
        QSizeF fitted = QSizeF(thumbnail_.size()).scaled(trailing.size() * 0.8, Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(trailing.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted),
                          thumbnail_);
        painter.restore();
    } else if (!value_.isEmpty()) {
        painter.setFont(valueFont_);
        painter.setPen(Theme::secondaryLabel());
        painter.drawText(trailing, Qt::AlignVCenter | Qt::AlignRight,
                         QFontMetricsF(valueFont_).elidedText(value_, Qt::ElideRight, trailing.width()));
    }

    // The check is drawn only when the row is checked, while the chevron is always drawn. Both sit
    // at the right margin inside the space trailingRect reserved. A Switch accessory only reserves
    // space here.
    if (accessory_ == Accessory::Check && isChecked()) {
        const qreal ratio = devicePixelRatioF();
        QImage check = TintedIcon::render("ic_check", qRound(kCheck * ratio), Theme::accent());
        check.setDevicePixelRatio(ratio);
        painter.drawImage(QRectF(width() - Theme::margin - kCheck, (height() - kCheck) / 2.0, kCheck, kCheck),
                          check);
    }
    if (accessory_ == Accessory::Chevron) {
        const qreal ratio = devicePixelRatioF();
        QImage chevron = TintedIcon::render("ic_chevron", qRound(kChevron * ratio), Theme::tertiaryLabel());
        chevron.setDevicePixelRatio(ratio);
        painter.drawImage(
            QRectF(width() - Theme::margin - kChevron, (height() - kChevron) / 2.0, kChevron, kChevron),
            chevron);
    }

    if (separator_) {
        painter.setPen(QPen(Theme::separator(), 0));
        // The separator starts at x, after the icon tile when there is one, so it lines up with
        // the title, and it runs to the right edge.
        painter.drawLine(QPointF(x, height() - 0.5), QPointF(width(), height() - 0.5));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 2));
        painter.setBrush(Qt::NoBrush);
        // The focus ring is inset 2, with a radius 2 less than the card's, so it follows the
        // card's corners.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), Theme::radiusCard - 2,
                                Theme::radiusCard - 2);
    }
}

} // namespace qm
