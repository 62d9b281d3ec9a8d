/*
 * Watches the kernel's routing netlink for link and route changes and turns them into a
 * NetworkPath. startMonitoring opens an event socket subscribed to link and route groups, a
 * request socket and an eventfd, then starts Worker::run on its own thread. Each wake-up drains
 * the events, dumps links and IPv4/IPv6 routes through readSnapshot, reduces them with evaluate,
 * and passes a changed path to report, which stores the atomics. stop writes the eventfd and joins
 * the thread; currentPath does one read on a socket of its own.
 */
#include "platform/network_monitor.h"

#include "platform/console.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

namespace qm {

namespace {

// Owns one file descriptor and closes it when destroyed; a moved-from object holds -1 and closes
// nothing.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string systemMessage(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Bytes per recv, used both for dump answers and for draining event datagrams.
constexpr std::size_t receiveBufferSize = 64 * 1024;

/// A NETLINK_ROUTE socket bound to `groups` (0: requests only). Replies that never come time out after two
/// seconds, so a misbehaving kernel cannot hang the monitor's thread.
Result<UniqueFd> openRouteSocket(unsigned groups) {
    // SOCK_CLOEXEC keeps the descriptor out of processes started by exec.
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd)
        return fail(ErrorCode::Io, "cannot open a netlink route socket: " + systemMessage(errno));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(ErrorCode::Io, "cannot bind the netlink route socket: " + systemMessage(errno));
    const timeval timeout{2, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// One interface from a RTM_NEWLINK message: its name and its IFF_ flags.
struct Link {
    std::string name;
    unsigned flags = 0;

    // Usable means up and running and not loopback; flags IFF_UP|IFF_RUNNING|IFF_LOOPBACK give
    // false.
    bool usable() const { return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK); }
};

// A default route: interfaces from RTA_OIF or multipath hops, a flag for RTA_NH_ID, and
// RTA_PRIORITY as metric, 0 when the route carries none.
struct DefaultRoute {
    std::vector<int> interfaces;
    bool viaNexthopObject = false;
    std::uint32_t metric = 0;
};

struct Snapshot {
    std::map<int, Link> links;
    std::vector<DefaultRoute> defaultRoutes;
};

/// Sends one dump request of `type` and hands every answering message to `onMessage`. Returns false when
/// the kernel marks the dump inconsistent (the tables changed while it was read), so the caller reads again.
template <typename Body>
Result<bool> dump(int fd, std::uint16_t type, const Body& body, std::uint32_t sequence,
                  const std::function<void(const nlmsghdr&)>& onMessage) {
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    // NLMSG_LENGTH covers the aligned header plus the body, so exactly one request message is
    // sent.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Body));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // Answers carry this sequence back, which lets the loop below ignore everything else.
    request.header.nlmsg_seq = sequence;
    request.body = body;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return fail(ErrorCode::Io, "netlink request failed: " + systemMessage(errno));

    std::vector<char> buffer(receiveBufferSize);
    bool consistent = true;
    // A dump may span many datagrams, each holding several messages; the loop reads until
    // NLMSG_DONE. A recv that times out fails with Io.
    for (;;) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return fail(ErrorCode::Io, "netlink answer not received: " + systemMessage(errno));
        }
        int remaining = static_cast<int>(received);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            // Skips messages of other sequences, such as late answers to an earlier dump.
            if (header->nlmsg_seq != sequence)
                continue;
            // The dump is still read to its end, so the next request starts on an empty socket.
            if (header->nlmsg_flags & NLM_F_DUMP_INTR)
                consistent = false;
            if (header->nlmsg_type == NLMSG_DONE)
                return consistent;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                // nlmsgerr holds a negative errno, hence the negation.
                return fail(ErrorCode::Io, "netlink dump refused: " + systemMessage(-error->error));
            }
            onMessage(*header);
        }
    }
}

void readLink(const nlmsghdr& header, Snapshot& snapshot) {
    if (header.nlmsg_type != RTM_NEWLINK)
        return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
    Link link;
    link.flags = info->ifi_flags;
    int length = static_cast<int>(IFLA_PAYLOAD(&header));
    for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_IFNAME)
            link.name = static_cast<const char*>(RTA_DATA(attribute));
    }
    snapshot.links[info->ifi_index] = std::move(link);
}

void readRoute(const nlmsghdr& header, Snapshot& snapshot) {
    if (header.nlmsg_type != RTM_NEWROUTE)
        return;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&header));
    // Unreachable, blackhole and prohibit default routes carry no traffic.
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return;
    // rtm_table holds only 8 bits; RTA_TABLE, when present, gives the full table number and
    // overrides it.
    std::uint32_t table = route->rtm_table;
    DefaultRoute entry;
    int length = static_cast<int>(RTM_PAYLOAD(&header));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        case RTA_TABLE:
            table = *static_cast<const std::uint32_t*>(RTA_DATA(attribute));
            break;
        case RTA_OIF:
            entry.interfaces.push_back(*static_cast<const int*>(RTA_DATA(attribute)));
            break;
        case RTA_PRIORITY:
            entry.metric = *static_cast<const std::uint32_t*>(RTA_DATA(attribute));
            break;
        case RTA_NH_ID:
            entry.viaNexthopObject = true;
            break;
        case RTA_MULTIPATH: {
            // Each rtnexthop is walked by its aligned length and every hop's interface is added,
            // so the route counts through any of them.
            int hopsLength = static_cast<int>(RTA_PAYLOAD(attribute));
            for (auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute)); RTNH_OK(hop, hopsLength);
                 hopsLength -= static_cast<int>(RTNH_ALIGN(hop->rtnh_len)), hop = RTNH_NEXT(hop))
                entry.interfaces.push_back(hop->rtnh_ifindex);
            break;
        }
        default:
            break;
        }
    }
    // Only the main table counts; default routes in other tables are dropped.
    if (table == RT_TABLE_MAIN)
        snapshot.defaultRoutes.push_back(std::move(entry));
}

// Reads links, then IPv4 routes, then IPv6 routes, each dump with a fresh sequence number. When
// any dump was interrupted the whole snapshot is discarded and read again, up to five times; a
// failing dump ends it at once. `sequence` is the caller's counter, so the worker's numbers keep
// rising across updates.
Result<Snapshot> readSnapshot(int fd, std::uint32_t& sequence) {
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Snapshot snapshot;
        bool consistent = true;
        ifinfomsg linkRequest{};
        linkRequest.ifi_family = AF_UNSPEC;
        auto links = dump(fd, RTM_GETLINK, linkRequest, ++sequence,
                          [&](const nlmsghdr& header) { readLink(header, snapshot); });
        if (!links)
            return std::unexpected(links.error());
        consistent = consistent && *links;
        for (unsigned char family : {AF_INET, AF_INET6}) {
            rtmsg routeRequest{};
            routeRequest.rtm_family = family;
            auto routes = dump(fd, RTM_GETROUTE, routeRequest, ++sequence,
                               [&](const nlmsghdr& header) { readRoute(header, snapshot); });
            if (!routes)
                return std::unexpected(routes.error());
            consistent = consistent && *routes;
        }
        if (consistent)
            return snapshot;
    }
    return fail(ErrorCode::Io, "the network tables kept changing while they were read");
}

// An empty name or one containing '/' is refused so the path stays one entry below /sys/class/net;
// an unreadable file means not cellular.
bool isCellularInterface(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    std::ifstream uevent("/sys/class/net/" + name + "/uevent");
    if (!uevent)
        return false;
    std::stringstream text;
    text << uevent.rdbuf();
    return NetworkMonitor::isCellularUevent(text.str());
}

// Collects the names of usable interfaces that carry a default route and picks the preferred one
// by lowest metric.
NetworkPath evaluate(const Snapshot& snapshot) {
    auto usable = [&](int index) {
        const auto link = snapshot.links.find(index);
        return link != snapshot.links.end() && link->second.usable();
    };
    NetworkPath path;
    std::string preferred;
    std::uint32_t preferredMetric = std::numeric_limits<std::uint32_t>::max();
    auto take = [&](int index, std::uint32_t metric) {
        // at() finds every index passed here, since each was found in links either by usable or by
        // iterating links.
        const std::string& name = snapshot.links.at(index).name;
        path.interfaces.push_back(name);
        // The first interface taken, or a strictly lower metric, wins; on a tie the earlier one
        // stays. Routes with metric 600 via wlan0 and 100 via wwan0 make wwan0 preferred.
        if (preferred.empty() || metric < preferredMetric) {
            preferred = name;
            preferredMetric = metric;
        }
    };
    for (const DefaultRoute& route : snapshot.defaultRoutes) {
        for (int index : route.interfaces) {
            if (usable(index))
                take(index, route.metric);
        }
        // A nexthop-object route names no interface, so every usable link counts for it.
        if (route.viaNexthopObject && route.interfaces.empty()) {
            for (const auto& [index, link] : snapshot.links) {
                if (link.usable())
                    take(index, route.metric);
            }
        }
    }
    // Sorting and deduplicating makes the list independent of dump order, so an unchanged network
    // compares equal to the last path.
    std::sort(path.interfaces.begin(), path.interfaces.end());
    path.interfaces.erase(std::unique(path.interfaces.begin(), path.interfaces.end()), path.interfaces.end());
    path.status = path.interfaces.empty() ? NetworkStatus::Unsatisfied : NetworkStatus::Satisfied;
    path.isExpensive = !preferred.empty() && isCellularInterface(preferred);
    return path;
}

} // namespace

// State of the monitor's thread: the subscribed event socket, the request socket for dumps, the
// eventfd that stop writes to, and the dump sequence counter.
struct NetworkMonitor::Worker {
    UniqueFd events;
    UniqueFd requests;
    UniqueFd wake;
    std::uint32_t sequence = 0;
    std::thread thread;

    void run(NetworkMonitor& monitor) {
        pthread_setname_np(pthread_self(), "NetworkMonitor");
        // Empty until the first successful update, so that one is always reported.
        std::optional<NetworkPath> last;
        auto update = [&] {
            auto snapshot = readSnapshot(requests.get(), sequence);
            // A failed read is printed and leaves the last path and the flags as they were.
            if (!snapshot) {
                Console::print("Network monitor: " + snapshot.error().describe());
                return;
            }
            NetworkPath path = evaluate(*snapshot);
            if (last && *last == path)
                return;
            last = path;
            monitor.report(path);
        };
        update();
        std::vector<char> buffer(receiveBufferSize);
        for (;;) {
            // Waits with no timeout on both the event socket and the wake-up eventfd.
            pollfd watched[2] = {{events.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                Console::print("Network monitor stopped: " + systemMessage(errno));
                return;
            }
            // The wake-up is checked first, so a stop ends the thread even when events are
            // pending.
            if (watched[1].revents)
                return;
            // Take the whole burst of events before reading the tables once. ENOBUFS means events were lost;
            // the tables are read afresh anyway, so nothing else is needed.
            while (::recv(events.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0 || errno == EINTR ||
                   errno == ENOBUFS) {
            }
            update();
        }
    }
};

NetworkMonitor& NetworkMonitor::shared() {
    static NetworkMonitor monitor;
    return monitor;
}

NetworkMonitor::NetworkMonitor() = default;

NetworkMonitor::~NetworkMonitor() {
    stop();
}

Result<void> NetworkMonitor::startMonitoring() {
    std::lock_guard lock(workerMutex_);
    if (worker_)
        return {};
    auto notStarted = [](const Error& error) {
        Console::print("Network monitor not started: " + error.describe());
        return std::unexpected(error);
    };
    // On any failure below, the half-built worker is destroyed and UniqueFd closes the sockets
    // already opened.
    auto worker = std::make_unique<Worker>();
    auto events = openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    if (!events)
        return notStarted(events.error());
    // A separate socket keeps dump answers from mixing with event datagrams.
    auto requests = openRouteSocket(0);
    if (!requests)
        return notStarted(requests.error());
    worker->events = std::move(*events);
    worker->requests = std::move(*requests);
    worker->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!worker->wake)
        return notStarted(Error{ErrorCode::Io, "cannot make the wake-up event: " + systemMessage(errno), {}});
    // The thread gets the raw Worker pointer; the object stays in place while the unique_ptr moves
    // into worker_.
    Worker* running = worker.get();
    worker->thread = std::thread([this, running] { running->run(*this); });
    worker_ = std::move(worker);
    return {};
}

void NetworkMonitor::stop() {
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard lock(workerMutex_);
        // Taking the worker out under the lock lets the join run unlocked and makes a second stop
        // return at once.
        worker = std::move(worker_);
    }
    if (!worker)
        return;
    const std::uint64_t one = 1;
    // Adding 1 to the eventfd counter makes it readable, which wakes the poll in run.
    [[maybe_unused]] const ssize_t written = ::write(worker->wake.get(), &one, sizeof one);
    // Once join returns, run has ended, so no report follows.
    worker->thread.join();
}

void NetworkMonitor::report(const NetworkPath& path) {
    // Each field is stored separately, so a reader between the stores can see the new status
    // beside the old isconnected value.
    status_.store(path.status);
    isReachableOnCellular_.store(path.isExpensive);
    const bool connected = path.status == NetworkStatus::Satisfied;
    Console::print(connected ? "We're connected!" : "No connection.");
    isconnected_.store(connected);
    Console::print(path.isExpensive ? "true" : "false");
}

Result<NetworkPath> NetworkMonitor::currentPath() {
    // Uses a socket and sequence of its own, closed when the function returns, so it does not
    // touch a running worker.
    auto fd = openRouteSocket(0);
    if (!fd)
        return std::unexpected(fd.error());
    std::uint32_t sequence = 0;
    auto snapshot = readSnapshot(fd->get(), sequence);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    return evaluate(*snapshot);
}

bool NetworkMonitor::isCellularUevent(std::string_view uevent) {
    // Checks the text line by line, dropping a trailing carriage return;
    // "INTERFACE=wwan0\nDEVTYPE=wwan\n" matches on its second line.
    while (!uevent.empty()) {
        const std::size_t end = uevent.find('\n');
        std::string_view line = uevent.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line == "DEVTYPE=wwan")
            return true;
        // A last line without a newline ends the loop after its check.
        if (end == std::string_view::npos)
            break;
        uevent.remove_prefix(end + 1);
    }
    return false;
}

} // namespace qm
