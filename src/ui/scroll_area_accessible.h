#pragma once

#include <QAccessibleWidget>

class QAbstractScrollArea;

namespace qm {

/// The accessible interface of a scroll area, in place of Qt's own. Its children are always the viewport
/// and both scroll bar containers (and the corner widget when there is one), whether or not a bar is
/// visible: a client that counted them while the area was shown can still ask for the last one after the
/// area was covered and its bars hid. An index past the end gives no child rather than reading past the
/// list (Qt 6.4 does not check it, and its AT-SPI bridge passes the client's index through).
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QWidgetList children() const;
};

} // namespace qm
