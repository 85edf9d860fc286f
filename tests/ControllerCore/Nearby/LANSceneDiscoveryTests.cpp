/*
 * Drives LAN phone discovery through a fake browser factory and a hand-advanced scheduler, so
 * neither a network nor real time is involved. A test starts the discovery, hands states or
 * results to the current fake browser, delivers the posted events, and then checks the last
 * snapshot that the handler stored. The count of browsers the factory has made shows whether a
 * search was started or retried.
 */
#include "ControllerCore/Nearby/LANSceneDiscovery.hpp"

#include "support/FakeNetworkBrowserFactory.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Browser = std::shared_ptr<FakeNetworkBrowserFactory::Browser>;

const NetworkBrowserFailed searchFailed{{NetworkBrowserError::Code::failure, "Daemon connection failed"}};

class LANSceneDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        discovery.setOnSnapshot([this](const LANDiscoverySnapshot& snapshot) { snapshots.push_back(snapshot); });
    }

    Browser browser() const { return factory->latest(false); }
    void report(const NetworkBrowserState& state) {
        browser()->report(state);
        deliverPostedEvents();
    }
    void report(const std::vector<NetworkBrowseResult>& results) {
        browser()->report(results);
        deliverPostedEvents();
    }

    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        for (const auto& advertisement : snapshots.back().advertisements) names.push_back(advertisement.displayName);
        return names;
    }

    std::shared_ptr<FakeNetworkBrowserFactory> factory = std::make_shared<FakeNetworkBrowserFactory>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    LANSceneDiscovery discovery{factory, scheduler};
    std::vector<LANDiscoverySnapshot> snapshots;
};

TEST_F(LANSceneDiscoveryTest, ListsOnlyPhonesThatNameThemselves) {
    discovery.start();
    ASSERT_EQ(factory->browsers.size(), 1u);
    EXPECT_FALSE(browser()->parameters.includePeerToPeer);
    EXPECT_EQ(browser()->descriptor.serviceType, "_trellimond._tcp");
    EXPECT_TRUE(snapshots.empty());

    report(NetworkBrowserReady{});
    // "Nameless" has no deviceId and "Blank" has only spaces, so both are dropped; " p2 " still
    // holds an id once the spaces are ignored and stays listed.
    report({serviceResult("Named", {{"deviceId", "p1"}}), serviceResult("Nameless", {}),
            serviceResult("Blank", {{"deviceId", "  "}}), serviceResult("Padded", {{"deviceId", " p2 "}})});
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Named", "Padded"}));
    EXPECT_TRUE(snapshots.back().isBrowsing);
}

TEST_F(LANSceneDiscoveryTest, RetriesTwoSecondsAfterTheLastFailureUntilReady) {
    discovery.start();
    report(searchFailed);
    EXPECT_EQ(snapshots.back().failure, "Couldn't search for phones. Check that Wi-Fi is on, then rescan.");
    EXPECT_FALSE(snapshots.back().isBrowsing);

    // A second failure, of a browser started by hand, replaces the pending retry.
    scheduler->advance(1);
    discovery.start();
    report(searchFailed);
    // The first retry was due at 2 s, but the second failure came at 1 s and moved it to 3 s: at
    // 2.5 s there are still two browsers, and the last half second makes the third.
    scheduler->advance(1.5);
    EXPECT_EQ(factory->browsers.size(), 2u);
    scheduler->advance(0.5);
    EXPECT_EQ(factory->browsers.size(), 3u);
    EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{});

    report(NetworkBrowserReady{});
    EXPECT_EQ(snapshots.back().failure, std::nullopt);
    EXPECT_TRUE(snapshots.back().isBrowsing);
}

TEST_F(LANSceneDiscoveryTest, StopEmptiesTheListAndCancelsTheRetry) {
    discovery.start();
    report(NetworkBrowserReady{});
    report({serviceResult("Named", {{"deviceId", "p1"}})});
    report(searchFailed);
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Named"});

    discovery.stop();
    EXPECT_TRUE(snapshots.back().advertisements.empty());
    EXPECT_FALSE(snapshots.back().isBrowsing);
    scheduler->advance(10);
    EXPECT_EQ(factory->browsers.size(), 1u);

    // The list returns before the new browser has reported anything, so the phones found earlier
    // outlive the stop inside the discovery and only the published snapshot was emptied.
    discovery.rescan();
    EXPECT_EQ(factory->browsers.size(), 2u);
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Named"});
}

TEST_F(LANSceneDiscoveryTest, ADeniedLocalNetworkIsBlockedAndNotRetried) {
    discovery.start();
    // A denial arrives as a waiting state, not as a failure, so no retry is scheduled and a later
    // ready lifts the block.
    report(NetworkBrowserWaiting{{NetworkBrowserError::Code::localNetworkDenied, "denied"}});
    EXPECT_TRUE(snapshots.back().isBlocked);
    EXPECT_TRUE(scheduler->pendingDelays().empty());
    report(NetworkBrowserReady{});
    EXPECT_FALSE(snapshots.back().isBlocked);
}

}  // namespace
}  // namespace vesk
