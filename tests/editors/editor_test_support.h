#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <functional>

namespace qm::test {

class AppFixture;

/// Makes the app's window the active one, so clicks give the keyboard focus as they do on a desktop.
void activate(AppFixture& app);
/// Holds the left button on row `row` of `view` until the long press is recognised (the manual clock runs
/// `ms` forward), then lets go.
void longPress(AppFixture& app, QAbstractItemView* view, int row, int ms = 500);
/// A tap on row `row` of `view`.
void tapRow(QAbstractItemView* view, int row);

} // namespace qm::test
