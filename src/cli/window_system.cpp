/*
 * Probes whether the window system named by a Qt platform list can be reached, by opening a socket
 * to it and closing it straight away. windowSystemReachable splits the list on ';' and hands each
 * entry to reachable, which drops any ":options" and sends "xcb" to the X check and "wayland…" to
 * the Wayland check. Those checks derive an address from environment variables and try it through
 * connectsToUnixSocket or connectsToTcp. No connection is kept and nothing is sent.
 */
#include "cli/window_system.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm::cli {

namespace {

// Connects to the Unix socket at `path` (a leading '@' names an abstract socket).
bool connectsToUnixSocket(const std::string& path) {
    // The zeroed address leaves a NUL after any filesystem path, and the size check rejects a path
    // that would leave no room for it.
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // For "/tmp/.X11-unix/X0" (17 bytes) the length is the offset plus 17, plus 1 for the NUL. An
    // abstract name instead swaps its '@' for a NUL and counts no terminator.
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    else
        ++length;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The descriptor is closed whether or not the connect worked; only the outcome is kept.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

// Connects over TCP to `host`:`port`, giving up after a second.
bool connectsToTcp(const std::string& host, int port) {
    // The family is left unspecified, so getaddrinfo may return both IPv4 and IPv6 addresses, and
    // each is tried in turn.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool connected = false;
    for (const addrinfo* each = found; each && !connected; each = each->ai_next) {
        // A non-blocking socket makes connect return EINPROGRESS instead of waiting, so poll can
        // bound the wait per address.
        const int fd = ::socket(each->ai_family, each->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        if (::connect(fd, each->ai_addr, each->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            // Writability alone does not mean success; SO_ERROR holds the connect's actual result.
            connected = ::poll(&wait, 1, 1000) == 1 &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

// DISPLAY is [host]:number[.screen]; an empty host or "unix" is this machine's socket.
bool xServerReachable() {
    const char* variable = std::getenv("DISPLAY");
    if (!variable || !*variable)
        return false;
    const std::string display = variable;
    // The last colon splits host from number, so "localhost:10.0" gives host "localhost" and
    // number "10", and the TCP port is 6010.
    const auto colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    // With no '.', find returns npos and the huge count makes substr take the rest of the string.
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (host.empty() || host == "unix")
        return connectsToUnixSocket("@/tmp/.X11-unix/X" + number) ||
               connectsToUnixSocket("/tmp/.X11-unix/X" + number);
    return connectsToTcp(host, 6000 + std::atoi(number.c_str()));
}

bool waylandReachable() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string socket = name && *name ? name : "wayland-0";
    // A name starting with '/' is used as a full path; any other name is placed inside
    // XDG_RUNTIME_DIR.
    if (socket[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        socket = std::string(runtime) + "/" + socket;
    }
    return connectsToUnixSocket(socket);
}

bool reachable(std::string_view platform) {
    // "xcb:option" becomes "xcb"; without a ':' the entry stays whole.
    platform = platform.substr(0, platform.find(':'));
    if (platform == "xcb")
        return xServerReachable();
    if (platform.starts_with("wayland"))
        return waylandReachable();
    // Any platform other than xcb and wayland counts as reachable without a check.
    return true;
}

} // namespace

bool windowSystemReachable(const std::string& platforms) {
    std::string_view rest = platforms;
    while (true) {
        // For "wayland;xcb", "wayland" is checked first and then the rest, "xcb". An empty list is
        // one empty entry, which counts as reachable.
        const auto end = rest.find(';');
        if (reachable(rest.substr(0, end)))
            return true;
        if (end == std::string_view::npos)
            return false;
        rest.remove_prefix(end + 1);
    }
}

} // namespace qm::cli
