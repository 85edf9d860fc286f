/*
 * Drives BonjourLANDiscovery with fake browsers and a hand-moved scheduler, so neither a network
 * nor real waiting is involved. Discovery runs two browsers, one for the restricted lane and one
 * for the peer-to-peer lane. A test reports a state or a result list on one of them, runs the
 * posted hop, and compares the snapshots that the callback collected. Results of both lanes are
 * listed, but the browsing flag and the failure text follow the restricted lane alone. A failed
 * browser is replaced after a delay, which tests pass by advancing the scheduler.
 */
#include "ControllerCore/Nearby/BonjourLANDiscovery.hpp"

#include "support/FakeNetworkBrowserFactory.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Browser = std::shared_ptr<FakeNetworkBrowserFactory::Browser>;

// A failure ends the browser and leads to a new one; the two waiting states below leave it in
// place, and it may still become ready.
const NetworkBrowserFailed daemonGone{{NetworkBrowserError::Code::failure, "Daemon connection failed"}};
const NetworkBrowserWaiting noDaemon{{NetworkBrowserError::Code::serviceNotRunning, "Daemon not running"}};
const NetworkBrowserWaiting denied{{NetworkBrowserError::Code::localNetworkDenied, "Local network prohibited"}};

const NetworkBrowseResult phoneA = serviceResult("Phone A", {{"deviceId", "a"}});
const NetworkBrowseResult phoneB = serviceResult("Phone B", {{"deviceId", "b"}}, {"127.0.0.2", 4001});

class BonjourLANDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any test calls start(), so no snapshot is missed.
        discovery.setOnSnapshot([this](const LANDiscoverySnapshot& snapshot) { snapshots.push_back(snapshot); });
    }

    // Looked up anew on each call: after a restart it gives the replacement, so a test that needs
    // the old browser must keep it beforehand.
    Browser restricted() const { return factory->latest(false); }
    Browser peer() const { return factory->latest(true); }

    // As if the browser's thread reported, then the main thread ran the hop.
    void report(const Browser& browser, const NetworkBrowserState& state) {
        browser->report(state);
        deliverPostedEvents();
    }
    void report(const Browser& browser, const std::vector<NetworkBrowseResult>& results) {
        browser->report(results);
        deliverPostedEvents();
    }

    // Needs at least one snapshot. The reference may dangle once another is published, as the
    // vector can reallocate.
    const LANDiscoverySnapshot& last() const { return snapshots.back(); }

    // The lane stays beside the name because a phone found on both lanes is listed once for each.
    static std::vector<std::pair<std::string, NearbyRouteLane>> listed(const LANDiscoverySnapshot& snapshot) {
        std::vector<std::pair<std::string, NearbyRouteLane>> entries;
        for (const auto& advertisement : snapshot.advertisements) {
            entries.emplace_back(advertisement.displayName, advertisement.lane);
        }
        return entries;
    }

    std::shared_ptr<FakeNetworkBrowserFactory> factory = std::make_shared<FakeNetworkBrowserFactory>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Members are initialised in the order of declaration, so the factory and the scheduler must
    // stay above discovery, which is built from them.
    BonjourLANDiscovery discovery{std::string(LANServiceType::name), factory, scheduler};
    std::vector<LANDiscoverySnapshot> snapshots;
};

TEST_F(BonjourLANDiscoveryTest, BrowsesBothLanesAndPublishesAfterEveryChange) {
    discovery.start();
    ASSERT_EQ(factory->browsers.size(), 2u);
    EXPECT_FALSE(factory->browsers[0]->parameters.includePeerToPeer);
    EXPECT_TRUE(factory->browsers[1]->parameters.includePeerToPeer);
    for (const auto& browser : factory->browsers) {
        EXPECT_TRUE(browser->started);
        EXPECT_EQ(browser->descriptor.serviceType, "_trellimond._tcp");
        EXPECT_EQ(browser->descriptor.domain, std::nullopt);
    }
    // Starting publishes nothing by itself; the first snapshot needs a report.
    EXPECT_TRUE(snapshots.empty());

    report(restricted(), noDaemon);
    ASSERT_EQ(snapshots.size(), 1u);
    // Waiting for the daemon counts neither as browsing nor as blocked; only a denied local
    // network sets the latter.
    EXPECT_FALSE(last().isBrowsing);
    EXPECT_FALSE(last().isBlocked);

    // States of the peer lane change nothing the engine sees.
    report(peer(), NetworkBrowserReady{});
    EXPECT_EQ(snapshots.size(), 1u);

    report(peer(), {phoneA});
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(listed(last()), (decltype(listed(last())){{"Phone A", NearbyRouteLane::peerCapable}}));
    // The peer lane is ready and has results by now, yet the flag stays false until the restricted
    // lane is ready.
    EXPECT_FALSE(last().isBrowsing);

    report(restricted(), NetworkBrowserReady{});
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_TRUE(last().isBrowsing);

    report(restricted(), {phoneB, phoneA});
    ASSERT_EQ(snapshots.size(), 4u);
    // The restricted lane's results come first, in the order reported, then the peer lane's. Phone
    // A is found on both and is not merged here.
    EXPECT_EQ(listed(last()), (decltype(listed(last())){{"Phone B", NearbyRouteLane::lanRestricted},
                                                        {"Phone A", NearbyRouteLane::lanRestricted},
                                                        {"Phone A", NearbyRouteLane::peerCapable}}));
    EXPECT_EQ(last().advertisements[0].record.at("deviceId"), "b");
    EXPECT_EQ(last().failure, std::nullopt);
}

TEST_F(BonjourLANDiscoveryTest, RestartsAFailedLaneAfterAGrowingDelayThatReadyResets) {
    discovery.start();
    // Starts at 1, for the browser that start() made, and grows by one with each restart.
    int made = factory->count(false);
    // The second 30 shows that the delay stops growing there. A replacement browser alone does not
    // reset it, since no lane becomes ready inside this loop.
    for (const double delay : {2.0, 5.0, 15.0, 30.0, 30.0}) {
        const Browser failed = restricted();
        report(failed, daemonGone);
        EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{delay});
        EXPECT_EQ(last().failure, "Device discovery failed: Daemon connection failed");
        EXPECT_FALSE(last().isBrowsing);

        // Half a second before the delay is over there is still no new browser.
        scheduler->advance(delay - 0.5);
        EXPECT_EQ(factory->count(false), made);
        scheduler->advance(0.5);
        EXPECT_EQ(factory->count(false), ++made) << "after " << delay << " s";
        EXPECT_TRUE(failed->cancelled);
    }

    // Each lane counts its own failures, and ready starts the count again.
    report(peer(), daemonGone);
    EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{2});
    scheduler->advance(2);
    report(restricted(), NetworkBrowserReady{});
    EXPECT_EQ(last().failure, std::nullopt);
    // Without the ready state before it, this failure would have waited 30 seconds like the last
    // ones.
    report(restricted(), daemonGone);
    EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{2});
}

TEST_F(BonjourLANDiscoveryTest, AFailedPeerLaneIsRetriedButNeverShown) {
    discovery.start();
    report(restricted(), NetworkBrowserReady{});
    const auto published = snapshots.size();
    report(peer(), daemonGone);
    // The failure does publish a snapshot, but its failure text and browsing flag remain those of
    // the restricted lane.
    EXPECT_EQ(snapshots.size(), published + 1);
    EXPECT_EQ(last().failure, std::nullopt);
    EXPECT_TRUE(last().isBrowsing);
    EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{2});
}

TEST_F(BonjourLANDiscoveryTest, OneFailureKeepsTheLastResultsASecondWithoutNewResultsClearsThem) {
    discovery.start();
    report(restricted(), NetworkBrowserReady{});
    report(restricted(), {phoneA});
    report(restricted(), daemonGone);
    EXPECT_EQ(listed(last()), (decltype(listed(last())){{"Phone A", NearbyRouteLane::lanRestricted}}));

    // The replacement browser then fails before it has reported any results, and that is what
    // clears the old list. Otherwise phones would stay listed for as long as browsing kept
    // failing.
    scheduler->advance(2);
    const auto before = snapshots.size();
    report(restricted(), daemonGone);
    // The state change, then the emptier list, then the failure.
    ASSERT_EQ(snapshots.size(), before + 3);
    EXPECT_EQ(snapshots[before].advertisements.size(), 1u);
    EXPECT_TRUE(snapshots[before + 1].advertisements.empty());
    EXPECT_TRUE(last().advertisements.empty());
    EXPECT_EQ(last().failure, "Device discovery failed: Daemon connection failed");

    // New results in between: the next failure keeps them again.
    scheduler->advance(5);
    report(restricted(), {phoneB});
    report(restricted(), daemonGone);
    EXPECT_EQ(listed(last()), (decltype(listed(last())){{"Phone B", NearbyRouteLane::lanRestricted}}));
}

TEST_F(BonjourLANDiscoveryTest, ReportsQueuedTogetherArePublishedOnceAsTheNewest) {
    discovery.start();
    report(restricted(), NetworkBrowserReady{});
    report(peer(), {phoneA});
    const auto before = snapshots.size();

    // A crowd resolving while the main thread is busy: phone B arrives, phone A
    // leaves, both within one turn; a report of the other lane falls in between.
    // Each lane is handled once, at its first report's place in the queue, with
    // its newest list: the restricted lane's last report, made after the peer
    // lane's, is already in the first snapshot.
    restricted()->report(std::vector<NetworkBrowseResult>{phoneA});
    // Reported on the fakes directly, because the fixture's report() would deliver each one at
    // once and nothing would queue up.
    restricted()->report(std::vector<NetworkBrowseResult>{phoneA, phoneB});
    peer()->report(std::vector<NetworkBrowseResult>{});
    restricted()->report(std::vector<NetworkBrowseResult>{phoneB});
    deliverPostedEvents();
    // Four reports from two lanes make two snapshots. The first pairs the restricted lane's final
    // list, Phone B, with the peer lane's old Phone A; the second takes in the peer lane's empty
    // list.
    ASSERT_EQ(snapshots.size(), before + 2);
    EXPECT_EQ(listed(snapshots[before]), (decltype(listed(last())){{"Phone B", NearbyRouteLane::lanRestricted},
                                                                   {"Phone A", NearbyRouteLane::peerCapable}}));
    EXPECT_EQ(listed(last()), (decltype(listed(last())){{"Phone B", NearbyRouteLane::lanRestricted}}));

    // The newest report of a lane is never dropped, even when it is the only one.
    report(restricted(), {phoneA, phoneB});
    ASSERT_EQ(snapshots.size(), before + 3);
    EXPECT_EQ(listed(last()), (decltype(listed(last())){{"Phone A", NearbyRouteLane::lanRestricted},
                                                        {"Phone B", NearbyRouteLane::lanRestricted}}));
}

TEST_F(BonjourLANDiscoveryTest, StopPublishesOnceAndSilencesEverythingStillUnderway) {
    discovery.start();
    report(restricted(), NetworkBrowserReady{});
    report(restricted(), {phoneA});
    // Leaves a restart of the peer lane pending, which stop() has to cancel.
    report(peer(), daemonGone);
    const Browser oldRestricted = restricted();

    // A result already on its way when the lane stops.
    oldRestricted->report(std::vector<NetworkBrowseResult>{phoneA, phoneB});
    discovery.stop();
    EXPECT_TRUE(oldRestricted->cancelled);
    // No events ran since stop(), so it published this snapshot itself, before returning.
    EXPECT_FALSE(last().isBrowsing);
    // The last advertisements stay listed.
    EXPECT_EQ(listed(last()), (decltype(listed(last())){{"Phone A", NearbyRouteLane::lanRestricted}}));

    const auto published = snapshots.size();
    deliverPostedEvents();
    // Far beyond the 2 seconds after which the peer lane would have restarted and made a third
    // browser.
    scheduler->advance(60);
    EXPECT_EQ(snapshots.size(), published);
    EXPECT_EQ(factory->browsers.size(), 2u);
}

TEST_F(BonjourLANDiscoveryTest, StartDoesNothingWhileEitherLaneBrowses) {
    discovery.start();
    // The peer lane now waits for its restart while the restricted one still browses; that one
    // lane is enough to make the second start() do nothing.
    report(peer(), daemonGone);
    discovery.start();
    EXPECT_EQ(factory->browsers.size(), 2u);

    discovery.stop();
    discovery.start();
    // Two from the first start and a new pair after stop(), as a stopped browser is not used
    // again.
    EXPECT_EQ(factory->browsers.size(), 4u);
}

TEST_F(BonjourLANDiscoveryTest, ReportsTheDeniedLocalNetworkAsBlockedWithoutRetrying) {
    discovery.start();
    report(restricted(), denied);
    EXPECT_TRUE(last().isBlocked);
    EXPECT_FALSE(last().isBrowsing);
    // Denial arrives as a waiting state, so the same browser stays and no restart is scheduled.
    EXPECT_TRUE(scheduler->pendingDelays().empty());

    report(restricted(), noDaemon);
    EXPECT_FALSE(last().isBlocked);

    report(restricted(), denied);
    report(restricted(), daemonGone);
    // A failure does not lift the block reported before it; both stay visible until the new
    // browser becomes ready.
    EXPECT_TRUE(last().isBlocked);
    EXPECT_TRUE(last().failure.has_value());

    scheduler->advance(2);
    report(restricted(), NetworkBrowserReady{});
    EXPECT_FALSE(last().isBlocked);
    EXPECT_EQ(last().failure, std::nullopt);
    EXPECT_TRUE(last().isBrowsing);
}

TEST_F(BonjourLANDiscoveryTest, RestartCancelsAPendingRestartAndStartsBothLanesAtOnce) {
    discovery.start();
    // Three failures without a ready state bring the lane to the point where its fourth waits 30
    // seconds.
    for (const double delay : {2.0, 5.0, 15.0}) {
        report(restricted(), daemonGone);
        scheduler->advance(delay);
    }
    report(restricted(), daemonGone);
    EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{30});
    // Kept before the restart, since peer() gives the new browser afterwards.
    const Browser oldPeer = peer();

    discovery.restart();
    EXPECT_TRUE(scheduler->pendingDelays().empty());
    EXPECT_TRUE(oldPeer->cancelled);
    // One browser from start(), three after the delays and one from restart() make five; the
    // cancelled 30 second restart adds none. The peer lane never failed and has just two.
    EXPECT_EQ(factory->count(false), 5);
    EXPECT_EQ(factory->count(true), 2);
    EXPECT_TRUE(restricted()->started);
    EXPECT_TRUE(peer()->started);

    // The replaced browser is no longer heard.
    const auto published = snapshots.size();
    report(oldPeer, {phoneA});
    EXPECT_EQ(snapshots.size(), published);

    // restart() also begins the count of failures again, so the wait is 2 seconds and not 30.
    report(restricted(), daemonGone);
    EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{2});
}

}  // namespace
}  // namespace vesk
