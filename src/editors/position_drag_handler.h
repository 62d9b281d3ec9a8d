#pragma once

#include "editors/position_preview.h"
#include "pipeline/position_drag.h"

#include <QObject>
#include <QPointF>

#include <optional>

namespace qm {

/// Drags the stamp and the date stamp over the position editor's picture area (`handlePan:`,
/// `handlePanDT:`): a press on an overlay starts a drag of that element, each move is one pan event
/// (PositionDrag), the release ends it. Only the overlay's view moves; nothing is rendered while dragging.
/// With an overlay focused, each arrow key is a short drag of one point (ten with Shift).
class PositionDragHandler : public QObject {
    Q_OBJECT
public:
    using Element = PositionPreview::Element;

    /// Watches `preview`; inactive until setEnabled(true). The two drags start from each element's preset
    /// index and stored edge offsets.
    PositionDragHandler(PositionPreview& preview, PositionDrag stamp, PositionDrag date,
                        QObject* parent = nullptr);

    /// Dragging is possible only on the position tab.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    PositionDrag& drag(Element element) { return element == Element::Stamp ? stamp_ : date_; }
    const PositionDrag& drag(Element element) const { return element == Element::Stamp ? stamp_ : date_; }

    /// One pan event on `element` with the movement since the previous event, as the gesture reports it.
    void pan(Element element, PositionDrag::Phase phase, QPointF translation);

signals:
    /// An event named the element's position (shown in its name label).
    void positionNamed(PositionDragHandler::Element element, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DragMetrics metrics() const;
    bool key(Element element, QEvent* event);

    PositionPreview& preview_;
    PositionDrag stamp_;
    PositionDrag date_;
    bool enabled_ = false;
    std::optional<Element> dragging_;
    bool moved_ = false;
    QPointF last_;
};

} // namespace qm
