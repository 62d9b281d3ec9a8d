/*
 * Declares a widget that paints a rounded rectangle in a fill colour, with an optional offset
 * shadow behind it. The six Q_PROPERTY entries make its look settable by name through the
 * meta-object system. Each property is read by a getter and written by a setter that repaints.
 * Children are laid over the painting and are not clipped to the rounded shape.
 */
#pragma once

#include <QColor>
#include <QWidget>

namespace qm {

/// A container with rounded corners and a soft shadow along its rounded outline. It does not clip its
/// children. Defaults: radius 0, shadow offset (2, 2), light grey, opacity 0 (no shadow).
class CardView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(double shadowOffsetWidth READ shadowOffsetWidth WRITE setShadowOffsetWidth)
    Q_PROPERTY(double shadowOffsetHeight READ shadowOffsetHeight WRITE setShadowOffsetHeight)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity WRITE setShadowOpacity)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)
public:
    explicit CardView(QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double shadowOffsetWidth() const { return shadowOffset_.x(); }
    void setShadowOffsetWidth(double dx);
    double shadowOffsetHeight() const { return shadowOffset_.y(); }
    void setShadowOffsetHeight(double dy);
    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Kept non-negative by setCornerRadius.
    double cornerRadius_ = 0;
    // Positive x and y move the shadow right and down, and shrink the painted card by the same
    // amounts.
    QPointF shadowOffset_{2, 2};
    QColor shadowColor_{0xD3, 0xD3, 0xD3};
    // At zero the shadow rings are skipped entirely; setShadowOpacity keeps this within 0..1.
    double shadowOpacity_ = 0;
    QColor fill_ = Qt::white;
};

} // namespace qm
