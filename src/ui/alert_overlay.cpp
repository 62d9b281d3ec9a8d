/*
 * Shows alerts one at a time over the whole window. present() queues an Alert, and showNext()
 * moves the front of the queue into current_, rebuilds the card's labels and buttons, focuses one
 * button and announces the card. press() closes the alert by calling showNext() first and then
 * running the button's action. place() sizes and centres the card for the current window and
 * alert, and it runs again on each window resize through the event filter installed on the window.
 * waiting_, current_ and showing_ are the state these methods share.
 */
#include "ui/alert_overlay.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// Gives the value of the "alertStyle" property that the style sheet matches on. Default, and any
// value not listed, yields "default".
const char* styleName(AlertButton::Style style) {
    switch (style) {
    case AlertButton::Style::Cancel:
        return "cancel";
    case AlertButton::Style::Destructive:
        return "destructive";
    case AlertButton::Style::Default:
        break;
    }
    return "default";
}

} // namespace

AlertOverlay::AlertOverlay(QWidget* window)
    : QWidget(window), card_(new QWidget(this)), title_(new QLabel(card_)), message_(new QLabel(card_)),
      buttonBox_(new QWidget(card_)) {
    setObjectName("alertOverlay");
    card_->setObjectName("alertCard");
    card_->setAttribute(Qt::WA_StyledBackground);
    title_->setObjectName("alertTitle");
    message_->setObjectName("alertMessage");
    for (QLabel* label : {title_, message_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
    }
    title_->setFont(Theme::font(Theme::Text::Headline));
    message_->setFont(Theme::font(Theme::Text::Footnote));
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(Theme::space(2), Theme::space(3), Theme::space(2), Theme::space(2));
    layout->setSpacing(Theme::space(1));
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addSpacing(Theme::space(1));
    layout->addWidget(buttonBox_);
    // Watching the window's events lets place() re-centre the card when the window is resized.
    window->installEventFilter(this);
    hide();
}

void AlertOverlay::present(Alert alert) {
    // An alert with no buttons gets a single default OK, so a click, or Escape through the
    // one-button rule, can close it.
    if (alert.buttons.empty())
        alert.buttons.push_back({QStringLiteral("OK"), AlertButton::Style::Default, {}});
    waiting_.push_back(std::move(alert));
    // A new alert shows at once only when none is up; otherwise it waits until a press calls
    // showNext().
    if (!showing_)
        showNext();
}

void AlertOverlay::showNext() {
    // An empty queue hides the overlay and reports that the last alert has gone.
    if (waiting_.empty()) {
        showing_ = false;
        hide();
        emit showingChanged(false);
        return;
    }
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    title_->setText(current_.title);
    title_->setVisible(!current_.title.isEmpty());
    message_->setText(current_.message);
    message_->setVisible(!current_.message.isEmpty());
    // When there is no title, the message is used as the accessible name.
    card_->setAccessibleName(current_.title.isEmpty() ? current_.message : current_.title);
    card_->setAccessibleDescription(current_.message);

    // The previous alert's layout and buttons are deleted first, because buttonBox_ can hold only
    // one layout at a time.
    delete buttonBox_->layout();
    for (QPushButton* old : buttonBox_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        delete old;
    // Stacked; place() puts two buttons side by side when their titles fit.
    buttons_ = new QBoxLayout(QBoxLayout::TopToBottom, buttonBox_);
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(Theme::space(1));
    QPushButton* focus = nullptr;
    for (std::size_t i = 0; i < current_.buttons.size(); ++i) {
        const AlertButton& spec = current_.buttons[i];
        auto* button = new QPushButton(spec.title, buttonBox_);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setProperty("alertStyle", styleName(spec.style));
        button->setAccessibleName(spec.title);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setCursor(Qt::PointingHandCursor);
        // Each button captures only its index, so press() looks up the action in current_ when the
        // click happens.
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        buttons_->addWidget(button);
        // Focus goes to the first button that is not styled Cancel.
        if (!focus && spec.style != AlertButton::Style::Cancel)
            focus = button;
    }
    // If every button is Cancel, the first button found takes the focus instead.
    if (!focus)
        focus = buttonBox_->findChild<QPushButton*>();
    showing_ = true;
    // place() runs before show(), so the card already has its size and position when it is first
    // painted.
    place();
    show();
    raise();
    emit showingChanged(true);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    QAccessibleEvent event(card_, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void AlertOverlay::press(std::size_t index) {
    // Presses are ignored while nothing is showing or when the index is past the current alert's
    // buttons.
    if (!showing_ || index >= current_.buttons.size())
        return;
    // The action is copied out before showNext() overwrites current_. Because it runs after that,
    // an alert it presents either shows at once or waits behind the ones already queued.
    auto action = current_.buttons[index].action;
    showNext();
    if (action)
        action();
}

void AlertOverlay::place() {
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    // The card is at most 300 wide. It is narrower only when the window width less eight spaces is
    // smaller than that.
    const int width = std::min(window->width() - Theme::space(8), 300);
    card_->setFixedWidth(width);
    // Polished first: the style sheet gives the buttons their padding and height, and a button made for
    // a waiting alert is not polished until it is shown, which is too late for the sizes below.
    for (QWidget* child : card_->findChildren<QWidget*>())
        child->ensurePolished();
    const QMargins margins = card_->layout()->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const auto buttons = buttonBox_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    bool sideBySide = false;
    if (buttons_ && buttons.size() == 2) {
        // Two buttons sit side by side only when both titles fit there; otherwise they are stacked.
        const int half = (inner - buttons_->spacing()) / 2;
        sideBySide = buttons[0]->sizeHint().width() <= half && buttons[1]->sizeHint().width() <= half;
        buttons_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    // The height is added up from the parts at this width: the layouts' own hints are cached from the
    // alert before and do not know a label's wrapped height.
    int buttonsHeight = 0;
    for (QPushButton* button : buttons) {
        const int h = button->sizeHint().height();
        // Side by side, the row is as tall as the taller button. Stacked, the heights add up with
        // one spacing between each pair of buttons.
        buttonsHeight = sideBySide ? std::max(buttonsHeight, h)
                                   : buttonsHeight + h + (buttonsHeight > 0 ? buttons_->spacing() : 0);
    }
    const int spacing = static_cast<QVBoxLayout*>(card_->layout())->spacing();
    // The fixed spacer before the button box adds space(1) plus one layout spacing. The loop below
    // adds each visible label's wrapped height plus one spacing.
    int height = margins.top() + margins.bottom() + Theme::space(1) + spacing + buttonsHeight;
    for (QLabel* label : {title_, message_}) {
        if (!label->isHidden())
            height += label->heightForWidth(inner) + spacing;
    }
    // Setting a fixed height keeps the layout from using its stale cached hints in place of this
    // sum.
    card_->setFixedHeight(height);
    if (buttons_)
        buttons_->invalidate();
    // Invalidating and then activating makes the layouts apply the new sizes now, before the card
    // is moved.
    card_->layout()->invalidate();
    card_->layout()->activate();
    card_->move((window->width() - width) / 2, (window->height() - card_->height()) / 2);
}

bool AlertOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the window handle its own resize as usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize && showing_)
        place();
    return false;
}

void AlertOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Escape presses the first Cancel-styled button. With none, it closes only a one-button alert;
    // an alert with several non-cancel buttons stays up.
    for (std::size_t i = 0; i < current_.buttons.size(); ++i) {
        if (current_.buttons[i].style == AlertButton::Style::Cancel) {
            press(i);
            return;
        }
    }
    if (current_.buttons.size() == 1)
        press(0);
}

void AlertOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The scrim fills the whole window-sized overlay and dims everything beneath the card.
    painter.fillRect(rect(), Theme::scrim());
}

} // namespace qm
