/*
 * Decides which addresses may be handed to the desktop and opens them with QDesktopServices.
 * canOpen combines the scheme check of isAllowed with a mail-handler query whose result is cached
 * per opener. askDesktopForMailHandler is the default query: it runs xdg-mime with time limits and
 * returns its trimmed output.
 */
#include "platform/desktop_url_opener.h"

#include "platform/console.h"

#include <QDesktopServices>
#include <QProcess>

#include <utility>

namespace qm {

DesktopUrlOpener::DesktopUrlOpener(MailHandlerQuery mailHandler) : mailHandler_(std::move(mailHandler)) {}

bool DesktopUrlOpener::isAllowed(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A recipient, or a subject or body for a mail the user addresses in the mail program.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty() || url.hasQuery();
    return false;
}

QString DesktopUrlOpener::askDesktopForMailHandler() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForStarted(2000))
        return {};
    // On time-out the process is killed and given a short wait, so it is not left running after
    // this call.
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(500);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

bool DesktopUrlOpener::canOpen(const QUrl& url) const {
    if (!isAllowed(url))
        return false;
    if (url.scheme() == QLatin1String("mailto")) {
        // The cache is filled at the first mailto address; a query function that is not set counts
        // as no handler.
        if (!hasMailHandler_)
            hasMailHandler_ = mailHandler_ && !mailHandler_().isEmpty();
        return *hasMailHandler_;
    }
    return true;
}

bool DesktopUrlOpener::open(const QUrl& url) {
    if (QDesktopServices::openUrl(url))
        return true;
    Console::print("Could not open " + url.toString().toStdString());
    return false;
}

} // namespace qm
