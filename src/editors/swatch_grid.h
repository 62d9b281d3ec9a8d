#pragma once

#include <QListView>

namespace qm {

class SwatchModel;

/// A fixed grid of colour swatches (`columns` × `rows` cells filling the view, no scrolling) over a
/// SwatchModel. A click, Return, Enter or Space on a swatch picks it, and so does its accessibility
/// "Toggle" action; the arrow keys move between swatches. Nothing stays selected.
class SwatchGrid : public QListView {
    Q_OBJECT
public:
    SwatchGrid(int columns, int rows, QWidget* parent = nullptr);

    SwatchModel* swatches() const { return model_; }
    /// The cell of `row` in the view's coordinates (empty when the row is not in the grid).
    QRect cellRect(int row) const;
    /// The height the grid asks of its layout; between its minimum and maximum heights the layout may give
    /// it less when the screen is short of room.
    void setPreferredHeight(int height);
    QSize sizeHint() const override;

signals:
    void picked(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SwatchModel* model_;
    int columns_;
    int rows_;
    int preferredHeight_ = -1;
};

} // namespace qm
