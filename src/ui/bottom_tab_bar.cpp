/*
 * Paints a QTabBar as a row of equal cells, each holding a tinted icon above a caption, with a
 * separator line across the top. The current index picks each entry's colour and icon through
 * entryColor and entryIcon, and paintEvent uses both. tabSizeHint splits the parent's width
 * evenly, so QTabBar's own tab rects roughly match the painted cells.
 */
#include "ui/bottom_tab_bar.h"

#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QPainter>
#include <QStylePainter>

namespace qm {

BottomTabBar::BottomTabBar(std::vector<Entry> entries, QWidget* parent)
    : QTabBar(parent), entries_(std::move(entries)) {
    setDrawBase(false);
    setExpanding(true);
    setDocumentMode(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::TabFocus);
    for (const Entry& entry : entries_) {
        const int index = addTab(entry.label);
        setTabToolTip(index, entry.label);
    }
}

QColor BottomTabBar::entryColor(int index) const {
    return index == currentIndex() ? Theme::accent() : Theme::inactive();
}

QString BottomTabBar::entryIcon(int index) const {
    // at() throws std::out_of_range for an index that has no entry.
    const Entry& entry = entries_.at(static_cast<std::size_t>(index));
    return index == currentIndex() ? entry.selectedIcon : entry.icon;
}

QSize BottomTabBar::tabSizeHint(int) const {
    // max(1, …) avoids dividing by zero when there are no tabs. For example, a parent 375 wide
    // with 4 tabs gives tabs 93 wide.
    const int n = std::max(1, count());
    const int available = parentWidget() ? parentWidget()->width() : width();
    return {std::max(1, available / n), Theme::tabBarHeight};
}

void BottomTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::surface());
    painter.setPen(QPen(Theme::separator(), 0));
    // A zero-width pen is cosmetic, one device pixel wide, and at y 0.5 it falls on the top row of
    // pixels.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));

    const qreal ratio = devicePixelRatioF();
    const QFont label = Theme::font(Theme::Text::Caption);
    const int cell = width() / std::max(1, count());
    for (int i = 0; i < count(); ++i) {
        // The last cell takes the leftover width. For example, width 375 and 4 tabs give cells of
        // 93, 93, 93 and 96.
        const QRect box(i * cell, 0, i == count() - 1 ? width() - i * cell : cell, height());
        const QColor color = entryColor(i);
        const int icon = Theme::iconSize;
        // The icon is rendered at device pixels and then tagged with the ratio, so it draws
        // sharply at iconSize points.
        QImage image = TintedIcon::render(entryIcon(i), qRound(icon * ratio), color);
        image.setDevicePixelRatio(ratio);
        // Centres the icon and the 14-point caption row below it, as one block, in the bar's
        // height.
        const int top = (height() - icon - 14) / 2;
        painter.drawImage(QRectF(box.center().x() + 1 - icon / 2.0, top, icon, icon), image);
        painter.setFont(label);
        painter.setPen(color);
        painter.drawText(QRect(box.left(), top + icon + 1, box.width(), 14), Qt::AlignHCenter | Qt::AlignTop,
                         tabText(i));
        // The focus ring appears only around the current entry, and only while the bar has
        // keyboard focus.
        if (hasFocus() && i == currentIndex()) {
            painter.setPen(QPen(Theme::accent(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(box).adjusted(6, 4, -6, -4), 8, 8);
        }
    }
}

} // namespace qm
