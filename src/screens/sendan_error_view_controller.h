#pragma once

#include "pipeline/app_services.h"
#include "ui/screen.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class NavigationBar;

/// The feedback screen ("sendanErrorViewController"): the user writes a suggestion or problem report
/// (`textView`) and `btnSend` hands it, with device facts, access states and the stamp settings appended,
/// to the desktop's mail program as a mailto address to the support address. Nothing is sent by the app.
class SendanErrorViewController : public Screen {
    Q_OBJECT
public:
    SendanErrorViewController(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    void viewWillAppear() override;
    /// Validates the message and opens the mail program (`btnSend:`).
    void btnSend();
    /// Ends editing (the tap outside the message).
    void hidekeyboard();

    QPlainTextEdit* textView() const { return textView_; }
    QPushButton* sendButton() const { return sendButton_; }
    /// The message as the user typed it (empty while the placeholder shows).
    QString message() const;
    /// The access-status block built by the last send.
    const std::string& mailStr() const { return mailStr_; }
    /// "YES", "NO" or empty (restricted or limited access).
    const QString& gallryPermision() const { return gallryPermision_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool showsPlaceholder() const;
    void showPlaceholder(bool show);
    bool canSendMail() const;

    AppServices services_;
    NavigationBar* navigationBar_;
    QLabel* prompt_;
    QPlainTextEdit* textView_;
    QLabel* note_;
    QPushButton* sendButton_;
    std::string mailStr_;
    QString gallryPermision_;
    bool loaded_ = false;
};

} // namespace qm
