/*
 * Holds the presenter; the default back action asks it to pop, animated.
 */
#include "ui/screen.h"

#include "ui/presenter.h"

namespace qm {

Screen::Screen(Presenter& presenter, QWidget* parent) : QWidget(parent), presenter_(presenter) {
    setAutoFillBackground(true);
}

void Screen::goBack() {
    presenter_.pop(true);
}

} // namespace qm
