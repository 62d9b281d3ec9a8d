#include "platform/desktop_url_opener.h"

#include "platform/console.h"

#include <QDesktopServices>

namespace qm {

bool DesktopUrlOpener::canOpen(const QUrl& url) const {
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

void DesktopUrlOpener::open(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        Console::print("Could not open " + url.toString().toStdString());
}

} // namespace qm
