#pragma once

#include "platform/notification_center.h"

#include <string>
#include <utility>
#include <vector>

namespace qm::test {

/// Records the notifications it is asked to show (title, body); shows nothing.
class FakeDesktopNotifier : public DesktopNotifier {
public:
    std::vector<std::pair<std::string, std::string>> shown;

    Result<void> show(const std::string& title, const std::string& body) override {
        shown.emplace_back(title, body);
        return {};
    }
};

} // namespace qm::test
