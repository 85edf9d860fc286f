/*
 * Exercises the engine as a whole: its half-second timer, the order of work within a tick,
 * publishing to observers, re-sending commands, reactions to network changes, and the limits of
 * its caches. Time is driven by hand, so a test either sets the clock and calls the tick itself,
 * or advances the scheduler to let the engine's own timer fire. Frames go in through fake channels
 * or straight through the test access class, and results are read from the live rows, from the
 * published values, or from counters on subscriptions. Published values lag behind live rows until
 * a publish, which for channel frames comes when the scheduler next runs.
 */
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteWireProtocol/WireRundown.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/ControllerTestInstants.hpp"
#include "support/TestEngine.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;

PhoneID lanPhone(std::string value) {
    return PhoneID{PhoneID::Route::lan, std::move(value)};
}

// An engine with fakes for discovery, dialling, path watching, time and scheduling. The rig keeps
// its own reference to each fake, so counts can still be read after the engine has stopped or gone
// away.
struct EngineRig {
    std::shared_ptr<testing::CountingControllerClock> clock = std::make_shared<testing::CountingControllerClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<testing::FakeLANDiscovery> discovery = std::make_shared<testing::FakeLANDiscovery>();
    std::shared_ptr<testing::FakeLANDialer> dialer = std::make_shared<testing::FakeLANDialer>();
    std::shared_ptr<testing::FakePathWatching> path = std::make_shared<testing::FakePathWatching>();
    std::shared_ptr<ControllerCore> engine;

    // With deferred discovery the engine does not browse when started; everything else in the rig
    // is the same.
    explicit EngineRig(bool discoveryDeferred = false) {
        engine = testing::makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
            parts.discovery = discovery;
            parts.dialer = dialer;
            parts.scheduler = scheduler;
            parts.pathWatcher = path;
            parts.discoveryDeferred = discoveryDeferred;
        });
    }

    // Ticks directly, without the scheduler. The engine need not be started for this, and no timer
    // is armed or used up by it.
    void tickAt(double seconds) {
        clock->set(seconds);
        engine->tick();
    }
};

// Follows the timer, discovery and path watcher through a doubled start, a stop and a restart. The
// three behave differently, which the counts keep apart.
TEST(ControllerCore, StartRunsOneTimerAndStopEndsEverything) {
    EngineRig rig;
    EXPECT_TRUE(rig.discovery->handler) << "the snapshot callback is installed at construction";
    rig.engine->start();
    // The second start asks discovery to start again but must not add a second timer or path
    // watcher; two timers would tick the engine twice as often.
    rig.engine->start();
    EXPECT_EQ(rig.discovery->starts, 2);
    EXPECT_EQ(rig.path->starts, 1);
    EXPECT_EQ(rig.scheduler->pendingDelays(), std::vector<double>{0.5});

    // Clock and scheduler both have to move: the scheduler fires the timer, while the time the
    // tick records comes from the clock.
    rig.clock->set(0.5);
    rig.scheduler->advance(0.5);
    EXPECT_EQ(Access::lastTickAt(*rig.engine), at(0.5));
    EXPECT_EQ(rig.scheduler->pendingDelays(), std::vector<double>{0.5}) << "one timer, armed again";

    rig.engine->stop();
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
    EXPECT_EQ(rig.discovery->stops, 1);
    EXPECT_EQ(rig.path->stops, 1);
    // Moving both far ahead would let a timer that survived the stop record a tick at 5; the last
    // tick has to remain at 0.5.
    rig.clock->set(5);
    rig.scheduler->advance(5);
    EXPECT_EQ(Access::lastTickAt(*rig.engine), at(0.5)) << "no tick after stop";

    // A later start brings discovery and the timer back, not the path watcher.
    rig.engine->start();
    EXPECT_EQ(rig.scheduler->pendingDelays(), std::vector<double>{0.5});
    EXPECT_EQ(rig.discovery->starts, 3);
    EXPECT_EQ(rig.path->starts, 1);
}

TEST(ControllerCore, DeferredDiscoveryDoesNotBrowseButTicks) {
    EngineRig rig(true);
    rig.engine->start();
    EXPECT_EQ(rig.discovery->starts, 0);
    rig.clock->set(0.5);
    rig.scheduler->advance(0.5);
    EXPECT_EQ(Access::lastTickAt(*rig.engine), at(0.5));
}

// The timer armed by the start outlives the engine in the scheduler and must neither keep the
// engine alive nor touch it.
TEST(ControllerCore, ReleasedEngineLeavesHarmlessTimer) {
    EngineRig rig;
    rig.engine->start();
    std::weak_ptr<ControllerCore> weak = rig.engine;
    rig.engine.reset();
    // The rig held the last strong reference. If the timer or an installed callback owned the
    // engine too, it would not have expired here.
    EXPECT_TRUE(weak.expired());
    rig.scheduler->advance(2);
    // A tick reads the clock, so a count of zero shows that the leftover timer fired without doing
    // a tick.
    EXPECT_EQ(rig.clock->readings, 0);
}

// Stops an engine that has two live links and one dial under way, then checks the order of the
// clean-up and what each of them leaves behind.
TEST(ControllerCore, StopDuringDialCancelsItOutOfTheTableAndDropsLinks) {
    EngineRig rig;
    rig.engine->start();
    auto first = std::make_shared<testing::FakeLinkChannel>();
    auto second = std::make_shared<testing::FakeLinkChannel>();
    Access::addLivePhone(*rig.engine, lanPhone("A"), first, "Alpha", at(0));
    Access::addLivePhone(*rig.engine, lanPhone("B"), second, "Bravo", at(0));
    ASSERT_TRUE(
        std::holds_alternative<PhoneLinkStatus::Connected>(Access::rows(*rig.engine).at(lanPhone("A")).status.value));

    auto attempt = std::make_shared<testing::FakeLANDialAttempt>();
    std::optional<std::size_t> dialsAtCancel;
    // Records the size of the dial table at the moment of cancelling. A cancel may call back into
    // the engine, and such a callback must not find the dial still listed.
    attempt->onCancel = [&] { dialsAtCancel = Access::dials(*rig.engine).size(); };
    Access::addDial(*rig.engine, "C", attempt, at(0));

    rig.engine->stop();
    EXPECT_EQ(attempt->cancels, 1);
    EXPECT_EQ(dialsAtCancel, 0u) << "the dial leaves the table before its attempt is cancelled";
    // A stopped dial holds nothing as failed: its planner entry is back to a blank one.
    EXPECT_FALSE(Access::planner(*rig.engine).entry("C").has_value());

    EXPECT_TRUE(Access::links(*rig.engine).empty());
    EXPECT_TRUE(first->cancelled);
    EXPECT_TRUE(second->cancelled);
    // The channel's handler is cleared as well as the channel cancelled, so a late event has no
    // way back into the engine.
    EXPECT_FALSE(first->handler);
    const PhoneLinkStatus stopped{PhoneLinkStatus::Failed{"Remote control stopped."}};
    EXPECT_EQ(Access::rows(*rig.engine).at(lanPhone("A")).status, stopped);
    EXPECT_EQ(Access::rows(*rig.engine).at(lanPhone("B")).status, stopped);
    // Both dropped links write the one error line. Bravo's is the one left standing, and the phone
    // recorded with it has to match.
    EXPECT_EQ(rig.engine->lastError().value(), "Bravo: Remote control stopped.");
    EXPECT_EQ(rig.engine->lastErrorPhone(), lanPhone("B"));
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());

    // Clearing the sentence has to clear the phone with it, otherwise the engine would hold a
    // phone for an error that no longer exists.
    rig.engine->setLastError(std::nullopt);
    EXPECT_FALSE(rig.engine->lastError().value().has_value());
    EXPECT_FALSE(rig.engine->lastErrorPhone().has_value());
}

TEST(ControllerCore, TickReadsTheClockOnceAndRunsSessionsFirst) {
    EngineRig rig;
    auto channel = std::make_shared<testing::FakeLinkChannel>();
    Access::addLivePhone(*rig.engine, lanPhone("A"), channel, "Alpha", at(0));
    auto attempt = std::make_shared<testing::FakeLANDialAttempt>();
    Access::addDial(*rig.engine, "C", attempt, at(0));
    channel->sent.clear();

    // Setting up the link and the dial may have read the clock, so the count starts again just
    // before the tick under test.
    rig.clock->readings = 0;
    // Silent past the liveness limit and a dial past its answer time: the
    // session closes and the dial expires in one tick, on one reading.
    rig.tickAt(20);
    EXPECT_EQ(rig.clock->readings, 1 + 1) << "the tick's own reading and the teardown's";
    EXPECT_TRUE(Access::links(*rig.engine).empty());
    EXPECT_EQ(attempt->cancels, 1);
    EXPECT_EQ(Access::lastTickAt(*rig.engine), at(20));

    // With no session or dial left there is no teardown, so the tick makes its single reading.
    // This confirms where the second one came from above.
    rig.clock->readings = 0;
    rig.tickAt(20.5);
    EXPECT_EQ(rig.clock->readings, 1);
}

// A long gap between two ticks is treated as the machine having paused. Recovery times that ran on
// during the gap are then restarted.
TEST(ControllerCore, PauseOfFiveSecondsGivesRecoveryBack) {
    EngineRig rig;
    rig.tickAt(0);
    EXPECT_FALSE(Access::resumedAfterGapAt(*rig.engine).has_value()) << "the first tick handles no pause";

    auto& planner = Access::planner(*rig.engine);
    planner.updateAdvertised({"D"}, at(0));
    planner.recordFailure("D", true, "lost", at(0));
    ASSERT_EQ(planner.nextDialAt("D"), at(1));
    Access::addRow(*rig.engine, lanPhone("D"), PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
    // A start time well before the pause, so that the move to the time of resuming is plain to
    // see.
    Access::lanRecoveryStarted(*rig.engine)["D"] = at(-3);

    rig.tickAt(0.5);
    // The ticks at 0.5 and 5.4 are 4.9 seconds apart, just under the limit, and this second one is
    // what the next gap is measured from.
    rig.tickAt(5.4);
    EXPECT_FALSE(Access::resumedAfterGapAt(*rig.engine).has_value()) << "4.9 s is no pause";

    // 5 s is. The planner is told before the dial service asks what is due.
    planner.recordFailure("D", true, "lost", at(10.3));
    ASSERT_EQ(planner.nextDialAt("D"), at(12.3));
    // From 5.4 to 10.4 is 5 seconds, so this tick counts as a resume. The dial due at 12.3 is
    // brought forward to 10.4 and the recovery window starts again at the same time.
    rig.tickAt(10.4);
    EXPECT_EQ(Access::resumedAfterGapAt(*rig.engine), at(10.4));
    EXPECT_EQ(Access::lanRecoveryStarted(*rig.engine).at("D"), at(10.4));
    EXPECT_EQ(planner.nextDialAt("D"), at(10.4));
}

// The dial is made at 1, so it is 14.9 seconds old at 15.9 and exactly 15 at 16. The limit is
// reached at 15 seconds, not after it.
TEST(ControllerCore, DialUnansweredFor15SecondsFails) {
    EngineRig rig;
    auto& planner = Access::planner(*rig.engine);
    planner.updateAdvertised({"D"}, at(0));
    auto attempt = std::make_shared<testing::FakeLANDialAttempt>();
    Access::addDial(*rig.engine, "D", attempt, at(1));

    rig.tickAt(15.9);
    EXPECT_EQ(Access::dials(*rig.engine).size(), 1u) << "14.9 s after the dial";
    EXPECT_EQ(attempt->cancels, 0);

    rig.tickAt(16);
    EXPECT_TRUE(Access::dials(*rig.engine).empty());
    EXPECT_EQ(attempt->cancels, 1);
    EXPECT_EQ(planner.failures("D"), 1);
    EXPECT_FALSE(planner.hold("D").has_value()) << "a time-out is retried";
    // The first retry comes one second after the failure, which the engine noticed at 16.
    EXPECT_EQ(planner.nextDialAt("D"), at(17));
    ASSERT_FALSE(rig.engine->diagnostics().value().empty());
    EXPECT_EQ(rig.engine->diagnostics().value().back().message,
              PhoneID(PhoneID::Route::lan, "D").description() + ": The device did not answer in time.")
        << "a phone without a row is named by its id";
}

// A heartbeat answer is contact and nothing else: nothing is published and
// the live row says when. The next frame that changes the row has the roster
// published again with that one row replaced, every other row the very same
// snapshot, and the replaced row sharing its rundown's beats with the row it
// replaces.
TEST(ControllerCore, AHeartbeatAnswerPublishesNothingAndAStateReplacesOnlyItsRow) {
    EngineRig rig;
    std::vector<WireBeatSummary> beats;
    for (int b = 0; b < 3; ++b) beats.push_back(WireBeatSummary{.id = "b" + std::to_string(b), .type = "message"});
    const auto pages = WireRundown::pages("rev-1", "Scene", beats);
    ASSERT_TRUE(pages);
    std::vector<std::shared_ptr<testing::FakeLinkChannel>> channels;
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
        channels.push_back(std::make_shared<testing::FakeLinkChannel>());
        Access::addLivePhone(*rig.engine, lanPhone(name), channels.back(), name, at(0));
        // A rundown arrives in pages, so each page is delivered. The rows need a complete rundown
        // for the check on shared beats at the end.
        for (const WireRundownPage& page : *pages) {
            Access::deliver(*rig.engine, lanPhone(name), WireFrame{WireFrame::Rundown{page}}, at(0));
        }
    }
    // A copy of the published list, kept so that the rows of later publishes can be compared with
    // it one by one.
    const PhoneSnapshotList before = rig.engine->phones().value();
    ASSERT_EQ(before.size(), 3u);
    int changes = 0;
    // Subscribing does not call the observer by itself: the count is still zero at the first check
    // below.
    auto subscription = rig.engine->phones().subscribe([&](const auto&) { ++changes; });

    rig.clock->set(1);
    channels[1]->deliver(LinkEvent::frame(WireFrame{WireFrame::Pong{}}));
    // Runs the work put off to the end of the turn. Without it a publish might simply be waiting
    // and the zero below would prove nothing.
    rig.scheduler->advance(0);
    EXPECT_EQ(changes, 0) << "contact alone publishes nothing";
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(rig.engine->phones().value().row(i), before.row(i));
    // This reads the live row, which already has the contact time, while the published row
    // compared above has not changed.
    ASSERT_TRUE(rig.engine->phoneSnapshot(lanPhone("Bravo")).has_value());
    EXPECT_EQ(rig.engine->phoneSnapshot(lanPhone("Bravo"))->lastSeen, at(1)) << "the live row says when";

    rig.clock->set(2);
    // The phones were adopted with state number 1, so number 2 is a newer state and changes the
    // row.
    channels[1]->deliver(LinkEvent::frame(WireFrame{WireFrame::State{testing::phoneStateFor("Bravo", 2)}}));
    rig.scheduler->advance(0);
    const PhoneSnapshotList after = rig.engine->phones().value();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i].id, before[i].id) << "the roster keeps its order";
        if (after[i].id != lanPhone("Bravo")) {
            EXPECT_EQ(after.row(i), before.row(i)) << after[i].id.value << " is the same snapshot";
            continue;
        }
        // Bravo's row must be a new one, because observers may still hold the old snapshot and it
        // must not change under them.
        EXPECT_NE(after.row(i), before.row(i));
        EXPECT_EQ(after[i].lastSeen, at(2)) << "a published row takes the contact time along";
        ASSERT_TRUE(after[i].state.has_value());
        EXPECT_EQ(after[i].state->stateSeq, 2);
        ASSERT_TRUE(after[i].rundown.has_value());
        EXPECT_EQ(after[i].rundown->beats.size(), 3u);
        EXPECT_TRUE(after[i].rundown->beats.sharesBeatsWith(before[i].rundown->beats)) << "beats are not copied";
    }

    // Nothing changed since: two more publishes replace no row and tell nobody.
    rig.engine->publish();
    rig.engine->publish();
    EXPECT_EQ(changes, 1);
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(rig.engine->phones().value().row(i), after.row(i));
}

// The frames of many phones read in one turn make one publish at its end; a
// publish in between, as an operation makes, takes them along, and the turn's
// own publish then has nothing to tell.
TEST(ControllerCore, FramesOfOneTurnPublishOnceAtItsEnd) {
    EngineRig rig;
    const std::vector<std::string> names{"Alpha", "Bravo", "Charlie", "Delta"};
    std::vector<std::shared_ptr<testing::FakeLinkChannel>> channels;
    for (const std::string& name : names) {
        channels.push_back(std::make_shared<testing::FakeLinkChannel>());
        Access::addLivePhone(*rig.engine, lanPhone(name), channels.back(), name, at(0));
    }
    int changes = 0;
    auto subscription = rig.engine->phones().subscribe([&](const auto&) { ++changes; });
    // Looks in the published list, not in the live rows, and gives -1 for a phone that is not
    // listed or has no state yet.
    const auto publishedSeq = [&](const std::string& name) {
        for (const PhoneSnapshot& row : rig.engine->phones().value()) {
            if (row.id == lanPhone(name)) return row.state ? row.state->stateSeq : -1;
        }
        return std::int64_t{-1};
    };

    rig.clock->set(1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        channels[i]->deliver(LinkEvent::frame(WireFrame{WireFrame::State{testing::phoneStateFor(names[i], 2)}}));
    }
    EXPECT_EQ(changes, 0) << "nothing within the turn";
    EXPECT_EQ(rig.engine->phoneSnapshot(lanPhone("Delta"))->state->stateSeq, 2) << "the live rows have them";
    // Ends the turn. The one publish made here has to carry the states of all four phones.
    rig.scheduler->advance(0);
    EXPECT_EQ(changes, 1);
    for (const std::string& name : names) EXPECT_EQ(publishedSeq(name), 2) << name;

    channels[0]->deliver(LinkEvent::frame(WireFrame{WireFrame::State{testing::phoneStateFor("Alpha", 3)}}));
    // The frame before this left a publish waiting. Publishing by hand takes its change along, so
    // when the waiting one runs there is no difference left and the count stays at 2.
    rig.engine->publish();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(publishedSeq("Alpha"), 3) << "a publish in the same turn reads what the frame wrote";
    rig.scheduler->advance(0);
    EXPECT_EQ(changes, 2);
}

// Rows arriving one by one, and one renamed, keep the roster in the order the
// names read: letter case ignored, numbers by value, accents after their
// plain letter, namesakes by id.
TEST(ControllerCore, RosterOrderHoldsAsRowsArriveAndRename) {
    EngineRig rig;
    // The ids do not follow the names, so arrival order or id order alone would fail. Phone 2
    // belongs before phone 10 although the character 1 sorts before 2, and p0, p6 and p7 differ at
    // most in letter case, which leaves their ids to decide.
    const std::vector<std::pair<std::string, std::string>> arrivals{
        {"p1", "phone 10"}, {"p2", "Zed"},   {"p3", "Phone 2"}, {"p4", "\u00C9mile"}, {"p5", "emile"},
        {"p6", "alpha"},    {"p7", "Alpha"}, {"p8", "Olaf"},    {"p9", "\u00D6laf"},  {"p0", "alpha"},
    };
    std::vector<std::shared_ptr<testing::FakeLinkChannel>> channels;
    const auto expectRosterOrder = [&](const std::string& when) {
        std::vector<PhoneSnapshot> published(rig.engine->phones().value().begin(), rig.engine->phones().value().end());
        // The published rows are compared with a full sort of the same rows. Engine and sort have
        // to agree after each single arrival, not just once the list is complete.
        const std::vector<PhoneSnapshot> sorted = PhoneSnapshot::sortedForRoster(published);
        ASSERT_EQ(published.size(), sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(published[i].id, sorted[i].id) << when << ", place " << i;
        }
    };
    for (const auto& [id, name] : arrivals) {
        channels.push_back(std::make_shared<testing::FakeLinkChannel>());
        Access::addLivePhone(*rig.engine, lanPhone(id), channels.back(), name, at(0));
        expectRosterOrder(name + " arrived");
    }
    ASSERT_EQ(rig.engine->phones().value().size(), arrivals.size());

    // The second channel belongs to p2, which arrived as Zed. The new name comes with its state,
    // and aardvark goes ahead of alpha, so the row has to move from one end of the list to the
    // other.
    channels[1]->deliver(LinkEvent::frame(WireFrame{WireFrame::State{testing::phoneStateFor("aardvark", 2)}}));
    rig.scheduler->advance(0);
    EXPECT_EQ(rig.engine->phones().value()[0].id, lanPhone("p2")) << "renamed to the front";
    expectRosterOrder("Zed renamed");
}

// Counts notifications on four published values while the engine publishes and ticks. Observers
// redraw on each notification, so one without a change is wasted work.
TEST(ControllerCore, PublishNotifiesOnlyOnChange) {
    EngineRig rig;
    int phonesChanges = 0;
    int relayChanges = 0;
    int ledgerChanges = 0;
    auto s1 = rig.engine->phones().subscribe([&](const auto&) { ++phonesChanges; });
    auto s2 = rig.engine->relayPhones().subscribe([&](const auto&) { ++relayChanges; });
    auto s3 = rig.engine->ledgerRevision().subscribe([&](const auto&) { ++ledgerChanges; });
    int roomChanges = 0;
    auto s4 = rig.engine->relayRoom().subscribe([&](const auto&) { ++roomChanges; });

    auto channel = std::make_shared<testing::FakeLinkChannel>();
    Access::addLivePhone(*rig.engine, lanPhone("A"), channel, "Alpha", at(0));
    // Adopting a phone may publish more than once, so later checks count from here and not from
    // zero.
    const int afterAdoption = phonesChanges;
    ASSERT_GT(afterAdoption, 0);
    ASSERT_EQ(rig.engine->phones().value().size(), 1u);
    EXPECT_EQ(rig.engine->phones().value()[0].state, testing::phoneStateFor("Alpha", 1));

    rig.engine->publish();
    // These ticks find nothing to do. They keep less than five seconds between them, so no pause
    // is detected either.
    rig.tickAt(0.5);
    rig.tickAt(1.0);
    EXPECT_EQ(phonesChanges, afterAdoption);
    EXPECT_EQ(relayChanges, 0);
    EXPECT_EQ(ledgerChanges, 0) << "no record expired or was pruned";
    EXPECT_EQ(roomChanges, 0) << "no room client: the idle room, never republished";
    EXPECT_EQ(rig.engine->relayRoom().value(), RelayRoomSnapshot::idle());

    // A new state is visible at the next publish, and only once.
    Access::deliver(*rig.engine, lanPhone("A"), WireFrame{WireFrame::State{testing::phoneStateFor("Alpha renamed", 2)}},
                    at(1.2));
    EXPECT_EQ(phonesChanges, afterAdoption + 1);
    EXPECT_EQ(rig.engine->phones().value()[0].lastStateName, "Alpha renamed");
    rig.engine->publish();
    EXPECT_EQ(phonesChanges, afterAdoption + 1);

    // A command shows in the row's history once the ledger says it changed.
    auto& ledger = Access::ledger(*rig.engine);
    // The command goes into the ledger directly, past the engine's own sending. The engine
    // therefore has to be told of the change before a publish will show it in the row.
    ledger.initForCommand(WireCommandRequest{.id = "CMD-1", .command = testing::sampleCommand(WireCommandKind::go)},
                          lanPhone("A"), Uuid(), at(1.3));
    Access::noteLedgerChanged(*rig.engine);
    rig.engine->publish();
    EXPECT_EQ(phonesChanges, afterAdoption + 2);
    ASSERT_EQ(rig.engine->phones().value()[0].recentCueCommands.size(), 1u);
    EXPECT_EQ(rig.engine->phones().value()[0].recentCueCommands[0]->id, "CMD-1");

    // Unanswered past 2 s, the go becomes unknown: the ledger is republished once.
    rig.tickAt(3.2);
    EXPECT_EQ(ledgerChanges, 1 + 1) << "the re-send and nothing else";
    rig.tickAt(3.4);
    const int beforeExpiry = ledgerChanges;
    rig.tickAt(10);
    EXPECT_GT(ledgerChanges, beforeExpiry);
    const int afterExpiry = ledgerChanges;
    // Another tick with no change in the ledger must leave its revision alone.
    rig.tickAt(10.5);
    EXPECT_EQ(ledgerChanges, afterExpiry);
}

// Gives two phones the same pair of unanswered commands. Of the four, one may go out again: the
// mute for the phone that is fully connected.
TEST(ControllerCore, ResendSkipsStaleControlledFlagsAndSyncingLinks) {
    EngineRig rig;
    auto live = std::make_shared<testing::FakeLinkChannel>();
    auto syncing = std::make_shared<testing::FakeLinkChannel>();
    Access::addLivePhone(*rig.engine, lanPhone("A"), live, "Alpha", at(0));
    // Just a link, without the adoption that makes a phone live, so this one is still syncing.
    Access::addLink(*rig.engine, lanPhone("B"), syncing, at(0));
    auto& ledger = Access::ledger(*rig.engine);
    for (const auto& phone : {lanPhone("A"), lanPhone("B")}) {
        ledger.initForCommand(WireCommandRequest{.id = "CTL-" + phone.value,
                                                 .command = testing::sampleCommand(WireCommandKind::setControlled)},
                              phone, Uuid(), at(0));
        ledger.initForCommand(WireCommandRequest{.id = "MUTE-" + phone.value,
                                                 .command = testing::sampleCommand(WireCommandKind::setMute)},
                              phone, Uuid(), at(0));
    }
    // Adoption sends frames of its own; they are dropped here so that what follows was sent by the
    // tick.
    live->sent.clear();
    syncing->sent.clear();
    rig.tickAt(4);
    std::vector<std::string> resent;
    for (const WireFrame& frame : live->sent) {
        if (const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value)) {
            resent.push_back(request->request.id);
        }
    }
    // The setControlled command is left out although its link is live and it waited as long as the
    // mute did.
    EXPECT_EQ(resent, std::vector<std::string>{"MUTE-A"});
    // Other frames may be sent to a syncing phone, so the check is for command requests and not
    // for an empty list.
    for (const WireFrame& frame : syncing->sent) {
        EXPECT_FALSE(std::holds_alternative<WireFrame::CommandRequest>(frame.value));
    }
}

// A command that looks unanswered may have its answer already received but not yet read. Sending
// it again at that moment would be needless.
TEST(ControllerCore, ResendWaitsForTheAnswersAlreadyWaitingUnread) {
    EngineRig rig;
    auto channel = std::make_shared<testing::FakeLinkChannel>();
    Access::addLivePhone(*rig.engine, lanPhone("A"), channel, "Alpha", at(0));
    Access::ledger(*rig.engine)
        .initForCommand(WireCommandRequest{.id = "MUTE-A", .command = testing::sampleCommand(WireCommandKind::setMute)},
                        lanPhone("A"), Uuid(), at(0));
    const auto resentCount = [&] {
        return std::count_if(channel->sent.begin(), channel->sent.end(), [](const WireFrame& frame) {
            return std::holds_alternative<WireFrame::CommandRequest>(frame.value);
        });
    };
    channel->sent.clear();
    // The phone's receipt sits in the socket behind a busy turn of the main thread.
    channel->unreadInput = true;
    // The mute is 4 seconds old and due for a re-send, as the next step shows; the unread input
    // alone holds it back.
    rig.tickAt(4);
    EXPECT_EQ(resentCount(), 0);
    // Read, and it was not the receipt after all: the command goes again.
    channel->unreadInput = false;
    // The command was put off and not given up, so the next tick with nothing left to read sends
    // it.
    rig.tickAt(4.5);
    EXPECT_EQ(resentCount(), 1);
}

// Follows the network path through its first report, changes while up, a loss, a return and a
// stop. Restarts of discovery wait for the path to settle and keep a distance from each other.
TEST(ControllerCore, PathChangesRestartDiscoverySpacedAndRecoverWhenBack) {
    EngineRig rig;
    rig.engine->start();
    int downChanges = 0;
    auto s = rig.engine->isNetworkDown().subscribe([&](bool) { ++downChanges; });

    rig.clock->set(1);
    // The first report has nothing to be compared with. It sets the lines that later reports are
    // measured against and is no change in itself.
    rig.path->report(true, {"en0 wifi"});
    EXPECT_EQ(downChanges, 0);
    EXPECT_FALSE(Access::nextPathDiscoveryRestartAt(*rig.engine).has_value()) << "the first report";
    rig.path->report(true, {"en0 wifi"});
    EXPECT_FALSE(Access::nextPathDiscoveryRestartAt(*rig.engine).has_value()) << "the same lines again";

    rig.clock->set(2);
    rig.path->report(true, {"en0 other"});
    // The change at 2 is given two seconds to settle, so a burst of reports need not restart
    // discovery each time.
    EXPECT_EQ(Access::nextPathDiscoveryRestartAt(*rig.engine), at(4));
    rig.tickAt(3.9);
    EXPECT_EQ(rig.discovery->restarts, 0);
    rig.tickAt(4);
    EXPECT_EQ(rig.discovery->restarts, 1);

    // A second change 3 s after the first waits for 10 s since the restart.
    rig.clock->set(5);
    // Settling alone would allow a restart at 7, but the last one was at 4 and ten seconds have to
    // lie between them. The later of the two times, 14, applies.
    rig.path->report(true, {"en0 third"});
    rig.tickAt(7);
    rig.tickAt(13.9);
    EXPECT_EQ(rig.discovery->restarts, 1);
    rig.tickAt(14);
    EXPECT_EQ(rig.discovery->restarts, 2);

    // Down: shown, pending restart dropped.
    rig.clock->set(20);
    // This change would leave a restart waiting; the loss reported right after it has to drop it,
    // as browsing is of no use without a network.
    rig.path->report(true, {"en0 fourth"});
    rig.path->report(false, {});
    EXPECT_TRUE(rig.engine->isNetworkDown().value());
    EXPECT_EQ(downChanges, 1);
    EXPECT_FALSE(Access::nextPathDiscoveryRestartAt(*rig.engine).has_value());

    // Back: every nearby phone is retried at once and relay phones get a full window.
    auto& planner = Access::planner(*rig.engine);
    planner.updateAdvertised({"D"}, at(20));
    // The failure at 20 and the relay deadline of 21 both run out while the network is down.
    // Neither may count against the phones when it returns at 30.
    planner.recordFailure("D", true, "lost", at(20));
    const PhoneID relay{PhoneID::Route::relay, "peer"};
    Access::relayRecoveryDeadlines(*rig.engine)[relay] = at(21);
    rig.clock->set(30);
    rig.path->report(true, {"en0 fifth"});
    EXPECT_FALSE(rig.engine->isNetworkDown().value());
    EXPECT_EQ(downChanges, 2);
    // Coming back counts as a change: 30 plus two seconds of settling. The restart at 14 is long
    // enough ago to add no further wait.
    EXPECT_EQ(Access::nextPathDiscoveryRestartAt(*rig.engine), at(32));
    // A full relay window is 20 seconds from the return, so 50 replaces the old deadline of 21.
    EXPECT_EQ(Access::relayRecoveryDeadlines(*rig.engine).at(relay), at(50));
    EXPECT_EQ(planner.nextDialAt("D"), at(30));

    rig.engine->stop();
    EXPECT_FALSE(Access::nextPathDiscoveryRestartAt(*rig.engine).has_value());
    // The watcher can still report after the stop, and the engine has to ignore it, or the network
    // would be shown as down by an engine that is not running.
    rig.path->report(false, {});
    EXPECT_FALSE(rig.engine->isNetworkDown().value()) << "no report after stop";
}

// The change at 1 comes due at 3 while discovery is deferred. The request is used up without a
// restart, so it does not linger and come due on later ticks.
TEST(ControllerCore, PathRestartWhileDeferredIsConsumed) {
    EngineRig rig(true);
    rig.engine->start();
    rig.clock->set(1);
    rig.path->report(true, {"a"});
    rig.path->report(true, {"b"});
    rig.tickAt(3);
    EXPECT_EQ(rig.discovery->restarts, 0);
    EXPECT_FALSE(Access::nextPathDiscoveryRestartAt(*rig.engine).has_value());
}

// Covers three limits: the 30 seconds in which a repeat is suppressed, the 20 lines kept, and the
// size of the memory of what was said.
TEST(ControllerCore, DiagnosticsRepeatWindowAndLimits) {
    EngineRig rig;
    ControllerCore& engine = *rig.engine;
    engine.recordDiagnostic("k", "one", at(0));
    // Another sentence under the same key is suppressed at 29.9 and let through at 30, so the
    // window is closed at its exact end.
    engine.recordDiagnostic("k", "two", at(29.9));
    EXPECT_EQ(engine.diagnostics().value().size(), 1u);
    engine.recordDiagnostic("k", "two", at(30));
    EXPECT_EQ(engine.diagnostics().value().size(), 2u);
    // The key is new but the sentence was recorded ten seconds earlier. Keys and sentences are
    // both remembered, and either one is enough to suppress a line.
    engine.recordDiagnostic("other", "two", at(40));
    EXPECT_EQ(engine.diagnostics().value().size(), 2u) << "the same sentence under another key";

    EngineRig many;
    for (int n = 0; n < 25; ++n) {
        many.engine->recordDiagnostic("k" + std::to_string(n), "m" + std::to_string(n), at(n));
    }
    // Of 25 lines, m0 to m4 are dropped from the front, leaving m5 to m24 in the order they were
    // recorded.
    const auto& lines = many.engine->diagnostics().value();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), (ControllerDiagnostic{at(5), "m5"}));
    EXPECT_EQ(lines.back(), (ControllerDiagnostic{at(24), "m24"}));

    // Past 512 remembered keys only the recent ones are kept.
    EngineRig keys;
    // Each diagnostic is remembered twice, by its key and by its sentence, so 256 of them fill the
    // 512 places exactly without going over.
    for (int n = 0; n < 256; ++n)
        keys.engine->recordDiagnostic("k" + std::to_string(n), "m" + std::to_string(n), at(0));
    EXPECT_EQ(Access::diagnosticKeysHeld(*keys.engine), 512u);
    // Two more make 514, which sets off the clean-up. The old ones are 30 seconds old and no
    // longer suppress a repeat, so just the new key and the new sentence remain.
    keys.engine->recordDiagnostic("late", "late", at(30));
    EXPECT_EQ(Access::diagnosticKeysHeld(*keys.engine), 2u);
}

// The cache holds 32 rundowns, and storing one again makes it the newest. The order list and the
// map have to keep the same keys, or the wrong entry would be dropped.
TEST(ControllerCore, RundownCacheKeepsTheNewest32) {
    EngineRig rig;
    ControllerCore& engine = *rig.engine;
    const auto key = [](int n) { return RundownKey{lanPhone("P" + std::to_string(n)), "op", "auth"}; };
    const auto rundown = [](int n) {
        return PhoneRundown{.timelineRevision = "rev-" + std::to_string(n), .sceneName = std::nullopt, .beats = {}};
    };
    for (int n = 0; n < 32; ++n) engine.updateRundownOrder(key(n), rundown(n));
    // Storing an existing key replaces the rundown and moves the key to the back without adding an
    // entry. From here on key 1 is the oldest.
    engine.updateRundownOrder(key(0), rundown(100));
    EXPECT_EQ(Access::rundowns(engine).size(), 32u);
    EXPECT_EQ(Access::rundownOrder(engine).back(), key(0));
    EXPECT_EQ(Access::rundowns(engine).at(key(0)).timelineRevision, "rev-100");

    // The 33rd key forces one out. Had the order followed the first storing alone, key 0 would
    // have gone instead of key 1.
    engine.updateRundownOrder(key(32), rundown(32));
    EXPECT_EQ(Access::rundowns(engine).size(), 32u);
    EXPECT_FALSE(Access::rundowns(engine).contains(key(1))) << "the least recently stored goes";
    EXPECT_TRUE(Access::rundowns(engine).contains(key(0)));
    EXPECT_EQ(Access::rundownOrder(engine).size(), 32u);
}

// A phone that becomes operable clears the error line if it is about that phone or about none. An
// error about another phone is still true and has to stay.
TEST(ControllerCore, OperablePhoneClearsErrorsOfItsOwnOrOfNoPhone) {
    EngineRig rig;
    rig.engine->setLastError("Something went wrong.");
    Access::addLivePhone(*rig.engine, lanPhone("A"), std::make_shared<testing::FakeLinkChannel>(), "Alpha", at(0));
    EXPECT_FALSE(rig.engine->lastError().value().has_value()) << "an error naming no phone";

    // An error about Alpha stays when Bravo becomes operable.
    Access::addLivePhone(*rig.engine, lanPhone("B"), std::make_shared<testing::FakeLinkChannel>(), "Bravo", at(0));
    // Stopping drops both links, which leaves an error line naming Bravo for the two adoptions
    // that follow.
    rig.engine->stop();
    ASSERT_EQ(rig.engine->lastErrorPhone(), lanPhone("B"));
    Access::addLivePhone(*rig.engine, lanPhone("A"), std::make_shared<testing::FakeLinkChannel>(), "Alpha", at(1));
    EXPECT_EQ(rig.engine->lastError().value(), "Bravo: Remote control stopped.");
    Access::addLivePhone(*rig.engine, lanPhone("B"), std::make_shared<testing::FakeLinkChannel>(), "Bravo", at(1));
    EXPECT_FALSE(rig.engine->lastError().value().has_value());
}

TEST(ControllerCore, RelayPhoneNotBackInTimeFails) {
    EngineRig rig;
    const PhoneID relay{PhoneID::Route::relay, "peer"};
    Access::addRow(*rig.engine, relay, PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
    // The deadline is entered directly, so the test needs no link to drop first. At 19.9 the phone
    // is still waited for; at 20 the time is up.
    Access::relayRecoveryDeadlines(*rig.engine)[relay] = at(20);
    rig.tickAt(19.9);
    EXPECT_EQ(Access::rows(*rig.engine).at(relay).status, PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
    rig.tickAt(20);
    EXPECT_EQ(Access::rows(*rig.engine).at(relay).status,
              PhoneLinkStatus{PhoneLinkStatus::Failed{
                  "Relay device did not come back. Open VeskPlayer on it, or release it from the room."}});
    EXPECT_TRUE(Access::relayRecoveryDeadlines(*rig.engine).empty());
    // The failed phone stays in the published relay list, so the operator can read what to do
    // about it.
    EXPECT_EQ(rig.engine->relayPhones().value().size(), 1u);
}

TEST(ControllerCore, DiscoverySnapshotFlagsArePublished) {
    EngineRig rig;
    // Calls the handler the engine installed when it was built. The flags are published straight
    // from the snapshot, with no start, tick or scheduler run in between.
    rig.discovery->handler(
        LANDiscoverySnapshot{.advertisements = {}, .isBrowsing = true, .failure = std::nullopt, .isBlocked = true});
    EXPECT_TRUE(rig.engine->isBrowsing().value());
    EXPECT_TRUE(rig.engine->isDiscoveryBlocked().value());
}

}  // namespace
}  // namespace vesk
