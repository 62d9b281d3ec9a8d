/*
 * Shows one decoded image at a time from a file list. showIndex is the single path that clamps the
 * index, loads through the photo loader, updates the counter and arrow buttons and resets zoom;
 * buttons, arrow keys and swipes all go through it. paintEvent draws the current image fitted or
 * at actual size. goBack pops the screen, then runs the dismissal handler once.
 */
#include "ui/image_viewer.h"

#include "ui/fitted_rect.h"
#include "ui/overlay_button.h"
#include "ui/presenter.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace qm {

// An empty loader is replaced by loadPhotoWithQt, so loader_ can always be called.
ImageViewer::ImageViewer(QStringList files, int start, Presenter& presenter, PhotoLoader loader,
                         QWidget* parent)
    : Screen(presenter, parent), files_(std::move(files)),
      loader_(loader ? std::move(loader) : PhotoLoader(loadPhotoWithQt)),
      close_(makeOverlayButton(QStringLiteral("ic_close"), tr("Close"), this)),
      previous_(makeOverlayButton(QStringLiteral("ic_back"), tr("Previous photo"), this)),
      next_(makeOverlayButton(QStringLiteral("ic_chevron"), tr("Next photo"), this)),
      counter_(new QLabel(this)) {
    setObjectName("imageViewer");
    setFillsWindow(true);
    setAccessibleName(tr("Stamped photos"));
    setFocusPolicy(Qt::StrongFocus);
    counter_->setObjectName("viewerCounter");
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setFont(Theme::font(Theme::Text::Headline));
    connect(close_, &QToolButton::clicked, this, &ImageViewer::goBack);
    connect(previous_, &QToolButton::clicked, this, [this] { showIndex(index_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showIndex(index_ + 1); });
    // A start outside the list is clamped. With no files, showIndex returns early, leaving a black
    // screen with an empty counter.
    showIndex(start);
}

void ImageViewer::showIndex(int index) {
    // Guards the clamp below: with no files the upper bound would be -1, below the lower bound,
    // which std::clamp does not allow.
    if (files_.isEmpty())
        return;
    index_ = std::clamp(index, 0, count() - 1);
    // An empty QSize requests the whole image. For example, index 5 with 3 files becomes 2, the
    // counter reads "3 of 3" and Next is disabled.
    image_ = loader_(files_.at(index_), QSize(), Qt::KeepAspectRatio);
    counter_->setText(tr("%1 of %2").arg(index_ + 1).arg(count()));
    counter_->setAccessibleName(counter_->text());
    previous_->setEnabled(index_ > 0);
    next_->setEnabled(index_ < count() - 1);
    // Each newly shown photo starts fitted to the window.
    actualSize_ = false;
    update();
}

void ImageViewer::setActualSize(bool actual) {
    actualSize_ = actual;
    update();
}

void ImageViewer::goBack() {
    // The handler is moved out and cleared before popping, so it runs at most once even if goBack
    // is reached again during the pop.
    auto handler = std::move(dismissed_);
    dismissed_ = nullptr;
    presenter().pop(true);
    if (handler)
        handler();
}

void ImageViewer::placeControls() {
    const int top = Theme::space(2);
    close_->move(width() - close_->width() - Theme::space(1), top);
    // The counter spans the width minus space(8) on each side, which keeps it clear of the close
    // button.
    counter_->setGeometry(Theme::space(8), top, width() - Theme::space(16), 44);
    // At the sides, halfway down, clear of the message bar at the bottom.
    const int y = (height() - previous_->height()) / 2;
    previous_->move(Theme::space(1), y);
    next_->move(width() - next_->width() - Theme::space(1), y);
}

void ImageViewer::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    placeControls();
}

void ImageViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At actual size, pixels are divided by the device pixel ratio so that one image pixel meets
    // one physical pixel. For example, a 4000×3000 photo at ratio 2 is drawn 2000×1500 logical
    // pixels, centred, and may run past the window.
    painter.drawImage(actualSize_ ? centredRect(QSizeF(image_.size()) / devicePixelRatioF(), size())
                                  : fittedRect(image_.size(), size()),
                      image_);
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        showIndex(index_ - 1);
        break;
    case Qt::Key_Right:
        showIndex(index_ + 1);
        break;
    case Qt::Key_Z:
        setActualSize(!actualSize_);
        break;
    default:
        Screen::keyPressEvent(event);
    }
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent*) {
    setActualSize(!actualSize_);
}

void ImageViewer::mousePressEvent(QMouseEvent* event) {
    // Stored so that mouseReleaseEvent can measure the drag.
    pressAt_ = event->position().toPoint();
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint moved = event->position().toPoint() - pressAt_;
    // A swipe counts only if the drag moves more than space(8) horizontally and more than twice
    // its vertical distance; 100 left and 30 down passes (100 > 60). A leftward drag goes to the
    // next photo and a rightward one to the previous.
    if (std::abs(moved.x()) > Theme::space(8) && std::abs(moved.x()) > 2 * std::abs(moved.y()))
        showIndex(index_ + (moved.x() < 0 ? 1 : -1));
}

} // namespace qm
