/*
 * Holds one process-wide manager, created on first use.
 */
#include "platform/desktop_keyboard_manager.h"

namespace qm {

DesktopKeyboardManager& DesktopKeyboardManager::shared() {
    static DesktopKeyboardManager manager;
    return manager;
}

} // namespace qm
