/*
 * Runs the crop step of a logo import: a navigation bar with back and "Done", the crop view, and a
 * pair of exclusive Square/Free buttons that set the view's aspect. When a full-size reader is
 * given, the constructor starts it on the global thread pool, and its picture arrives through a
 * shared future that "Done" waits on. Both exits go through finish, which pops the screen once and
 * posts the result to the main queue.
 */
#include "editors/logo_crop_vc.h"

#include "editors/crop_view.h"
#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace qm {

namespace {

// Checkable segment buttons; the QButtonGroup they join lets only one of them stay checked.
QPushButton* makeChoice(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCheckable(true);
    button->setProperty("kind", "segment");
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

LogoCropVC::LogoCropVC(const QImage& image, Finished finished, MainQueue& queue, Presenter& presenter,
                       FullPicture full, QWidget* parent)
    : Screen(presenter, parent), finished_(std::move(finished)), queue_(queue),
      view_(new CropView(image, this)), done_(nullptr), square_(makeChoice(tr("Square"), "btnSquare", this)),
      free_(makeChoice(tr("Free"), "btnFree", this)) {
    setObjectName("LogoCropVC");
    setFillsWindow(true);
    if (full) {
        // Decoding a large photo takes long enough to be felt; it runs while the user places the rectangle.
        auto picture = std::make_shared<std::promise<QImage>>();
        full_ = picture->get_future().share();
        // The worker holds its own reference to the promise through the shared pointer, so it can
        // set the value even after the screen is gone.
        QThreadPool::globalInstance()->start(
            [picture, full = std::move(full)] { picture->set_value(full()); });
    }
    auto* bar = new NavigationBar(tr("Crop Logo"), true, this);
    bar->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    done_ = NavigationBar::makeTextButton(tr("Done"), bar);
    done_->setObjectName("btnDone");
    bar->addAction(done_);
    connect(bar, &NavigationBar::backClicked, this, &LogoCropVC::goBack);
    connect(done_, &QToolButton::clicked, this, &LogoCropVC::done);

    auto* group = new QButtonGroup(this);
    group->addButton(square_);
    group->addButton(free_);
    connect(square_, &QPushButton::clicked, this, [this] { setSquare(true); });
    connect(free_, &QPushButton::clicked, this, [this] { setSquare(false); });

    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(Theme::margin, Theme::space(1), Theme::margin, Theme::space(2));
    choices->setSpacing(Theme::space(1));
    // In a wide window the picture takes the room; the two choices keep a phone's width, centred.
    const int choiceWidth =
        (static_cast<int>(ScreenMetrics::maximumWidth) - 2 * Theme::margin - Theme::space(1)) / 2;
    choices->addStretch();
    for (QPushButton* choice : {square_, free_}) {
        choice->setMaximumWidth(choiceWidth);
        choices->addWidget(choice, 1);
    }
    choices->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);
    layout->addLayout(choices);
    setSquare(true);
}

void LogoCropVC::setSquare(bool square) {
    square_->setChecked(square);
    free_->setChecked(!square);
    // An aspect of 1.0 locks the rectangle to a square, and no aspect leaves its shape free.
    view_->setAspect(square ? std::optional<double>(1.0) : std::nullopt);
}

void LogoCropVC::done() {
    if (full_.valid()) {
        // get() blocks until the worker has set the picture. If that picture is null, the crop is
        // cut from the shown copy instead.
        const QImage full = full_.get();
        if (!full.isNull()) {
            finish(view_->croppedFrom(full));
            return;
        }
    }
    finish(view_->cropped());
}

void LogoCropVC::goBack() {
    finish(std::nullopt);
}

void LogoCropVC::finish(std::optional<QImage> result) {
    // A second tap while the screen slides away must not pop the screen under it.
    if (closed_)
        return;
    closed_ = true;
    // The callback is moved into a local before the pop, and the posted lambda keeps its own
    // copies of it and of the result, so the handover uses no member of this screen.
    Finished finished = std::move(finished_);
    presenter().pop(true);
    if (finished)
        queue_.post([finished, result] { finished(result); });
}

} // namespace qm
