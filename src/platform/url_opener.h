#pragma once

#include <QUrl>

#include <string>

namespace qm {

/// Opens addresses outside the program (the desktop's browser or mail handler).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    /// Whether `url` may and can be opened.
    virtual bool canOpen(const QUrl& url) const = 0;
    /// Opens `url`; only called after canOpen answered true. False when the desktop could not open it.
    virtual bool open(const QUrl& url) = 0;

    /// The desktop's opener (DesktopUrlOpener).
    static UrlOpener& desktop();
};

/// Forms a URL from `address` (strict parsing); when that fails does nothing, otherwise opens it when
/// `opener` can open it. Returns whether it was opened.
bool openURLIfPossible(const std::string& address, UrlOpener& opener = UrlOpener::desktop());

} // namespace qm
