#pragma once

#include "platform/error.h"
#include "ui/screen_registry.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace qm {

/// A stack of screens, each filling the widget: the top one is shown, the ones below are kept (hidden) and
/// come back when the screens above them are popped. A push slides the new screen in from the right, a pop
/// slides the top screen out; the stack's state (top, count) changes at once, the animation only moves
/// pixels. The bottom screen is never popped.
class NavigationStack : public QWidget {
    Q_OBJECT
public:
    /// Length of the slide, in milliseconds.
    static constexpr int slideMilliseconds = 300;

    explicit NavigationStack(const ScreenRegistry& registry, QWidget* parent = nullptr);

    /// Puts `screen` on top under `identifier`; the stack owns it.
    QWidget* push(std::unique_ptr<QWidget> screen, const std::string& identifier, bool animated);
    /// Makes the screen registered as `identifier` and puts it on top. Errors: those of
    /// ScreenRegistry::create; the stack is then unchanged.
    Result<QWidget*> push(const std::string& identifier, bool animated);
    /// Removes and deletes the top screen; false (and nothing happens) when only the bottom one is left.
    bool pop(bool animated);

    QWidget* top() const;
    /// Identifier of the top screen (empty when the stack is empty).
    std::string topIdentifier() const;
    /// Identifiers from the bottom to the top.
    std::vector<std::string> identifiers() const;
    int count() const { return static_cast<int>(entries_.size()); }

signals:
    /// The top screen changed (after a push or pop, before any animation ends).
    void topChanged(QWidget* top);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        std::string identifier;
        QPointer<QWidget> screen;
    };
    void slide(QWidget* screen, QPoint from, QPoint to, std::function<void()> finished);

    const ScreenRegistry& registry_;
    std::vector<Entry> entries_;
};

} // namespace qm
