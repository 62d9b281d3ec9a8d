/*
 * Holds files until the home screen is on top of the stack and idle, then hands them all to it as
 * one batch. It retries whenever the stack's top changes, on each add, and after the watched home
 * screen's run finishes.
 */
#include "screens/home_open_queue.h"

#include "pipeline/run_guards.h"
#include "screens/home_run_flow.h"
#include "screens/home_vc.h"
#include "ui/navigation_stack.h"
#include "ui/presenter.h"

#include <utility>

namespace qm {

HomeOpenQueue::HomeOpenQueue(NavigationStack& stack, Presenter& presenter, QObject* parent)
    : QObject(parent), stack_(stack), presenter_(presenter) {
    connect(&stack_, &NavigationStack::topChanged, this, &HomeOpenQueue::startWhenReady);
}

HomeVC* HomeOpenQueue::home() const {
    // Only direct children of the stack are searched; null means no home screen exists yet.
    return stack_.findChild<HomeVC*>(QString(), Qt::FindDirectChildrenOnly);
}

void HomeOpenQueue::add(const std::vector<std::filesystem::path>& files) {
    if (files.empty())
        return;
    files_.insert(files_.end(), files.begin(), files.end());
    if (HomeVC* screen = home(); screen && screen->stampInProcess())
        presenter_.showMessage({QString::fromUtf8(RunGuards::message(RunRefusal::Busy))});
    startWhenReady();
}

void HomeOpenQueue::startWhenReady() {
    HomeVC* screen = home();
    if (!screen)
        return;
    // `watched_` is a QPointer, so a destroyed home screen reads as null and its replacement gets
    // connected; the same screen is never connected twice.
    if (watched_ != screen) {
        watched_ = screen;
        // Queued: the run's results (the viewer) are on screen first, and the next run waits for the
        // home screen to come back.
        connect(screen->runFlow(), &HomeRunFlow::runFinished, this, &HomeOpenQueue::startWhenReady,
                Qt::QueuedConnection);
    }
    if (files_.empty() || stack_.top() != screen || screen->stampInProcess())
        return;
    // `std::exchange` empties the queue before `openFiles` runs, so files added during that call
    // wait for the next turn.
    screen->openFiles(std::exchange(files_, {}));
}

} // namespace qm
