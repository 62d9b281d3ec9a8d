/*
 * Creates the window's layers as children in this order: the navigation stack, the message bar,
 * the progress overlay and the alert overlay, so each later one sits above the earlier ones. Each
 * Presenter call is forwarded to the layer that handles it. The showingChanged signal disables the
 * stack and the progress overlay while an alert is up. On a resize the shared ScreenMetrics is
 * updated and the stack is stretched to fill the window.
 */
#include "ui/app_window.h"

#include "platform/console.h"
#include "platform/screen_metrics.h"
#include "ui/alert_overlay.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/progress_overlay.h"
#include "ui/theme.h"

namespace qm {

AppWindow::AppWindow(const ScreenRegistry& registry, MainQueue& queue, QWidget* parent)
    : QWidget(parent), stack_(new NavigationStack(registry, this)), messages_(new MessageBar(this, queue)),
      progress_(new ProgressOverlay(this)), alerts_(new AlertOverlay(this)) {
    setObjectName("appWindow");
    setWindowTitle(QStringLiteral("Quillmark"));
    // Messages sit above the home screen's bottom bar.
    messages_->setBottomMargin(Theme::tabBarHeight);
    connect(alerts_, &AlertOverlay::showingChanged, this, [this](bool showing) {
        stack_->setEnabled(!showing);
        progress_->setEnabled(!showing);
    });
}

QWidget* AppWindow::push(const std::string& identifier, const QVariantMap& modes, bool animated) {
    // Each entry of modes becomes a Qt dynamic property on the new screen, named by the key's
    // UTF-8 text.
    auto pushed = stack_->push(identifier, animated, [&modes](QWidget* screen) {
        for (auto it = modes.begin(); it != modes.end(); ++it)
            screen->setProperty(it.key().toUtf8().constData(), it.value());
    });
    // A failed push prints the error's description to the console and returns null to the caller.
    if (!pushed) {
        Console::print(pushed.error().describe());
        return nullptr;
    }
    return *pushed;
}

QWidget* AppWindow::present(std::unique_ptr<QWidget> screen, const std::string& identifier, bool animated) {
    return stack_->push(std::move(screen), identifier, animated);
}

bool AppWindow::pop(bool animated) {
    return stack_->pop(animated);
}

void AppWindow::showAlert(Alert alert) {
    alerts_->present(std::move(alert));
}

void AppWindow::showMessage(Message message) {
    messages_->show(std::move(message));
}

void AppWindow::showProgress(const QString& text) {
    progress_->showText(text);
    // The message bar, and an alert if one is up, are raised again so they stay above the progress
    // overlay that was just shown.
    messages_->raise();
    if (alerts_->isShowing())
        alerts_->raise();
}

void AppWindow::hideProgress() {
    progress_->dismiss();
}

void AppWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The screen-size rules read the window's current size, up to the widest phone.
    ScreenMetrics::setCurrent(ScreenMetrics::forWindow(width(), height(), ScreenMetrics::current()));
    stack_->setGeometry(rect());
}

} // namespace qm
