#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace qm {

/// One button of an alert.
struct AlertButton {
    enum class Style { Default, Cancel, Destructive };
    QString title;
    Style style = Style::Default;
    std::function<void()> action; ///< run after the alert is gone; may be empty
};

/// A modal question or notice inside the window: title, message and buttons in order.
struct Alert {
    QString title;
    QString message;
    std::vector<AlertButton> buttons;
};

/// A transient message at the bottom of the window.
struct Message {
    static constexpr int defaultMilliseconds = 1500;
    QString text;
    int milliseconds = defaultMilliseconds;
    /// A step of work under way ("Stamp Added 2 out of 7"): a newer progress message takes its place at
    /// once, whether it is showing or still waiting, so what shows keeps up with the work.
    bool progress = false;
};

/// What a screen may ask of the window it lives in: push and pop screens, show alerts, messages and the
/// progress overlay. Screens never look for the window; they receive this.
class Presenter {
public:
    virtual ~Presenter() = default;

    /// Makes the screen registered as `identifier`, sets each of `modes` as a property on it (its mode
    /// properties: `selectedTab`, `navigationBool`, `strnavigation`, …) and pushes it. Returns the screen,
    /// or null (with a console line) when nothing is registered under the identifier.
    virtual QWidget* push(const std::string& identifier, const QVariantMap& modes = {},
                          bool animated = true) = 0;
    /// Pushes a screen made by the caller (one that needs more than mode properties, such as a picker with
    /// its completion) under `identifier`.
    virtual QWidget* present(std::unique_ptr<QWidget> screen, const std::string& identifier,
                             bool animated = true) = 0;
    /// Pops the top screen; false when it is the bottom one.
    virtual bool pop(bool animated = true) = 0;
    virtual void showAlert(Alert alert) = 0;
    /// Queues `message`; messages show one at a time, each for its duration (a progress message replaces
    /// the progress message showing or waiting).
    virtual void showMessage(Message message) = 0;
    /// Shows the progress overlay with `text` ("Loading"), or changes its text when already up.
    virtual void showProgress(const QString& text) = 0;
    virtual void hideProgress() = 0;
};

} // namespace qm
