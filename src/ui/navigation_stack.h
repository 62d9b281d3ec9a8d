#pragma once

#include "platform/error.h"
#include "ui/screen_registry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

/// A stack of screens: the top one is shown, the ones below are kept (hidden) and
/// come back when the screens above them are popped. A push slides the new screen in from the right, a pop
/// slides the top screen out; the stack's state (top, count) changes at once, the animation only moves
/// pixels. The bottom screen is never popped. A screen fills the stack up to ScreenMetrics::maximumWidth;
/// past it a screen keeps that width, centred, unless it is a Screen that fills the window (pictures).
///
/// Screens derived from `Screen` get their appearance hooks, and their back action runs on Escape and on a
/// drag from the left edge (the edge swipe of phones). After a push or pop the new top's first control takes
/// the keyboard focus.
class NavigationStack : public QWidget {
    Q_OBJECT
public:
    /// Length of the slide, in milliseconds.
    static constexpr int slideMilliseconds = 300;
    /// How far from the left edge, in points, a drag starts the edge swipe.
    static constexpr int edgeWidth = 20;
    /// How far, in points, the drag must go to the right for the swipe to count.
    static constexpr int swipeDistance = 80;

    explicit NavigationStack(const ScreenRegistry& registry, QWidget* parent = nullptr);
    ~NavigationStack() override;

    /// Puts `screen` on top under `identifier`; the stack owns it.
    QWidget* push(std::unique_ptr<QWidget> screen, const std::string& identifier, bool animated);
    /// Makes the screen registered as `identifier`, lets `configure` set its mode properties and puts it on
    /// top. Errors: those of ScreenRegistry::create; the stack is then unchanged.
    Result<QWidget*> push(const std::string& identifier, bool animated,
                          const std::function<void(QWidget*)>& configure = {});
    /// Removes and deletes the top screen; false (and nothing happens) when only the bottom one is left.
    bool pop(bool animated);
    /// Runs the top screen's back action (a Screen's `goBack`, else a pop). False when the bottom screen
    /// is on top.
    bool goBack();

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        std::string identifier;
        QPointer<QWidget> screen;
    };
    void slide(QWidget* screen, QPoint from, QPoint to, std::function<void()> finished);
    /// Where `screen` sits in the stack: all of it, or the centred column.
    QRect frameFor(const QWidget* screen) const;
    void arrived(QWidget* screen);

    const ScreenRegistry& registry_;
    std::vector<Entry> entries_;
    /// Where an edge swipe started, in the stack's coordinates; x < 0 when none is under way.
    QPoint swipeStart_{-1, -1};
};

/// Gives the keyboard focus to the first control of `screen` in tab order; false when it has none.
bool focusFirstControl(QWidget* screen);

} // namespace qm
