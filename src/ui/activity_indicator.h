#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace qm {

/// A spinning activity indicator: twelve spokes fading around a circle. It stays visible when stopped
/// (hiding it is the caller's choice).
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    /// Side of the indicator at scale 1, in points.
    static constexpr int baseSide = 20;

    explicit ActivityIndicator(QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }

    /// Scales the indicator in both directions (1 = baseSide points); values ≤ 0 are ignored.
    void setScale(double scale);
    double scale() const { return scale_; }

    void setColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
    double scale_ = 1.0;
    QColor color_ = Qt::white;
};

} // namespace qm
