#pragma once

#include "platform/url_opener.h"

#include <QString>

#include <functional>
#include <optional>

namespace qm {

/// Opens addresses through the desktop (QDesktopServices: the user's browser or mail handler). Only web
/// pages (http and https with a host) and mail addresses (mailto with a recipient) are ever opened, so text
/// from outside can never start a local program or open a local file. A mail address can be opened only
/// when the desktop names a program for mailto addresses; the desktop is asked once per opener, since asking
/// takes a process and up to seconds on the thread that shows the screen.
class DesktopUrlOpener : public UrlOpener {
public:
    /// The desktop's program for mailto addresses (a desktop file name), empty when there is none.
    using MailHandlerQuery = std::function<QString()>;

    explicit DesktopUrlOpener(MailHandlerQuery mailHandler = askDesktopForMailHandler);

    /// Whether `url` is of a kind this program opens at all: http or https with a host, mailto with a
    /// recipient or a subject or body.
    static bool isAllowed(const QUrl& url);
    /// Asks the desktop which program handles mailto addresses (`xdg-mime query default
    /// x-scheme-handler/mailto`, at most 2 s); empty when it names none or cannot be asked.
    static QString askDesktopForMailHandler();

    /// isAllowed, and for a mail address a handler the desktop names (asked at the first mail address).
    bool canOpen(const QUrl& url) const override;
    /// Hands `url` to the desktop; a failure is printed on the console and returned as false.
    bool open(const QUrl& url) override;

private:
    MailHandlerQuery mailHandler_;
    mutable std::optional<bool> hasMailHandler_;
};

} // namespace qm
