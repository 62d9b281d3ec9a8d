#pragma once

#include "platform/desktop_url_opener.h"
#include "platform/url_opener.h"

#include <functional>
#include <vector>

namespace qm::test {

/// Records what it is asked and what it opens; opens nothing for real. `answer` decides canOpen (the
/// desktop's rule unless the test replaces it).
class FakeUrlOpener : public UrlOpener {
public:
    std::function<bool(const QUrl&)> answer = [](const QUrl& url) { return DesktopUrlOpener().canOpen(url); };
    mutable std::vector<QUrl> asked;
    std::vector<QUrl> opened;

    bool canOpen(const QUrl& url) const override {
        asked.push_back(url);
        return answer(url);
    }
    void open(const QUrl& url) override { opened.push_back(url); }
};

} // namespace qm::test
