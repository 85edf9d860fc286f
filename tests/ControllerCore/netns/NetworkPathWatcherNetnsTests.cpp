// Runs inside a fresh network namespace (tests/support/in-netns.sh) and changes
// interfaces and routes there. The addresses are documentation ranges; nothing
// is ever sent.
#include "ControllerCore/Nearby/NetworkPathWatcher.hpp"

#include <net/if.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using Strings = std::vector<std::string>;

std::vector<std::string> interfaceNames() {
    std::vector<std::string> names;
    if (auto* list = if_nameindex()) {
        for (auto* entry = list; entry->if_index != 0; ++entry) names.emplace_back(entry->if_name);
        if_freenameindex(list);
    }
    return names;
}

class NetworkPathWatcherInNamespace : public testing::Test {
protected:
    void SetUp() override {
        // A new namespace holds the loopback device and nothing else; anything
        // more means this is someone's real network.
        ASSERT_EQ(interfaceNames(), Strings{"lo"}) << "not in a private network namespace: refusing to touch it";
    }

    static void ip(const QStringList& arguments) {
        QProcess process;
        process.start("ip", arguments);
        ASSERT_TRUE(process.waitForFinished(60'000)) << arguments.join(' ').toStdString();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                         << process.readAllStandardError().toStdString();
    }

    // Runs the event loop until a report after the last one awaited matches.
    bool awaitReport(const NetworkPathReport& expected) {
        const QDeadlineTimer deadline(60'000);
        while (!deadline.hasExpired()) {
            for (; awaited_ < reports_.size(); ++awaited_) {
                if (reports_[awaited_] == expected) {
                    ++awaited_;
                    return true;
                }
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        ADD_FAILURE() << "no report of usable=" << expected.usable << " " << testing::PrintToString(expected.signature)
                      << "; the last was "
                      << (reports_.empty() ? "none" : testing::PrintToString(reports_.back().signature));
        return false;
    }

    // The next report, whatever it says.
    NetworkPathReport nextReport() {
        const QDeadlineTimer deadline(60'000);
        while (awaited_ == reports_.size() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        if (awaited_ == reports_.size()) {
            ADD_FAILURE() << "no report came";
            return {};
        }
        return reports_[awaited_++];
    }

    std::vector<NetworkPathReport> reports_;
    std::size_t awaited_ = 0;
    NetworkPathWatcher watcher_{[this](bool usable, const std::vector<std::string>& signature) {
        reports_.push_back({usable, signature});
    }};
};

TEST_F(NetworkPathWatcherInNamespace, FollowsInterfacesAndDefaultRoutes) {
    ASSERT_TRUE(watcher_.start().has_value());
    const NetworkPathReport down{};
    ASSERT_TRUE(awaitReport(down)) << "the first report comes from the first dump";

    // Loopback alone is no network. The report comes although nothing changed.
    ip({"link", "set", "lo", "up"});
    EXPECT_EQ(nextReport(), down);

    ip({"link", "add", "vpw0", "type", "veth", "peer", "name", "vpw1"});
    ip({"address", "add", "192.0.2.1/24", "dev", "vpw0"});
    ip({"address", "add", "192.0.2.2/24", "dev", "vpw1"});
    EXPECT_EQ(nextReport(), down) << "added but not raised";

    ip({"link", "set", "vpw0", "up"});
    ip({"link", "set", "vpw1", "up"});
    const Strings wired{"wiredEthernet:vpw0", "wiredEthernet:vpw1"};
    ASSERT_TRUE(awaitReport({true, wired}));

    ip({"route", "add", "default", "via", "192.0.2.254", "dev", "vpw0"});
    ip({"-6", "route", "add", "default", "via", "fe80::1", "dev", "vpw0"});
    const NetworkPathReport routed{
        true, {"wiredEthernet:vpw0", "wiredEthernet:vpw1", "gateway:192.0.2.254", "gateway:fe80::1%vpw0"}};
    ASSERT_TRUE(awaitReport(routed));

    // Without its peer a veth end has no carrier: nothing is usable, and the
    // routes through it lead nowhere until the carrier returns.
    ip({"link", "set", "vpw1", "down"});
    ASSERT_TRUE(awaitReport(down));
    ip({"link", "set", "vpw1", "up"});
    ASSERT_TRUE(awaitReport(routed));

    // Taking the interface down drops its default routes, the IPv4 one without
    // any notification: the gateways must not come back with the interface.
    ip({"link", "set", "vpw0", "down"});
    ASSERT_TRUE(awaitReport(down));
    ip({"link", "set", "vpw0", "up"});
    ASSERT_TRUE(awaitReport({true, wired}));

    ip({"link", "delete", "vpw0"});
    ASSERT_TRUE(awaitReport(down));

    for (const auto& report : reports_) {
        for (const auto& line : report.signature) EXPECT_EQ(line.find(":lo"), std::string::npos) << line;
    }
}

TEST_F(NetworkPathWatcherInNamespace, StoppingEndsTheReportsAndStartingResumesThem) {
    ASSERT_TRUE(watcher_.start().has_value());
    // Stopped before the first dump is answered: that answer never becomes a report.
    watcher_.stop();
    ip({"link", "set", "lo", "up"});
    ASSERT_TRUE(watcher_.start().has_value());
    EXPECT_EQ(nextReport(), NetworkPathReport{});
    EXPECT_EQ(reports_.size(), 1u);
}

}  // namespace
}  // namespace vesk
