#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

namespace qm {

/// One row of a grouped settings table: an icon on a tinted tile, the title, and at the right end either a
/// value text, a colour swatch or a thumbnail, then a chevron (or a trailing text and no chevron, as the
/// version row has). A button: click, Return/Space and the accessibility "Press" action all activate it.
/// Its accessible name is the title and its description the value.
class TableRow : public QAbstractButton {
    Q_OBJECT
public:
    /// What the row ends with: a chevron, nothing, or a check mark shown while the row is checked (a
    /// checkable row that is one choice of several).
    /// What the row shows at its right edge; the title is elided before it. A switch is drawn by SwitchRow.
    enum class Accessory { Chevron, None, Check, Switch };
    /// The width of a switch's track, in points.
    static constexpr double switchWidth = 46;

    explicit TableRow(const QString& title, const QString& icon = {}, QWidget* parent = nullptr);

    QString title() const { return text(); }
    /// Sets the title, which is also the accessible name exactly as written: a button's own name would drop
    /// "&" ("Date & Time Stamp") as a mnemonic marker.
    void setTitle(const QString& title);
    void setIconName(const QString& icon);
    /// The value text at the right; clears a swatch or thumbnail.
    void setValueText(const QString& value);
    QString valueText() const { return value_; }
    /// A round swatch of `color` (its name for screen readers in `description`) instead of a value text.
    void setSwatch(const QColor& color, const QString& description);
    /// A rounded thumbnail (the selected logo) instead of a value text.
    void setThumbnail(const QImage& image, const QString& description);
    bool showsSwatch() const { return swatch_.isValid(); }
    QColor swatch() const { return swatch_; }
    bool showsThumbnail() const { return !thumbnail_.isNull(); }
    const QImage& thumbnail() const { return thumbnail_; }
    void setAccessory(Accessory accessory);
    Accessory accessory() const { return accessory_; }
    void setFonts(const QFont& title, const QFont& value);
    const QFont& valueFont() const { return valueFont_; }
    /// Whether the hairline under the row is drawn (all rows but a card's last).
    void setSeparatorVisible(bool visible);
    /// Rounds the row's top and/or bottom corners: the first and last rows of a card.
    void setRoundedEdges(bool top, bool bottom);

    /// Where the trailing content (value text, swatch or thumbnail) is drawn, in the row's coordinates.
    QRectF trailingRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe(const QString& description);

    QString iconName_;
    QString value_;
    QColor swatch_;
    QImage thumbnail_;
    Accessory accessory_ = Accessory::Chevron;
    QFont valueFont_;
    bool separator_ = true;
    bool roundTop_ = false;
    bool roundBottom_ = false;
};

} // namespace qm
