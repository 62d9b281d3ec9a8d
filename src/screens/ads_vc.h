#pragma once

#include "core/splash_flow.h"

#include <QWidget>

class QLabel;

namespace qm {

class ActivityIndicator;

/// The launch screen: the program's name, an activity indicator and the version, under a white cover that
/// the splash flow lifts. It stays at the bottom of the navigation stack; `viewDidLoad` runs the splash
/// flow, which moves on to the home or permissions screen one second later.
class AdsVC : public QWidget, public SplashScreen {
    Q_OBJECT
public:
    /// `services` must stay valid until the flow's navigation step has run (its store, permissions, queue).
    explicit AdsVC(SplashServices services, QWidget* parent = nullptr);

    /// Runs the splash flow; call once, when the screen is on the stack.
    void viewDidLoad();

    QLabel* versionLabel() const { return versionLabel_; }
    QWidget* viewWhite() const { return viewWhite_; }
    ActivityIndicator* activityIndicator() const { return activityIndicator_; }

    void setVersionText(const std::string& text) override;
    void hideWhiteCover() override;
    void startActivity(double scale) override;
    void stopActivity(bool hide) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SplashFlow flow_;
    QLabel* versionLabel_;
    QWidget* viewWhite_;
    ActivityIndicator* activityIndicator_;
};

} // namespace qm
