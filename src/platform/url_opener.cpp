/*
 * Parses an address strictly and opens it only when the opener accepts it; the desktop opener is a
 * single function-local static, created on first use.
 */
#include "platform/url_opener.h"

#include "platform/desktop_url_opener.h"

namespace qm {

UrlOpener& UrlOpener::desktop() {
    static DesktopUrlOpener opener;
    return opener;
}

bool openURLIfPossible(const std::string& address, UrlOpener& opener) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || !opener.canOpen(url))
        return false;
    return opener.open(url);
}

} // namespace qm
