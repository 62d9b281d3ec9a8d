#pragma once

#include <QAbstractButton>

namespace qm {

/// The camera's round shutter: a white ring around a white disc (photo), a red disc (video, ready) or a
/// red square (recording). The focus ring is drawn in the accent colour.
class ShutterButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Photo, Video, Recording };
    static constexpr int diameter = 72;

    explicit ShutterButton(QWidget* parent = nullptr);

    void setLook(Look look);
    Look look() const { return look_; }
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_ = Look::Photo;
};

} // namespace qm
