/*
 * Checks a registry that holds one stream session per target id, makes it on first request and
 * relays its state changes to subscribers. The fixture counts factory calls and notifications,
 * while a shared fake link counts the start and stop requests of its sessions. Time is split
 * between a clock and a scheduler, and a test advances each by hand.
 */
#include "VideoMonitor/RemotePhoneMonitorSessions.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace vesk {
namespace {

using State = RemoteStreamSession::State;

class CountingStreamLink final : public RemoteStreamSessionLink {
public:
    void requestStart() override { ++starts; }
    void requestStop() override { ++stops; }
    // Reports success at once; a test then calls receiverDidConnect itself when the session should
    // count as connected.
    bool connectReceiver() override { return true; }
    void disconnectReceiver() override {}

    int starts = 0;
    int stops = 0;
};

// The subscription is declared last because it needs the registry and the counter, and it is
// released before either of them.
struct MonitorSessionsFixture {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>();
    std::shared_ptr<CountingStreamLink> link = std::make_shared<CountingStreamLink>();
    int made = 0;
    RemotePhoneMonitorSessions registry;
    int notifications = 0;
    RemotePhoneMonitorSessions::ChangeSubscription subscription =
        registry.subscribeToChanges([this] { ++notifications; });

    // Sessions share one link, so its counts are totals over them.
    std::shared_ptr<RemoteStreamSession> make() {
        ++made;
        return RemoteStreamSession::make(link, clock, scheduler, [] { return std::make_unique<VideoStreamDecoder>(); });
    }
    std::shared_ptr<RemoteStreamSession> session(const std::string& id) {
        return registry.session(id, [this] { return make(); });
    }
};

TEST(RemotePhoneMonitorSessions, ASessionIsMadeOnceAimedAtItsIdAndKeptAcrossStops) {
    MonitorSessionsFixture f;
    EXPECT_EQ(f.registry.existingSession("lan:a"), nullptr);
    const auto first = f.session("lan:a");
    EXPECT_EQ(first->targetID(), "lan:a");
    EXPECT_EQ(f.notifications, 0) << "registering notifies nobody";

    first->start();
    f.registry.stopSession("lan:a");
    EXPECT_EQ(f.session("lan:a"), first);
    EXPECT_EQ(f.registry.existingSession("lan:a"), first);
    EXPECT_EQ(f.made, 1);
}

TEST(RemotePhoneMonitorSessions, AFactorySessionAimedElsewhereIsStoppedAndRetargeted) {
    MonitorSessionsFixture f;
    auto elsewhere = f.make();
    elsewhere->setTargetID("relay:b");
    elsewhere->start();
    // The factory hands over a session that is already running for another id. It has to be
    // stopped before it is aimed anew, which gives the single stop below.
    const auto registered = f.registry.session("lan:a", [&] { return elsewhere; });
    EXPECT_EQ(registered, elsewhere);
    EXPECT_EQ(registered->targetID(), "lan:a");
    EXPECT_EQ(registered->state().value(), State::stopped());
    EXPECT_EQ(f.link->stops, 1);
}

TEST(RemotePhoneMonitorSessions, EachDistinctStateChangeOfASessionIsOneNotification) {
    MonitorSessionsFixture f;
    const auto session = f.session("lan:a");
    session->start();
    session->start();  // ignored: still starting
    session->receiverDidConnect();
    // One for starting and one for connected; the ignored second start changes no state.
    EXPECT_EQ(f.notifications, 2);
}

TEST(RemotePhoneMonitorSessions, ActiveIdsLeaveOutStoppedAndFailedSessions) {
    MonitorSessionsFixture f;
    f.session("lan:stopped");
    f.session("lan:starting")->start();
    const auto stalled = f.session("lan:stalled");
    stalled->start();
    stalled->receiverDidConnect();
    // The clock moves first, so timers run by the scheduler already read the later time. Three
    // seconds without a frame make the connected session stall.
    f.clock->advance(3);
    f.scheduler->advance(3);
    ASSERT_EQ(stalled->state().value(), State::stalled());
    const auto failed = f.session("lan:failed");
    failed->start();
    // Only the clock moves, so no timers of the other sessions run. The disconnect now comes too
    // late for a retry and ends in failure.
    f.clock->advance(20);
    failed->receiverDidDisconnect("Refused");
    ASSERT_EQ(failed->state().value().kind, State::Kind::failed);

    EXPECT_EQ(f.registry.activeTargetIDs(), (std::set<std::string>{"lan:starting", "lan:stalled"}));
}

TEST(RemotePhoneMonitorSessions, RemovingStopsUnregistersAndNotifies) {
    MonitorSessionsFixture f;
    // Removing an id that was never registered still notifies once.
    f.registry.removeSession("lan:never");
    EXPECT_EQ(f.notifications, 1);

    const auto a = f.session("lan:a");
    a->start();
    f.notifications = 0;
    f.registry.removeSession("lan:a");
    EXPECT_EQ(a->state().value(), State::stopped());
    EXPECT_EQ(f.notifications, 2) << "the stop is relayed, then the removal";
    EXPECT_EQ(f.registry.existingSession("lan:a"), nullptr);
    // The local pointer keeps the session alive after its removal, so it can still change state,
    // but the registry no longer passes that on.
    a->start();
    EXPECT_EQ(f.notifications, 2) << "a removed session is no longer observed";

    // Holds the sessions so their states can be read after the registry has let go of them.
    std::vector<std::shared_ptr<RemoteStreamSession>> sessions;
    for (const char* id : {"lan:x", "lan:y", "relay:z"}) {
        sessions.push_back(f.session(id));
        sessions.back()->start();
    }
    f.notifications = 0;
    f.registry.removeAll();
    // Three running sessions are stopped, yet there is one notification: unlike a single removal,
    // the stops are not relayed one by one.
    EXPECT_EQ(f.notifications, 1);
    for (const auto& session : sessions) EXPECT_EQ(session->state().value(), State::stopped());
    EXPECT_TRUE(f.registry.activeTargetIDs().empty());
    EXPECT_EQ(f.registry.existingSession("lan:x"), nullptr);
}

}  // namespace
}  // namespace vesk
