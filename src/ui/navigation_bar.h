#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QHBoxLayout;

namespace qm {

/// The bar at the top of a pushed screen: a back button on the left (when the screen has one), the title
/// in the middle and room for actions on the right. Its height is the navigation bar height of the screen
/// scaling rules (88 points with a notch, 64 without), given by the screen.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(const QString& title, bool hasBack, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    /// The back button (null when the bar has none); its objectName is "btnback".
    QToolButton* backButton() const { return back_; }
    /// Adds `widget` at the right end.
    void addAction(QWidget* widget);
    /// A text button in the accent colour for the right end, with its accessible name set.
    static QToolButton* makeTextButton(const QString& text, QWidget* parent);
    /// An icon button (24-point icon named `icon`) with `accessibleName` as its name and tooltip.
    static QToolButton* makeIconButton(const QString& icon, const QString& accessibleName, QWidget* parent);

signals:
    void backClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* title_;
    QString fullTitle_;
    QToolButton* back_ = nullptr;
    QHBoxLayout* actions_;
    QWidget* actionsBox_;
};

} // namespace qm
