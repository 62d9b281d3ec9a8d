#pragma once

#include "platform/error.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Status of a network path.
enum class NetworkStatus {
    RequiresConnection, ///< nothing reported yet
    Satisfied,          ///< a usable path exists
    Unsatisfied,        ///< no usable path
};

/// One reading of the machine's network path.
struct NetworkPath {
    NetworkStatus status = NetworkStatus::Unsatisfied;
    /// The path is metered: its preferred interface is a cellular (WWAN) modem.
    bool isExpensive = false;
    /// Names of the usable interfaces that carry a default route, sorted.
    std::vector<std::string> interfaces;

    bool operator==(const NetworkPath&) const = default;
};

/// Whether the device currently has a usable network path; screens read `isconnected()` before they start
/// something that needs the network. Nothing waits for it and nothing is notified of changes.
///
/// Linux form: rtnetlink (NETLINK_ROUTE, link and IPv4/IPv6 route groups) on the monitor's own thread
/// "NetworkMonitor". At start and after each burst of link or route events it reads every link and route
/// and computes the path:
/// - satisfied while a unicast default route (destination length 0) of the main table leaves through a
///   usable interface: IFF_UP and IFF_RUNNING set (the kernel sets IFF_RUNNING for the operational states
///   "up" and "unknown", so physical links, veth pairs with a live peer and tunnels all count), loopback
///   excluded. A multipath route counts through any of its next hops; a route through a nexthop object
///   (whose interface the route does not name) counts when any usable interface exists.
/// - expensive when the default route with the lowest metric leaves through a WWAN modem (sysfs uevent
///   DEVTYPE=wwan). Metering that desktop network managers keep only behind D-Bus is not read.
///
/// An update is reported at start and whenever the computed path (status, expensive flag or interfaces)
/// changes: set `status`, set `isReachableOnCellular`, print "We're connected!" or "No connection.", set
/// `isconnected`, print the expensive flag ("true"/"false"). Nothing is printed before the first update.
/// Fields are atomic: written on the monitor's thread, read anywhere.
class NetworkMonitor {
public:
    /// The program's monitor, made on first use (thread-safe).
    static NetworkMonitor& shared();

    NetworkMonitor();
    /// Stops the monitor and joins its thread.
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    /// Starts watching the network namespace of the calling thread; updates arrive on the monitor's
    /// thread. Does nothing when already started. Errors: Io when the netlink sockets cannot be opened
    /// (also printed on the console; the flags then keep their initial values).
    Result<void> startMonitoring();
    /// Stops watching; no update is reported after it returns. The flags keep their last values.
    void stop();

    NetworkStatus status() const { return status_.load(); }
    bool isReachableOnCellular() const { return isReachableOnCellular_.load(); }
    bool isconnected() const { return isconnected_.load(); }

    /// Reads the path of the calling thread's network namespace now, without a monitor.
    /// Errors: Io when netlink cannot be opened or answers with an error.
    static Result<NetworkPath> currentPath();
    /// Whether the text of a sysfs network `uevent` file describes a cellular modem (DEVTYPE=wwan).
    static bool isCellularUevent(std::string_view uevent);

private:
    struct Worker;
    void report(const NetworkPath& path);

    std::atomic<NetworkStatus> status_{NetworkStatus::RequiresConnection};
    std::atomic<bool> isReachableOnCellular_{true};
    std::atomic<bool> isconnected_{false};
    std::mutex workerMutex_;
    std::unique_ptr<Worker> worker_;
};

} // namespace qm
