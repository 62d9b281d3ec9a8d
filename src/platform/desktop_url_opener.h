#pragma once

#include "platform/url_opener.h"

namespace qm {

/// Opens addresses through the desktop (QDesktopServices: the user's browser or mail handler). Only web
/// pages (http and https with a host) and mail addresses (mailto with a recipient) are ever opened, so text
/// from outside can never start a local program or open a local file.
class DesktopUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override;
    /// Hands `url` to the desktop; a failure is printed on the console.
    void open(const QUrl& url) override;
};

} // namespace qm
