/*
 * Queues transient messages and shows them one at a time in a rounded bar near the bottom of its
 * parent window. show() adds a message to the queue, or swaps it in for a progress message. next()
 * takes the front of the queue, or hides the bar when the queue is empty. display() puts the text
 * up, raises an accessibility alert and schedules next() on the main queue after the message's
 * milliseconds. place() recomputes the bar's geometry on every window resize and margin change.
 */
#include "ui/message_bar.h"

#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace qm {

MessageBar::MessageBar(QWidget* window, MainQueue& queue)
    : QWidget(window), mainQueue_(queue), label_(new QLabel(this)) {
    setObjectName("messageBar");
    // Taps and clicks pass through the bar to the controls beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setObjectName("messageText");
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setFont(Theme::font(Theme::Text::Callout));
    // The window's Resize events reach eventFilter, which re-places the bar so it follows the
    // window's size.
    window->installEventFilter(this);
    hide();
}

void MessageBar::show(Message message) {
    if (message.progress) {
        // Only the newest progress message may wait: any progress message already queued is
        // dropped.
        std::erase_if(queue_, [](const Message& waiting) { return waiting.progress; });
        // Behind other messages it waits its turn, so messages keep the order of what happened.
        if (showing_ && showingProgress_ && queue_.empty()) {
            // display() restarts the full duration and bumps the generation, so the replaced
            // message's pending timer does nothing.
            display(std::move(message));
            return;
        }
    }
    queue_.push_back(std::move(message));
    if (!showing_)
        next();
}

QString MessageBar::currentText() const {
    // The label keeps its last text after the bar hides, so the text counts only while showing_ is
    // set.
    return showing_ ? label_->text() : QString();
}

void MessageBar::setBottomMargin(int margin) {
    bottomMargin_ = margin;
    place();
}

void MessageBar::next() {
    if (queue_.empty()) {
        showing_ = false;
        showingProgress_ = false;
        hide();
        return;
    }
    Message message = std::move(queue_.front());
    queue_.pop_front();
    display(std::move(message));
}

void MessageBar::display(Message message) {
    showing_ = true;
    showingProgress_ = message.progress;
    label_->setText(message.text);
    setAccessibleName(message.text);
    place();
    QWidget::show();
    raise();
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    // Each display bumps the generation, and the timer calls next() only if no display came since.
    // For example, a progress message shown at generation 3 and replaced at 4 leaves a timer that
    // sees 4 and does nothing. The QPointer skips the call if the bar was deleted first.
    const unsigned generation = ++generation_;
    QPointer<MessageBar> self = this;
    mainQueue_.after(message.milliseconds, [self, generation] {
        if (self && self->generation_ == generation)
            self->next();
    });
    emit shown(message.text);
}

void MessageBar::place() {
    QWidget* window = parentWidget();
    // Over the screens' column in a wide window, not across all of it.
    const int column = std::min(window->width(), static_cast<int>(ScreenMetrics::maximumWidth));
    // For example, a 1000-wide window with a 600 column gives left = 200 + margin.
    const int left = (window->width() - column) / 2 + Theme::margin;
    const int width = column - 2 * Theme::margin;
    label_->setFixedWidth(width - 2 * Theme::margin);
    // This is the wrapped text's height at the label's fixed width. The bar is at least
    // messageBarHeight and grows for longer text.
    const int textHeight = label_->heightForWidth(label_->width());
    const int height = std::max(Theme::messageBarHeight, textHeight + Theme::space(2));
    // The bar's bottom edge sits bottomMargin_ plus space(1) above the window's bottom.
    setGeometry(left, window->height() - bottomMargin_ - height - Theme::space(1), width, height);
    label_->setGeometry(Theme::margin, 0, width - 2 * Theme::margin, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Returning false lets the window handle its own resize as usual.
    return false;
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::ink());
    painter.drawRoundedRect(QRectF(rect()), Theme::radiusButton, Theme::radiusButton);
}

} // namespace qm
