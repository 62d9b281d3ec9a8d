/*
 * Sets up a QListView as a fixed, non-scrolling grid of swatches and turns clicks, keys and
 * outside selections into one `picked` signal carrying the row. The grid owns its model and
 * delegate. On each resize the grid size is worked out again from the viewport so that columns_ ×
 * rows_ cells fill it, and the delegate sizes its cells from that grid size.
 */
#include "editors/swatch_grid.h"

#include "editors/swatch_delegate.h"
#include "editors/swatch_model.h"

#include <QKeyEvent>

namespace qm {

SwatchGrid::SwatchGrid(int columns, int rows, QWidget* parent)
    : QListView(parent), model_(new SwatchModel(this)), columns_(columns), rows_(rows) {
    setModel(model_);
    setItemDelegate(new SwatchDelegate(this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    // Nothing stays selected; a selection made from outside (the accessibility "Toggle" action of a
    // swatch) is a pick, like a click.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A click on empty space gives an invalid index and picks nothing.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit picked(index.row());
    });
    // A selection that reaches the selection model without passing through selectionCommand
    // becomes a pick: its first row is taken and the selection cleared at once. The clear emits
    // selectionChanged again with nothing selected, which the empty check ignores.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (selected.isEmpty())
                    return;
                const int row = selected.indexes().first().row();
                selectionModel()->clearSelection();
                emit picked(row);
            });
}

QItemSelectionModel::SelectionFlags SwatchGrid::selectionCommand(const QModelIndex&, const QEvent*) const {
    // Clicks and keys pick through `picked` and never select.
    return QItemSelectionModel::NoUpdate;
}

QRect SwatchGrid::cellRect(int row) const {
    return visualRect(model_->index(row));
}

void SwatchGrid::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no current cell the key falls through to QListView.
        if (currentIndex().isValid()) {
            emit picked(currentIndex().row());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // Arrow keys and every other key keep the list's own handling.
    QListView::keyPressEvent(event);
}

void SwatchGrid::setPreferredHeight(int height) {
    preferredHeight_ = height;
    updateGeometry();
}

QSize SwatchGrid::sizeHint() const {
    const QSize hint = QListView::sizeHint();
    // The default of -1 leaves the list's own hint; otherwise only the height is replaced.
    return preferredHeight_ < 0 ? hint : QSize(hint.width(), preferredHeight_);
}

void SwatchGrid::resizeEvent(QResizeEvent* event) {
    // Whole cells that fill the view: the last column and row take no more than the others.
    const QSize area = viewport()->size();
    // Integer division drops the remainder: a 250-wide viewport with 6 columns gives 41-wide cells
    // and 4 spare pixels. The grid is set before the base handler lays the items out.
    setGridSize(QSize(std::max(1, area.width() / columns_), std::max(1, area.height() / rows_)));
    QListView::resizeEvent(event);
}

} // namespace qm
