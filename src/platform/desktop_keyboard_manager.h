#pragma once

#include "platform/platform_services.h"

#include <atomic>

namespace qm {

/// The keyboard avoidance switch. A desktop has no on-screen keyboard to avoid, so the switch is kept for
/// screens to read and nothing moves.
class DesktopKeyboardManager : public KeyboardManager {
public:
    /// The program's manager.
    static DesktopKeyboardManager& shared();

    void setEnabled(bool enabled) override { enabled_.store(enabled); }
    bool isEnabled() const { return enabled_.load(); }

private:
    std::atomic<bool> enabled_{false};
};

} // namespace qm
