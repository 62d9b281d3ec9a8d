#pragma once

#include <string>

namespace qm::cli {

/// Whether a Qt platform plugin list (QT_QPA_PLATFORM's form: "xcb", "wayland;xcb", "xcb:option") names a
/// window system this process can reach: for "xcb" the X server DISPLAY names accepts a connection, for
/// "wayland" the compositor's socket (WAYLAND_DISPLAY, else "wayland-0", in XDG_RUNTIME_DIR) does.
/// Platforms that need no server (offscreen, minimal, a framebuffer) count as reachable; so does a list
/// when any of its entries is.
bool windowSystemReachable(const std::string& platforms);

} // namespace qm::cli
