/*
 * Input helpers shared by the editor tests: window activation, a tap on a list row, and a long
 * press whose hold runs on the fixture's manual clock.
 */
#include "editors/editor_test_support.h"

#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace qm::test {

void activate(AppFixture& app) {
    app.window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.window.get()));
}

void longPress(AppFixture& app, QAbstractItemView* view, int row, int ms) {
    const QModelIndex index = view->model()->index(row, 0);
    // Scrolling first keeps the row's rectangle inside the viewport, so the press lands on that
    // row.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    app.advance(ms);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

void tapRow(QAbstractItemView* view, int row) {
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace qm::test
