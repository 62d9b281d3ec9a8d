#pragma once

#include <QImage>
#include <QWidget>

namespace qm {

/// The logo editor's preview (`logoBackView` holding `logoImgView`): the chosen logo fitted in a light grey
/// frame with rounded corners and a thin red border. Screen readers hear which logo it is.
class LogoPreview : public QWidget {
    Q_OBJECT
public:
    explicit LogoPreview(QWidget* parent = nullptr);

    /// Shows `image` (null: an empty frame), described as `description`.
    void setImage(const QImage& image, const QString& description);
    const QImage& image() const { return image_; }
    void setCornerRadius(double radius);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    double radius_ = 10;
};

} // namespace qm
