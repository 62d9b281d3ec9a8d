#pragma once

#include "ui/presenter.h"

#include <QWidget>

namespace qm {

class AlertOverlay;
class MainQueue;
class MessageBar;
class NavigationStack;
class ProgressOverlay;
class ScreenRegistry;

/// The app's window: the navigation stack filling it, and above it the message bar, the progress overlay
/// and alerts. It is the Presenter every screen receives. While an alert is up the screens underneath are
/// disabled, so neither a click nor a screen reader can reach them.
class AppWindow : public QWidget, public Presenter {
    Q_OBJECT
public:
    AppWindow(const ScreenRegistry& registry, MainQueue& queue, QWidget* parent = nullptr);

    NavigationStack& stack() const { return *stack_; }
    MessageBar& messageBar() const { return *messages_; }
    AlertOverlay& alerts() const { return *alerts_; }
    ProgressOverlay& progress() const { return *progress_; }

    QWidget* push(const std::string& identifier, const QVariantMap& modes = {},
                  bool animated = true) override;
    QWidget* present(std::unique_ptr<QWidget> screen, const std::string& identifier,
                     bool animated = true) override;
    bool pop(bool animated = true) override;
    void showAlert(Alert alert) override;
    void showMessage(Message message) override;
    void showProgress(const QString& text) override;
    void hideProgress() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NavigationStack* stack_;
    MessageBar* messages_;
    ProgressOverlay* progress_;
    AlertOverlay* alerts_;
};

} // namespace qm
