#pragma once

#include <QWidget>

class QLabel;

namespace qm {

class SwitchButton;

/// One row of the permissions screen: the access's icon (`imgView`), its title (`tittleLabel`), the reason
/// (`subtittleLabel`) and the switch (`swt`, named after the title for screen readers).
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(int row, const QString& title, const QString& description, const QString& icon,
                  QWidget* parent = nullptr);

    SwitchButton* swt() const { return switch_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    /// Shows `on` without emitting the switch's signals.
    void setOn(bool on);
    /// Fonts and sizes for the current window (the screen-scaling rules).
    void applyMetrics();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderIcon();

    QString icon_;
    QLabel* image_;
    QLabel* title_;
    QLabel* description_;
    SwitchButton* switch_;
};

} // namespace qm
