#pragma once

#include "platform/desktop_url_opener.h"
#include "platform/url_opener.h"

#include <functional>
#include <vector>

namespace qm::test {

/// Records what it is asked and what it opens; opens nothing for real. `answer` decides canOpen (the
/// desktop's rule, with a mail program present, unless the test replaces it); `opens` whether opening
/// succeeds.
class FakeUrlOpener : public UrlOpener {
public:
    std::function<bool(const QUrl&)> answer = [](const QUrl& url) {
        return DesktopUrlOpener::isAllowed(url);
    };
    bool opens = true;
    mutable std::vector<QUrl> asked;
    std::vector<QUrl> opened;

    bool canOpen(const QUrl& url) const override {
        asked.push_back(url);
        return answer(url);
    }
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return opens;
    }
};

} // namespace qm::test
