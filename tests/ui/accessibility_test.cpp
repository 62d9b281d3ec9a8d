/*
 * Checks the app's accessible interface for scroll areas from the view of a client that caches
 * what it has read. Once another screen is pushed over the area and its scroll bars hide, the
 * child count the client already holds must stay valid, and every index below it must still give a
 * child whose parent and index agree. A point may map to a child only while that child shows. Each
 * scroll-area test installs the app's accessibility, builds a navigation stack with a "Cover"
 * screen, and pushes a scrolling screen under it. A list view is checked to keep Qt's own
 * interface.
 */
#include "ui/accessibility.h"
#include "ui/navigation_stack.h"
#include "ui/scroll_area_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

/// A screen whose body is a scroll area taller than the window, so its vertical bar shows.
std::unique_ptr<QWidget> scrollingScreen(QScrollArea*& area) {
    auto screen = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(screen.get());
    area = new QScrollArea;
    auto* content = new QWidget;
    // Content 3000 pixels tall cannot fit in the 844-pixel stack window, so the vertical bar must
    // show; the tests assert this before reading children.
    content->setMinimumSize(200, 3000);
    area->setWidget(content);
    layout->addWidget(area);
    return screen;
}

TEST(ScrollAreaAccessible, AClientThatCountedTheChildrenCanAskForTheLastAfterAScreenCoversTheArea) {
    // Runs before any interface is queried, so the query below can give the app's
    // ScrollAreaAccessible, which the test checks with dynamic_cast.
    installAccessibility();
    ScreenRegistry registry;
    registry.add("Cover", [] { return std::make_unique<QWidget>(); });
    NavigationStack stack(registry);
    stack.resize(390, 844);
    QScrollArea* area = nullptr;
    stack.push(scrollingScreen(area), "Panel", false);
    stack.show();
    // Letting events run settles layout and show events, so the bar's visibility is real when
    // asserted.
    QApplication::processEvents();
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());

    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(dynamic_cast<ScrollAreaAccessible*>(panel), nullptr) << "the app's interface, not Qt's";
    // The count a client would keep; the rest of the test holds the interface to it after the area
    // is covered and uncovered.
    const int counted = panel->childCount();
    ASSERT_GE(counted, 2) << "the viewport and the vertical bar";

    // The covered screen hides, and with it the bars.
    ASSERT_TRUE(stack.push("Cover", false));
    QApplication::processEvents();
    ASSERT_FALSE(area->verticalScrollBar()->isVisible());
    // Hiding the bar must not shrink the count, because indexes the client already holds would
    // then point past the end.
    ASSERT_EQ(panel->childCount(), counted) << "the list does not shrink under the client";
    for (int i = 0; i < counted; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* child = panel->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(panel->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), panel);
    }
    EXPECT_EQ(panel->child(counted), nullptr) << "past the end there is no child";
    EXPECT_EQ(panel->child(-1), nullptr);
    // With at least two children, the last index is the vertical bar; hiding it changes its
    // invisible state and does not remove it.
    EXPECT_TRUE(panel->child(counted - 1)->state().invisible) << "the hidden bar says it is hidden";

    // Popping the cover shows the area again: the count stays the same and the last child is no
    // longer invisible, so the list follows visibility, not membership.
    stack.pop(false);
    QApplication::processEvents();
    EXPECT_EQ(panel->childCount(), counted);
    EXPECT_FALSE(panel->child(counted - 1)->state().invisible);
}

TEST(ScrollAreaAccessible, APointFindsTheChildUnderItAndNoneWhileTheAreaIsCovered) {
    installAccessibility();
    ScreenRegistry registry;
    registry.add("Cover", [] { return std::make_unique<QWidget>(); });
    NavigationStack stack(registry);
    stack.resize(390, 844);
    QScrollArea* area = nullptr;
    stack.push(scrollingScreen(area), "Panel", false);
    stack.show();
    QApplication::processEvents();
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());

    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(panel, nullptr);
    // childAt takes global screen coordinates, so both probe points are mapped from the centres of
    // the widgets' own rects.
    const QPoint inViewport = area->viewport()->mapToGlobal(area->viewport()->rect().center());
    QScrollBar* bar = area->verticalScrollBar();
    const QPoint onBar = bar->mapToGlobal(bar->rect().center());
    QAccessibleInterface* hit = panel->childAt(inViewport.x(), inViewport.y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object(), area->viewport());
    hit = panel->childAt(onBar.x(), onBar.y());
    ASSERT_NE(hit, nullptr);
    // The bar lies in a container widget inside the scroll area, so the hit is that container's
    // interface rather than the bar's.
    EXPECT_EQ(hit->object(), bar->parentWidget()) << "the bar's container";
    // A point 5 pixels above and left of the area's origin lies outside it, so no child is there.
    const QPoint outside = area->mapToGlobal(QPoint(-5, -5));
    EXPECT_EQ(panel->childAt(outside.x(), outside.y()), nullptr);

    ASSERT_TRUE(stack.push("Cover", false));
    QApplication::processEvents();
    // Under the cover the viewport and the bar are hidden, so the same points that hit them before
    // now find nothing.
    EXPECT_EQ(panel->childAt(inViewport.x(), inViewport.y()), nullptr) << "a hidden child is at no point";
    EXPECT_EQ(panel->childAt(onBar.x(), onBar.y()), nullptr);
}

// QListView is a QAbstractScrollArea through QAbstractItemView, so this test makes sure the app's
// interface leaves item views to Qt's list interface, whose role is List.
TEST(ScrollAreaAccessible, ItemViewsKeepTheirOwnInterface) {
    installAccessibility();
    QListView list;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(dynamic_cast<ScrollAreaAccessible*>(view), nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
}

} // namespace
} // namespace qm
