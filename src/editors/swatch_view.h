#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace qm {

/// One colour drawn as a circle with a 1-point light grey border, filling the widget's height; a clear
/// colour shows a red slash. Screen readers hear its accessible name and the colour as its description.
class SwatchView : public QWidget {
    Q_OBJECT
public:
    explicit SwatchView(QWidget* parent = nullptr);

    void setColor(const QColor& color, const QString& description);
    QColor color() const { return color_; }
    /// The circle, in the widget's coordinates.
    QRectF circle() const;

    /// Paints a swatch of `color` in `circle` with its border: what SwatchView and the swatch grids draw.
    static void paintCircle(QPainter& painter, const QRectF& circle, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace qm
