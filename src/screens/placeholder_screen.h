#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace qm {

/// A screen that shows only its title, standing in for a screen not built yet.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const std::string& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }

private:
    QLabel* titleLabel_;
};

} // namespace qm
