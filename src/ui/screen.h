#pragma once

#include <QWidget>

namespace qm {

class Presenter;

/// A screen on the navigation stack. The stack calls the appearance hooks as the screen becomes or stops
/// being the top one; `goBack` is the screen's back action, which its back button, Escape and the edge swipe
/// from the left all run.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(Presenter& presenter, QWidget* parent = nullptr);

    /// About to become the top screen (after a push, or when the screen above it is popped).
    virtual void viewWillAppear() {}
    /// Is the top screen and fully on screen (after the slide).
    virtual void viewDidAppear() {}
    /// About to stop being the top screen.
    virtual void viewWillDisappear() {}
    /// The back action; by default pops the screen.
    virtual void goBack();

    Presenter& presenter() const { return presenter_; }

    /// Whether a drag from the left edge runs the back action (on by default). A screen whose content is
    /// dragged near that edge turns it off.
    bool edgeSwipeEnabled() const { return edgeSwipe_; }
    void setEdgeSwipeEnabled(bool enabled) { edgeSwipe_ = enabled; }

    /// Whether the screen takes the whole window however wide it is (a picture: previews, viewer, player,
    /// crop) rather than the centred column of readable width that lists and editors keep (off by default).
    bool fillsWindow() const { return fillsWindow_; }
    void setFillsWindow(bool fills) { fillsWindow_ = fills; }

private:
    Presenter& presenter_;
    bool edgeSwipe_ = true;
    bool fillsWindow_ = false;
};

} // namespace qm
