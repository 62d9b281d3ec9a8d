/*
 * Tests NetworkMonitor against real links and routes built inside throwaway network namespaces.
 * ScopedNetworkNamespace moves the test thread into an empty namespace. ip() runs the `ip` command
 * there to make veth pairs, addresses and routes. vethWorks probes that veth links can be made,
 * and the test is skipped when they cannot. pathCases pairs each setup with the interfaces
 * currentPath must report. The change test starts monitoring, applies the steps in order, waits
 * for two new console lines after each one, then compares all lines and the status.
 */
#include "platform/network_monitor.h"

#include "support/console_capture.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// Passed to posix_spawnp so that `ip` inherits the test's environment, PATH included.
extern char** environ;

namespace qm {
namespace {

using Command = std::vector<std::string>;
using Lines = std::vector<std::string>;

/// Moves the calling thread into a new, empty network namespace and back out when destroyed. Threads and
/// processes started meanwhile from this thread (the monitor's thread, `ip`) live in the new namespace.
class ScopedNetworkNamespace {
public:
    ScopedNetworkNamespace() {
        // This descriptor is the way back to the original namespace and stays open until the
        // destructor. O_CLOEXEC keeps it out of the spawned `ip` processes.
        original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0) {
            reason_ = "cannot open the current network namespace: " + message(errno);
            return;
        }
        // On failure entered_ stays false and reason_ explains why, so callers skip instead of
        // failing.
        if (::unshare(CLONE_NEWNET) != 0) {
            reason_ = "cannot make a network namespace (unshare CLONE_NEWNET needs CAP_SYS_ADMIN): " +
                      message(errno);
            return;
        }
        entered_ = true;
    }
    // Returns the thread to the saved namespace, but only if it left, then closes the descriptor.
    ~ScopedNetworkNamespace() {
        if (entered_)
            ::setns(original_, CLONE_NEWNET);
        if (original_ >= 0)
            ::close(original_);
    }
    bool entered() const { return entered_; }
    const std::string& reason() const { return reason_; }

private:
    // Turns an errno value into readable text for the skip reasons.
    static std::string message(int error) {
        return std::error_code(error, std::generic_category()).message();
    }
    int original_ = -1;
    bool entered_ = false;
    std::string reason_;
};

/// Runs `ip` with `arguments` in the calling thread's namespace; the exit status, or -1 when it cannot run.
int ip(const Command& arguments) {
    // posix_spawnp takes non-const char pointers. The program name and a copy of the arguments
    // supply writable buffers that live until the child has been waited for.
    std::vector<char*> argv;
    std::string program = "ip";
    argv.push_back(program.data());
    Command copy = arguments;
    for (std::string& argument : copy)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // `ip` is looked up on PATH. A failed spawn, such as a missing `ip`, returns -1.
    if (::posix_spawnp(&child, "ip", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Retries waitpid when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal also gives -1, so only a clean exit 0 counts as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Enters a fresh namespace and checks that veth links can be made in it; sets `skip` to the reason when not.
bool vethWorks(std::string& skip) {
    // The probe names differ from the case names qmv and qmw, so the probe cannot collide with a
    // case setup.
    if (ip({"link", "add", "qmprobe0", "type", "veth", "peer", "name", "qmprobe1"}) != 0) {
        skip = "veth links cannot be made here (`ip link add … type veth` failed or `ip` is missing)";
        return false;
    }
    ip({"link", "del", "qmprobe0"});
    return true;
}

/// Commands for a veth pair `<name>0`/`<name>1` with `address` on the `0` end, which is up; the peer is up
/// when `peerUp` (without it the `0` end has no carrier).
std::vector<Command> vethPair(const std::string& name, const std::string& address, bool peerUp) {
    std::vector<Command> commands = {
        {"link", "add", name + "0", "type", "veth", "peer", "name", name + "1"},
        {"addr", "add", address, "dev", name + "0"},
        {"link", "set", name + "0", "up"},
    };
    // Without this step the peer stays down and the `0` end has no carrier, which is how the cases
    // model a dead link.
    if (peerUp)
        commands.push_back({"link", "set", name + "1", "up"});
    return commands;
}

// Concatenates command lists so that table rows can join veth setups with route commands.
std::vector<Command> operator+(std::vector<Command> a, const std::vector<Command>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Checks the condition first, then every 5 ms, for up to 5 s. Returns false only after the
// deadline passes.
bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct PathCase {
    const char* name;
    std::vector<Command> setup;
    std::vector<std::string> expectedInterfaces; // empty: not satisfied
};

// Only default routes in the main table count, and only through a link with carrier other than
// loopback. For example, the multipath row has hops through qmv0 (peer up) and qmw0 (peer down),
// so it reports only qmv0. The metric-100 and metric-200 routes report both links, qmv0 first. An
// IPv6 default route counts just like an IPv4 one.
std::vector<PathCase> pathCases() {
    return {
        {"no route at all", {}, {}},
        {"default route on an up link",
         vethPair("qmv", "10.9.0.2/24", true) +
             std::vector<Command>{{"route", "add", "default", "via", "10.9.0.1", "dev", "qmv0"}},
         {"qmv0"}},
        {"default route on a link without carrier",
         vethPair("qmv", "10.9.0.2/24", false) +
             std::vector<Command>{{"route", "add", "default", "via", "10.9.0.1", "dev", "qmv0"}},
         {}},
        {"link up but no default route", vethPair("qmv", "10.9.0.2/24", true), {}},
        {"only an unreachable default route",
         vethPair("qmv", "10.9.0.2/24", true) +
             std::vector<Command>{{"route", "add", "unreachable", "default"}},
         {}},
        {"default route outside the main table",
         vethPair("qmv", "10.9.0.2/24", true) +
             std::vector<Command>{
                 {"route", "add", "default", "via", "10.9.0.1", "dev", "qmv0", "table", "100"}},
         {}},
        {"IPv6 default route",
         vethPair("qmv", "10.9.0.2/24", true) +
             std::vector<Command>{{"-6", "route", "add", "default", "dev", "qmv0"}},
         {"qmv0"}},
        {"default route through loopback",
         std::vector<Command>{{"link", "set", "lo", "up"}, {"route", "add", "default", "dev", "lo"}},
         {}},
        {"multipath route counts only its usable hops",
         vethPair("qmv", "10.9.0.2/24", true) + vethPair("qmw", "10.8.0.2/24", false) +
             std::vector<Command>{{"route", "add", "default", "nexthop", "via", "10.9.0.1", "dev", "qmv0",
                                   "nexthop", "via", "10.8.0.1", "dev", "qmw0"}},
         {"qmv0"}},
        {"two default routes on two up links",
         vethPair("qmv", "10.9.0.2/24", true) + vethPair("qmw", "10.8.0.2/24", true) +
             std::vector<Command>{
                 {"route", "add", "default", "via", "10.9.0.1", "dev", "qmv0", "metric", "100"},
                 {"route", "add", "default", "via", "10.8.0.1", "dev", "qmw0", "metric", "200"}},
         {"qmv0", "qmw0"}},
    };
}

TEST(NetworkMonitorPath, SatisfiedOnlyWhileADefaultRouteLeavesThroughAUsableLink) {
    for (const PathCase& row : pathCases()) {
        SCOPED_TRACE(row.name);
        // Each row enters a new empty namespace, so the same link names can be used again. A skip
        // here ends the whole test, including the rows still to come.
        ScopedNetworkNamespace space;
        if (!space.entered())
            GTEST_SKIP() << space.reason();
        std::string skip;
        if (!vethWorks(skip))
            GTEST_SKIP() << skip;
        for (const Command& command : row.setup)
            ASSERT_EQ(ip(command), 0) << "ip " << testing::PrintToString(command);

        auto path = NetworkMonitor::currentPath();
        ASSERT_TRUE(path) << path.error().describe();
        EXPECT_EQ(path->status,
                  row.expectedInterfaces.empty() ? NetworkStatus::Unsatisfied : NetworkStatus::Satisfied);
        EXPECT_EQ(path->interfaces, row.expectedInterfaces);
        // No setup here is expected to be reported as expensive.
        EXPECT_FALSE(path->isExpensive);
    }
}

TEST(NetworkMonitor, ReportsEachChangeOfTheNetworkPath) {
    ScopedNetworkNamespace space;
    if (!space.entered())
        GTEST_SKIP() << space.reason();
    std::string skip;
    if (!vethWorks(skip))
        GTEST_SKIP() << skip;
    // Capture starts before the monitor exists, so nothing it prints is missed.
    test::ConsoleCapture console;
    NetworkMonitor monitor;
    // Before startMonitoring the monitor has its initial values and prints nothing.
    EXPECT_EQ(monitor.status(), NetworkStatus::RequiresConnection);
    EXPECT_TRUE(monitor.isReachableOnCellular());
    EXPECT_FALSE(monitor.isconnected());
    EXPECT_TRUE(console.lines().empty());

    ASSERT_TRUE(monitor.startMonitoring());
    // Each report is two lines: a status sentence followed by "false".
    Lines expected = {"No connection.", "false"};
    ASSERT_TRUE(waitFor([&] { return console.lines().size() >= expected.size(); }));
    EXPECT_EQ(console.lines(), expected);
    EXPECT_EQ(monitor.status(), NetworkStatus::Unsatisfied);
    EXPECT_FALSE(monitor.isReachableOnCellular());
    EXPECT_FALSE(monitor.isconnected());

    struct Step {
        const char* name;
        std::vector<Command> commands;
        bool connected;
    };
    // Steps build on one another. The route is deleted and re-added on the same link. Downing the
    // peer qmv1 removes carrier while the route stays, and that alone must read as disconnected.
    const std::vector<Step> steps = {
        {"route added",
         vethPair("qmv", "10.9.0.2/24", true) +
             std::vector<Command>{{"route", "add", "default", "via", "10.9.0.1", "dev", "qmv0"}},
         true},
        {"route removed", {{"route", "del", "default"}}, false},
        {"route back", {{"route", "add", "default", "via", "10.9.0.1", "dev", "qmv0"}}, true},
        {"carrier lost with the route kept", {{"link", "set", "qmv1", "down"}}, false},
        {"carrier back", {{"link", "set", "qmv1", "up"}}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const Command& command : step.commands)
            ASSERT_EQ(ip(command), 0) << "ip " << testing::PrintToString(command);
        expected.push_back(step.connected ? "We're connected!" : "No connection.");
        expected.push_back("false");
        // Waiting for the expected count and then comparing for equality also catches extra
        // reports that arrived by then.
        ASSERT_TRUE(waitFor([&] { return console.lines().size() >= expected.size(); }))
            << testing::PrintToString(console.lines());
        EXPECT_EQ(console.lines(), expected);
        EXPECT_EQ(monitor.isconnected(), step.connected);
        EXPECT_EQ(monitor.status(), step.connected ? NetworkStatus::Satisfied : NetworkStatus::Unsatisfied);
    }
}

TEST(NetworkMonitor, CellularModemsAreRecognisedByTheirDeviceType) {
    // DEVTYPE=wwan counts on any line, with or without a trailing newline. A longer key such as
    // XDEVTYPE and empty text do not count.
    const std::pair<const char*, bool> rows[] = {
        {"INTERFACE=wwan0\nIFINDEX=4\nDEVTYPE=wwan\n", true},
        {"DEVTYPE=wwan", true},
        {"DEVTYPE=wlan\nINTERFACE=wlp2s0\n", false},
        {"INTERFACE=wwan0\nIFINDEX=4\n", false},
        {"XDEVTYPE=wwan\n", false},
        {"", false},
    };
    for (const auto& [text, cellular] : rows)
        EXPECT_EQ(NetworkMonitor::isCellularUevent(text), cellular) << text;
}

} // namespace
} // namespace qm
