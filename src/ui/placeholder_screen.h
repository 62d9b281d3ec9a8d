#pragma once

#include "ui/screen.h"

#include <string>

class QLabel;

namespace qm {

class NavigationBar;

/// Stands in for a screen not built yet: a bar with the screen's title and a back button, and a note that
/// names the screen's identifier and the modes it was opened with.
class PlaceholderScreen : public Screen {
    Q_OBJECT
public:
    /// `barHeight`: the screen's navigation bar height.
    PlaceholderScreen(const std::string& identifier, const std::string& title, int barHeight,
                      Presenter& presenter, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    const std::string& identifier() const { return identifier_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string identifier_;
    NavigationBar* navigationBar_;
    QLabel* titleLabel_;
    QLabel* detail_;
};

} // namespace qm
