/*
 * The feedback screen collects a message in a plain text field, then hands a mailto address for
 * the support address to the desktop's URL opener. The field's "placeholder" style property holds
 * the placeholder state. showPlaceholder writes the text with signals blocked, and message() reads
 * empty while the property is set. viewWillAppear runs once: it records the photo library access
 * state in gallryPermision_ and warns when no program accepts a mailto address. btnSend records
 * the camera state, trims the text and asks FeedbackMail for a refusal. Only when there is none
 * does it build and open the mail.
 */
#include "screens/sendan_error_view_controller.h"

#include "pipeline/feedback_mail.h"
#include "platform/app_config.h"
#include "platform/console.h"
#include "platform/permissions.h"
#include "platform/screen_metrics.h"
#include "platform/url_opener.h"
#include "stamp/date_stamp_formatter.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/style_state.h"
#include "ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// These texts are shown through the presenter: no mail program, offline, and a message that is too
// short.
const QString kNoMail = QStringLiteral("Mail services are not available");
const QString kOffline = QStringLiteral("Internet connection is not available");
const QString kTooShort = QStringLiteral("Please enter minimum 12 characters.");

} // namespace

SendanErrorViewController::SendanErrorViewController(AppServices services, Presenter& presenter,
                                                     QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(QStringLiteral("Send An Error"), true, this)),
      prompt_(new QLabel(tr("Tell us what to improve or what went wrong"), this)),
      textView_(new QPlainTextEdit(this)),
      note_(new QLabel(tr("Your mail program opens with this message, your device details and your stamp "
                          "settings, ready to send."),
                       this)),
      sendButton_(new QPushButton(tr("Send"), this)) {
    setObjectName("sendanErrorViewController");
    prompt_->setObjectName("lblMessage");
    prompt_->setWordWrap(true);
    textView_->setObjectName("textView");
    textView_->setAccessibleName(tr("Message"));
    textView_->setTabChangesFocus(true);
    // The filter lets the screen swap the placeholder out on focus-in and back in on focus-out.
    textView_->installEventFilter(this);
    note_->setObjectName("lblNote");
    note_->setWordWrap(true);
    note_->setProperty("role", "caption");
    sendButton_->setObjectName("btnSend");
    sendButton_->setProperty("kind", "primary");
    sendButton_->setAccessibleName(tr("Send"));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(Theme::margin, Theme::space(3), Theme::margin, Theme::space(4));
    body->setSpacing(Theme::space(1));
    body->addWidget(prompt_);
    body->addWidget(textView_, 1);
    body->addWidget(note_);
    body->addSpacing(Theme::space(2));
    body->addWidget(sendButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addLayout(body, 1);
    connect(navigationBar_, &NavigationBar::backClicked, this, &SendanErrorViewController::goBack);
    connect(sendButton_, &QPushButton::clicked, this, &SendanErrorViewController::btnSend);
    // Text put in without focus (pasted by assistive technology) replaces the placeholder too.
    connect(textView_, &QPlainTextEdit::textChanged, this, [this] {
        // The state is cleared only while it is still set, so ordinary typing does not restyle the
        // field on each keystroke.
        if (textView_->property("placeholder").toBool())
            setStyleState(textView_, "placeholder", false);
    });
    // showPlaceholder blocks signals, so setting the placeholder text here does not reach the
    // handler above and clear the state at once.
    showPlaceholder(true);
}

void SendanErrorViewController::viewWillAppear() {
    if (loaded_)
        return;
    loaded_ = true;
    // Restricted and Limited leave gallryPermision_ empty. NotDetermined asks, and the answer only
    // arrives later through the callback.
    switch (services_.permissions->photoLibrary()) {
    case PhotoAuthorization::Authorized:
        gallryPermision_ = QStringLiteral("YES");
        break;
    case PhotoAuthorization::Denied:
        gallryPermision_ = QStringLiteral("NO");
        break;
    case PhotoAuthorization::NotDetermined: {
        // The QPointer makes the callback write nothing if the screen was destroyed before the
        // answer came.
        QPointer<SendanErrorViewController> self = this;
        services_.permissions->requestPhotoAuthorization([self](PhotoAuthorization state) {
            if (self)
                self->gallryPermision_ =
                    state == PhotoAuthorization::Authorized ? QStringLiteral("YES") : QStringLiteral("NO");
        });
        break;
    }
    case PhotoAuthorization::Restricted:
    case PhotoAuthorization::Limited:
        break;
    }
    // This check runs only on the first appearance; btnSend checks again before sending.
    if (!canSendMail())
        presenter().showMessage({kNoMail});
}

bool SendanErrorViewController::canSendMail() const {
    // An address with an empty body is built only to ask the opener whether any program takes
    // mailto. A null address counts as no mail.
    auto url = FeedbackMail::mailtoUrl(services_.config->supportAddress, FeedbackMail::subject, {});
    return url && services_.urls->canOpen(*url);
}

bool SendanErrorViewController::showsPlaceholder() const {
    return textView_->property("placeholder").toBool();
}

void SendanErrorViewController::showPlaceholder(bool show) {
    // The blocker keeps the textChanged handler from clearing the state that the next line sets.
    const QSignalBlocker block(textView_);
    textView_->setPlainText(show ? QString::fromLatin1(FeedbackMail::placeholder) : QString());
    setStyleState(textView_, "placeholder", show);
}

QString SendanErrorViewController::message() const {
    // Placeholder text never counts as the user's message, so an untouched field reads as empty.
    return showsPlaceholder() ? QString() : textView_->toPlainText();
}

bool SendanErrorViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textView_) {
        // Focus-in clears the placeholder, and focus-out restores it only when the field is truly
        // empty. Text of spaces alone stays as it is.
        if (event->type() == QEvent::FocusIn && showsPlaceholder())
            showPlaceholder(false);
        else if (event->type() == QEvent::FocusOut && textView_->toPlainText().isEmpty())
            showPlaceholder(true);
    }
    // The event is always passed on and never consumed here.
    return Screen::eventFilter(watched, event);
}

void SendanErrorViewController::mousePressEvent(QMouseEvent* event) {
    // A click on the screen background takes focus off the field, which runs the focus-out
    // handling above.
    hidekeyboard();
    Screen::mousePressEvent(event);
}

void SendanErrorViewController::hidekeyboard() {
    // Focus moves to the screen itself, which ends editing in the field.
    if (textView_->hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void SendanErrorViewController::btnSend() {
    const Permissions& permissions = *services_.permissions;
    // When the camera is not authorized, access is requested and the answer is ignored, so this
    // send reports "NO" whatever the user chooses.
    const bool camera = permissions.camera() == CaptureAuthorization::Authorized;
    if (!camera)
        permissions.requestCameraAccess([](CaptureAuthorization) {});
    // mailStr_ is built before validation, so it is kept even when the send is then refused.
    mailStr_ = FeedbackMail::permissionBlock(camera ? "YES" : "NO", gallryPermision_.toStdString());

    const QString trimmed = FeedbackMail::trimBlanks(message());
    // The trimmed text is written back so the user sees what is sent. It is skipped while the
    // placeholder shows, because trimmed is empty there and would wipe the placeholder.
    if (!showsPlaceholder() && trimmed != textView_->toPlainText()) {
        const QSignalBlocker block(textView_);
        textView_->setPlainText(trimmed);
    }
    hidekeyboard();

    const bool connected = services_.isConnected && services_.isConnected();
    // Offline and TooShort have their own messages; any other refusal shows the no-mail text.
    if (const auto refusal = FeedbackMail::refusal(trimmed, connected, canSendMail())) {
        presenter().showMessage({*refusal == FeedbackRefusal::Offline    ? kOffline
                                 : *refusal == FeedbackRefusal::TooShort ? kTooShort
                                                                         : kNoMail});
        return;
    }
    // The settings summary is also printed to the console.
    const std::string summary = FeedbackMail::settingsSummary(*services_.store, DateStampFormatter());
    Console::print(summary);
    const std::string body = FeedbackMail::body(
        trimmed.toStdString(), FeedbackMail::currentDevice(services_.config->version), mailStr_, summary);
    auto url = FeedbackMail::mailtoUrl(services_.config->supportAddress, FeedbackMail::subject, body);
    // The address can still fail to build once the body is added, and that case is reported as no
    // mail.
    if (!url) {
        presenter().showMessage({kNoMail});
        return;
    }
    // The desktop named a mail program but could not start it: the mail is not on its way either.
    if (!services_.urls->open(*url))
        presenter().showMessage({kNoMail});
}

void SendanErrorViewController::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    const ScreenMetrics screen = ScreenMetrics::current();
    const double label = ScreenScaling::scaledFont({}, 14).pointSizeF();
    // The message field takes 0.75 on tablets where labels take 0.7.
    const double text = 12 * screen.width / 320 * (screen.isTablet ? 0.75 : 1.0);
    prompt_->setFont(Theme::sized(Theme::font(Theme::Text::Headline), label));
    // The note uses 85% of the label size: 14 → 11.9 when the scaled size is 14.
    note_->setFont(Theme::sized(Theme::font(Theme::Text::Footnote), label * 0.85));
    textView_->setFont(Theme::sized(Theme::font(Theme::Text::Body), text));
}

} // namespace qm
