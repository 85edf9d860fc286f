/*
 * These tests press operator commands on a ControllerCore whose links are fake channels, and check
 * what reaches the phone and what the ledger keeps. A phone is linked, says hello, may answer
 * clock probes and then reports a state, since beat and cue commands are refused until those steps
 * are done. Frames go in through the test access stamped with a hand-set clock, and what the
 * engine sends is read back from the channel. The checks pair the two ends: the request in the
 * channel and the command record of the same press.
 */
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "Foundation/Scheduler.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/TestEngine.hpp"
#include "support/WireExtensionSamples.hpp"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;

PhoneID performLan(std::string value) {
    return PhoneID{PhoneID::Route::lan, std::move(value)};
}

PhoneID performRelay(std::string value) {
    return PhoneID{PhoneID::Route::relay, std::move(value)};
}

// Owned strings, because the feature lists in a hello are vectors of std::string. They are also
// the default features of a live phone, so a test that passes its own list must name them again to
// keep them.
const std::string performClockSync(PeerSession::clockSyncFeature);
const std::string performControl(WireOperatorControl::feature);

// A phone mid-scene: on beat-1 of rev-1 with beat-2 next; change changes it.
WireState performState(std::int64_t seq, const std::function<void(WireState&)>& change = nullptr) {
    // The fields must agree with each other: step is one more than beatIndex, and nextBeatId with
    // step and timelineRevision is what a GO aims at. With these defaults a GO carries beat-2,
    // step 1, rev-1.
    WireState state{.stateSeq = seq,
                    .deviceName = "Phone",
                    .timelineRevision = "rev-1",
                    .step = 1,
                    .beatIndex = 0,
                    .currentBeatId = "beat-1",
                    .nextBeatId = "beat-2",
                    .surface = "messages"};
    // An empty function is allowed and leaves the defaults, so tables of cases can pass {} for a
    // phone that needs no change.
    if (change) change(state);
    return state;
}

using PerformStateChange = std::function<void(WireState&)>;

// Holds one engine, its clock and the far end of each link. Time stands still unless a helper or
// the test sets it, so ages and time-outs come out as exact numbers.
struct PerformRig {
    std::shared_ptr<testing::CountingControllerClock> clock = std::make_shared<testing::CountingControllerClock>();
    std::shared_ptr<ControllerCore> engine;
    // Shared with the engine. The rig's own reference keeps the sent frames readable after the
    // engine has dropped a link; linking the same phone again replaces the entry and so hides the
    // older link's frames.
    std::map<PhoneID, std::shared_ptr<testing::FakeLinkChannel>> channels;

    // Composition and scheduler are moved into the parts by a lambda that captures them by
    // reference, so it has to run before the constructor returns. A null scheduler leaves the one
    // makeTestEngine chose.
    explicit PerformRig(ControllerComposition composition = ControllerComposition::copyStandard(),
                        std::shared_ptr<Scheduler> scheduler = nullptr) {
        engine = testing::makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
            parts.composition = std::move(composition);
            if (scheduler) parts.scheduler = std::move(scheduler);
        });
    }

    ControllerInstant now() const { return clock->at; }

    // The frame is stamped with the clock's present time, so a test that wants it to arrive later
    // must move the clock first.
    void deliver(const PhoneID& phone, WireFrame frame) { Access::deliver(*engine, phone, frame, now()); }

    // A phone linked at the clock's time that said hello with these features.
    testing::FakeLinkChannel& link(const PhoneID& phone, std::vector<std::string> features) {
        // The channel goes into the map before the engine hears of it, because deliver and the
        // request readers look phones up there. The hello comes last, since it needs a link to
        // arrive on. Until a state follows, the phone is linked but not live.
        auto channel = std::make_shared<testing::FakeLinkChannel>();
        channels[phone] = channel;
        Access::addLink(*engine, phone, channel, now());
        deliver(phone, WireFrame{WireFrame::Hello{WireHello::make(
                           WireRole::phone, phone.value, "Phone", "ios", "3.2", std::move(features), std::nullopt,
                           WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion())}});
        return *channel;
    }

    // Answers the session's clock probes until it holds three samples, the
    // first round trip taking roundTrip seconds of the clock, the others
    // laterRoundTrip (the first is then the best sample when they are longer).
    void syncClock(const PhoneID& phone, double offset, double roundTrip, std::optional<double> laterRoundTrip = {}) {
        // A reference to the live list, not a copy: delivering a pong can make the session send
        // its next probe, and the following round has to find it here.
        auto& sent = channels.at(phone)->sent;
        for (int n = 0; n < 3; ++n) {
            std::optional<double> probe;
            // Runs through the whole list so that the newest probe wins. Its time is copied out,
            // since the list may grow while the pong is delivered.
            for (const WireFrame& frame : sent) {
                if (const auto* ping = std::get_if<WireFrame::Ping>(&frame.value); ping && ping->probe) {
                    probe = ping->probe->sentAt;
                }
            }
            // Fails when the phone was linked without the clock feature or its sent frames were
            // cleared before a probe could be answered. It ends this helper only; the calling test
            // goes on.
            ASSERT_TRUE(probe.has_value());
            const double trip = n == 0 ? roundTrip : laterRoundTrip.value_or(roundTrip);
            // The clock moves before the pong is delivered, because the arrival time is half of
            // the round-trip sum.
            clock->set(*probe + trip);
            // The phone's clock is read halfway through the trip, so the estimate gives back the
            // offset exactly. With a probe at 3, offset 0.25 and trip 0.01 the pong arrives at
            // 3.01 and carries 3.255; the midpoint is 3.005, and 3.255 - 3.005 = 0.25.
            const double phoneTime = *probe + offset + trip / 2;
            deliver(phone, WireFrame{WireFrame::Pong{WireClockPong{*probe, phoneTime, phoneTime}}});
        }
    }

    // A live phone that can time cues and take the controlled flag.
    testing::FakeLinkChannel& live(const PhoneID& phone, PerformStateChange state = nullptr,
                                   std::vector<std::string> features = {performClockSync, performControl}) {
        testing::FakeLinkChannel& channel = link(phone, features);
        // Without the feature there would be no probe to answer, and the helper's assertion would
        // fail. Such a phone still goes live, but cue commands to it are refused.
        if (std::find(features.begin(), features.end(), performClockSync) != features.end()) {
            syncClock(phone, 0.25, 0.01);
        }
        deliver(phone, WireFrame{WireFrame::State{performState(1, state)}});
        // Drops the hello, the probes and the controlled flag sent on going live, so a test counts
        // just what its own steps cause.
        channel.sent.clear();
        return channel;
    }

    // Command requests in the order they were sent, other frames left out. A request sent again
    // after no answer appears again under the same id. The phone must have been linked through the
    // rig, or at() throws.
    std::vector<WireCommandRequest> requestsTo(const PhoneID& phone) const {
        std::vector<WireCommandRequest> requests;
        for (const WireFrame& frame : channels.at(phone)->sent) {
            if (const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value)) {
                requests.push_back(request->request);
            }
        }
        return requests;
    }

    // Extension commands travel in a frame type of their own, so they don't show up in requestsTo
    // and need this second reader.
    std::vector<WireExtensionCommandRequest> extensionRequestsTo(const PhoneID& phone) const {
        std::vector<WireExtensionCommandRequest> requests;
        for (const WireFrame& frame : channels.at(phone)->sent) {
            if (const auto* request = std::get_if<WireFrame::ExtCommandRequest>(&frame.value)) {
                requests.push_back(request->request);
            }
        }
        return requests;
    }

    // The press's records by phone.
    std::map<PhoneID, CommandRecord> records(Uuid press) const {
        std::map<PhoneID, CommandRecord> byPhone;
        for (const CommandRecordRef& record : engine->ledger().pressSummary(press).records) {
            // A press holds at most one record for a phone, even when the phone was named twice.
            // The map would hide a second one, so it is reported here before it overwrites the
            // first.
            EXPECT_FALSE(byPhone.contains(record->phone)) << record->phone.description() << " twice";
            byPhone.insert_or_assign(record->phone, *record);
        }
        return byPhone;
    }

    // Keeps every link from going silent while time passes.
    void hearFromAll() {
        // A bare pong counts as a sign of life but carries no clock sample, so the estimate a test
        // set up stays as it was.
        for (const auto& [phone, channel] : channels) deliver(phone, WireFrame{WireFrame::Pong{}});
    }
    void tickAt(double seconds) {
        clock->set(seconds);
        // Heard before the tick, at the same instant, so that the tick finds no silent link and a
        // record's outcome depends on its own time-out alone. A test that wants silence sets the
        // clock and ticks by hand.
        hearFromAll();
        engine->tick();
    }
};

// Empty for every state but a rejection, pending and unknown included. An empty result therefore
// means "not refused", not "applied".
std::optional<std::string> refusalDetail(const CommandRecord& record) {
    const auto* rejected = std::get_if<CommandReceiptState::Rejected>(&record.state.value);
    if (rejected == nullptr) return std::nullopt;
    return rejected->rejection.detail;
}

// Six targets, five phones: A is named twice and must get one command and one record. B has an
// offline row, C has a link without a state, and D is known nowhere, so each meets a different
// refusal.
TEST(ControllerCorePerform, GoReachesEachPhoneOnceAndRecordsEveryRefusal) {
    PerformRig rig;
    rig.clock->set(3);
    testing::FakeLinkChannel& alpha = rig.live(performLan("A"));
    testing::FakeLinkChannel& relay = rig.live(performRelay("R"));
    rig.link(performLan("C"), {performClockSync});  // said hello, no state yet
    Access::addRow(*rig.engine, performLan("B"), PhoneLinkStatus{PhoneLinkStatus::Offline{}});

    int ledgerNotices = 0;
    auto subscription = rig.engine->ledgerRevision().subscribe([&](const auto&) { ++ledgerNotices; });
    // Starts the count afresh, so that it holds only the notices raised by the press below.
    ledgerNotices = 0;
    // Answering the probes moved the clock a little past 3. Setting it to 4 gives the press a
    // round time to compare, and clearing the readings leaves out those taken while linking.
    rig.clock->set(4);
    rig.clock->readings = 0;
    const Uuid press = rig.engine->sendIntent(
        OperatorIntent::go(),
        {performRelay("R"), performLan("A"), performLan("B"), performLan("A"), performLan("C"), performLan("D")});
    EXPECT_EQ(rig.clock->readings, 1) << "one clock reading for the whole press";
    EXPECT_EQ(ledgerNotices, 1) << "the ledger is published once, after the last phone";

    ASSERT_EQ(rig.requestsTo(performLan("A")).size(), 1u);
    ASSERT_EQ(rig.requestsTo(performRelay("R")).size(), 1u);
    const WireCommandRequest sent = rig.requestsTo(performLan("A")).front();
    // The target is taken from the phone's last state: its next beat, its step before the GO and
    // its revision.
    EXPECT_EQ(sent.command, (WireCommand{WireCommand::Go{WireBeatTarget{"beat-2", 1, "rev-1"}}}));
    ASSERT_TRUE(sent.cueTiming.has_value());
    EXPECT_EQ(sent.cueTiming->pressedAt, 4);
    EXPECT_NEAR(sent.cueTiming->phoneOffset, 0.25, 1e-9);
    EXPECT_FALSE(sent.mapsTarget.has_value());
    EXPECT_EQ(alpha.sent.size(), 1u);
    EXPECT_EQ(relay.sent.size(), 1u);

    const auto records = rig.records(press);
    ASSERT_EQ(records.size(), 5u);
    // Record and request share one id, which is how a receipt from the phone finds its record.
    EXPECT_EQ(records.at(performLan("A")).id, sent.id);
    EXPECT_TRUE(records.at(performLan("A")).state.isPending());
    EXPECT_EQ(records.at(performLan("A")).aimedRevision, "rev-1");
    EXPECT_EQ(records.at(performLan("A")).sendCount, 1);
    EXPECT_TRUE(records.at(performRelay("R")).state.isPending());
    EXPECT_EQ(refusalDetail(records.at(performLan("B"))), "Device offline");
    EXPECT_EQ(refusalDetail(records.at(performLan("C"))), "Waiting for this device's state");
    EXPECT_EQ(refusalDetail(records.at(performLan("D"))), "Device not connected");
    // A refused command was never sent, so its id is made up here and marked by the prefix. rfind
    // with position 0 tests the start of the string only.
    EXPECT_EQ(records.at(performLan("D")).id.rfind("local-", 0), 0u);
    EXPECT_EQ(records.at(performLan("D")).kind, WireCommandKind::go);
    EXPECT_FALSE(rig.engine->lastError().value().has_value()) << "refusals are no errors";

    // The relay rule comes before the link check.
    const Uuid typing =
        rig.engine->sendIntent(OperatorIntent::keyboard(*WireKeyboardEvent::make("a", {}, true)), {performRelay("Z")});
    // Relay phone Z was never linked. Were the link looked at first, the detail would read "Device
    // not connected" as it does for D.
    EXPECT_EQ(refusalDetail(rig.records(typing).at(performRelay("Z"))), "Available nearby, not over the relay");

    // The published row lists the command at once.
    const auto& roster = rig.engine->phones().value();
    const auto row = std::find_if(roster.begin(), roster.end(),
                                  [](const PhoneSnapshot& snapshot) { return snapshot.id == performLan("A"); });
    ASSERT_NE(row, roster.end());
    ASSERT_FALSE(row->recentCommands.empty());
    EXPECT_EQ(row->recentCommands.back()->id, sent.id);
}

// The channels queue their writes on the event loop: a press's commands must
// not wait there behind every observer's sync of the phones it publishes.
TEST(ControllerCorePerform, PressesPublishOnceAfterTheSendsOfTheirTurn) {
    auto scheduler = std::make_shared<ManualScheduler>();
    PerformRig rig(ControllerComposition::copyStandard(), scheduler);
    rig.live(performLan("A"));
    rig.live(performLan("B"));
    // Runs what linking the two phones left queued, so its publication is not counted with that of
    // the presses.
    scheduler->advance(0);
    int published = 0;
    const auto subscription = rig.engine->phones().subscribe([&](const PhoneSnapshotList&) { ++published; });

    rig.engine->sendIntent(OperatorIntent::go(), {performLan("A"), performLan("B")});
    rig.engine->sendIntent(OperatorIntent::back(), {performLan("A"), performLan("B")});
    // The requests are in the channels before the scheduler has moved, while the publication still
    // waits in its queue. Two presses in one turn then share a single publication.
    EXPECT_EQ(rig.requestsTo(performLan("A")).size(), 2u);
    EXPECT_EQ(rig.requestsTo(performLan("B")).size(), 2u);
    EXPECT_EQ(published, 0);

    scheduler->advance(0);
    EXPECT_EQ(published, 1);
    const auto row = rig.engine->phoneSnapshot(performLan("B"));
    ASSERT_TRUE(row.has_value());
    ASSERT_FALSE(row->recentCommands.empty());
    // The one published row already holds the later press, the BACK, so nothing is lost by joining
    // the two.
    EXPECT_EQ(row->recentCommands.back()->id, rig.requestsTo(performLan("B")).back().id);
}

// A press taken after Restart and before the phone has said where Restart left
// it must not aim at the position the phone is leaving: the phone would refuse
// it as stale, or, worse, land on the old beat. Until the phone reports a state
// after Restart, beat commands wait with the state sentence; a Restart the phone
// refused leaves the old position standing.
TEST(ControllerCorePerform, BeatCommandsWaitForTheStateAfterARestart) {
    // Each case sets what the phone said between Restart and GO. The phone starts at step 1 with
    // beat-2 next, so a GO for beat-2 means the old position was kept, and one for beat-1 means
    // the new state was used.
    struct Case {
        const char* name;
        // What the phone answers to the Restart before the press, if anything.
        std::optional<WireOutcome> answer;
        // Whether the phone reports its state after Restart before the press.
        bool reports;
        // The GO sent, or none when it waits for the state.
        std::optional<WireBeatTarget> go;
    };
    const WireOutcome refused{WireOutcome::Rejected{WireRejection::busy()}};
    const WireOutcome applied{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 0}}};
    // A receipt alone ends the wait in two cases: a refusal, and an applied position equal to the
    // last reported one. Applied at step 0 while the last state says step 1 still waits, because
    // the next beat after Restart is not known yet. A state alone is enough, with or without its
    // receipt.
    const std::vector<Case> cases = {
        {"unanswered", std::nullopt, false, std::nullopt},
        {"applied, no state yet", applied, false, std::nullopt},
        {"applied and reported", applied, true, WireBeatTarget{"beat-1", 0, "rev-1"}},
        {"reported before the receipt", std::nullopt, true, WireBeatTarget{"beat-1", 0, "rev-1"}},
        {"refused", refused, false, WireBeatTarget{"beat-2", 1, "rev-1"}},
        {"applied where the phone stood",
         WireOutcome{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 1}}}, false,
         WireBeatTarget{"beat-2", 1, "rev-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerformRig rig;
        const PhoneID phone = performLan("A");
        rig.live(phone);
        rig.engine->sendIntent(OperatorIntent::reset(), {phone});
        ASSERT_EQ(rig.requestsTo(phone).size(), 1u);
        // The receipt has to carry the id of the Restart request, or it would settle nothing.
        const std::string restart = rig.requestsTo(phone).front().id;
        if (c.answer) rig.deliver(phone, WireFrame{WireFrame::CommandReceipt{WireReceipt{restart, *c.answer}}});
        if (c.reports) {
            // Sequence 2 makes this newer than the state with sequence 1 that the phone went live
            // with. Step 0 with beat-1 next is what the expected GO repeats.
            rig.deliver(phone, WireFrame{WireFrame::State{performState(2, [](WireState& state) {
                            state.step = 0;
                            state.currentBeatId.reset();
                            state.nextBeatId = "beat-1";
                        })}});
        }
        // The Restart itself is removed, so the requests read below belong to the GO or BACK.
        rig.channels.at(phone)->sent.clear();

        const CommandRecord go = rig.records(rig.engine->sendIntent(OperatorIntent::go(), {phone})).at(phone);
        if (!c.go) {
            EXPECT_EQ(refusalDetail(go), "Waiting for this device's state");
            // BACK depends on the position just as GO does, so it has to wait too.
            const Uuid back = rig.engine->sendIntent(OperatorIntent::back(), {phone});
            EXPECT_EQ(refusalDetail(rig.records(back).at(phone)), "Waiting for this device's state");
            EXPECT_TRUE(rig.requestsTo(phone).empty()) << "nothing goes to the phone while it has not reported";
            continue;
        }
        EXPECT_TRUE(go.state.isPending()) << refusalDetail(go).value_or("");
        const std::vector<WireCommandRequest> sent = rig.requestsTo(phone);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().command, (WireCommand{WireCommand::Go{*c.go}}));
    }
}

// Typed text is a secret: it reaches the phone's frame and nowhere else.
std::vector<std::string> performCapturedLog;
// Qt takes a plain function pointer as its handler, which cannot carry state, so the lines go to a
// variable at namespace scope.
void performCaptureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    performCapturedLog.push_back(message.toStdString());
}

TEST(ControllerCorePerform, TypedTextReachesTheFrameButNoDiagnosticOrLog) {
    performCapturedLog.clear();
    // Installed before the rig exists, so messages from building the engine are captured as well.
    const QtMessageHandler previous = qInstallMessageHandler(performCaptureLog);
    PerformRig rig;
    rig.clock->set(3);
    rig.live(performLan("A"));
    const Uuid press = rig.engine->sendIntent(OperatorIntent::keyboard(*WireKeyboardEvent::make("hunter2", {}, true)),
                                              {performLan("A")});
    // A link that goes silent writes its diagnostics too.
    rig.tickAt(4);
    // The clock jumps from 4 to 20 and, unlike in tickAt, nothing is heard from the phone first.
    // The link has then been silent for 16 seconds when the tick looks at it.
    rig.clock->set(20);
    rig.engine->tick();
    // Put back before the checks; the handler is global to the process and would otherwise catch
    // the messages of later tests.
    qInstallMessageHandler(previous);

    bool typed = false;
    for (const WireCommandRequest& request : rig.requestsTo(performLan("A"))) {
        if (const auto* keyboard = std::get_if<WireCommand::Keyboard>(&request.command.payload)) {
            typed = typed || keyboard->event.key == "hunter2";
        }
    }
    // Without this the searches below would also pass if the key had been dropped on the way and
    // never used at all.
    EXPECT_TRUE(typed);
    EXPECT_FALSE(rig.records(press).empty());
    for (const ControllerDiagnostic& line : rig.engine->diagnostics().value()) {
        EXPECT_EQ(line.message.find("hunter2"), std::string::npos) << line.message;
    }
    for (const std::string& line : performCapturedLog) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST(ControllerCorePerform, OneDeviceOverBothRoutesGetsOnePressAndSharesTheControlledFlag) {
    PerformRig rig;
    rig.clock->set(3);
    rig.live(performLan("DEVICE-1"));
    rig.live(performRelay("peer-1"));
    // Ties the relay peer to the nearby device id. From here on the engine treats both PhoneIDs as
    // one phone.
    Access::proveRelayDevice(*rig.engine, "peer-1", "DEVICE-1");

    // The relay route is named first, so the nearby link wins by rule and not by its place in the
    // list.
    rig.engine->sendIntent(OperatorIntent::go(), {performRelay("peer-1"), performLan("DEVICE-1")});
    EXPECT_EQ(rig.requestsTo(performLan("DEVICE-1")).size(), 1u) << "the nearby link wins";
    EXPECT_TRUE(rig.requestsTo(performRelay("peer-1")).empty());

    rig.engine->setControlledPhones({performLan("DEVICE-1")});
    // The flag was set on the nearby id alone; the relay id shows it through the proven device. An
    // unproven peer does not.
    EXPECT_TRUE(rig.engine->isControlled(performRelay("peer-1")));
    EXPECT_FALSE(rig.engine->isControlled(performRelay("peer-2")));
}

// One phone and one command per case, on a new rig each time. A case without a detail expects
// exactly one request; a case with one expects a record and nothing sent.
TEST(ControllerCorePerform, PerPhoneRefusalsFollowTheirOrder) {
    struct Case {
        const char* name;
        OperatorIntent intent;
        PhoneID phone;
        PerformStateChange state;
        std::vector<std::string> features;
        std::optional<std::string> detail;  // none: sent
        bool nothingToDo = false;
    };
    // The end of the scene is told by the missing next beat, which leaves GO without a target.
    const PerformStateChange atEnd = [](WireState& state) {
        state.step = 4;
        state.beatIndex = 3;
        state.currentBeatId = "beat-4";
        state.nextBeatId.reset();
    };
    // Nothing has been played: step 0, beatIndex -1 and no current beat, so BACK has nothing to
    // undo.
    const PerformStateChange atStart = [](WireState& state) {
        state.step = 0;
        state.beatIndex = -1;
        state.currentBeatId.reset();
        state.nextBeatId = "beat-1";
    };
    // The revision alone does not make a Maps target; without the step the command is refused
    // rather than sent unaimed.
    const PerformStateChange noStep = [](WireState& state) { state.step.reset(); };
    const std::vector<std::string> bothFeatures{performClockSync, performControl};
    // The clock cases come in pairs. GO and brightness need cue timing and are refused when the
    // clock is pending or cannot be synchronized, while mute, resync and rename go out to the same
    // kinds of phone. The first three cases are refusals that mean there was nothing to do, which
    // the record tells apart from the others.
    const std::vector<Case> cases{
        {"end of scene", OperatorIntent::go(), performLan("P"), atEnd, bothFeatures, "End of scene", true},
        {"nothing held", OperatorIntent::skip(), performLan("P"), {}, bothFeatures, "Nothing to skip", true},
        {"nothing to undo", OperatorIntent::back(), performLan("P"), atStart, bothFeatures, "Nothing to go back to",
         true},
        {"keyboard over the relay",
         OperatorIntent::keyboard(*WireKeyboardEvent::make("a", {}, true)),
         performRelay("P"),
         {},
         bothFeatures,
         "Available nearby, not over the relay"},
        {"maps without a step", OperatorIntent::mapsResume(), performLan("P"), noStep, bothFeatures,
         "The phone's Maps position is unavailable — press again shortly"},
        {"maps with its position", OperatorIntent::mapsPause(), performLan("P"), {}, bothFeatures, std::nullopt},
        {"clock still syncing",
         OperatorIntent::go(),
         performLan("P"),
         {},
         {performClockSync},
         "Clock synchronization is pending — press again shortly"},
        {"not a cue kind", OperatorIntent::mute(true), performLan("P"), {}, {performClockSync}, std::nullopt},
        {"resync", OperatorIntent::resync(), performLan("P"), {}, {performClockSync}, std::nullopt},
        {"phone that cannot sync its clock",
         OperatorIntent::go(),
         performLan("P"),
         {},
         {},
         "This device's VeskPlayer cannot synchronize its clock; update VeskPlayer"},
        {"brightness to that phone",
         OperatorIntent::brightness(0.5),
         performLan("P"),
         {},
         {},
         "This device's VeskPlayer cannot synchronize its clock; update VeskPlayer"},
        {"rename to that phone", OperatorIntent::rename("Hero"), performLan("P"), {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerformRig rig;
        const std::string name = c.name;
        // These three must keep an unfinished clock, and live() would answer the probes for any
        // phone with the feature. They are linked by hand with the default state instead.
        if (name == "clock still syncing" || name == "not a cue kind" || name == "resync") {
            // Hello and state, but the clock probes go unanswered.
            rig.link(c.phone, c.features);
            rig.deliver(c.phone, WireFrame{WireFrame::State{performState(1)}});
            rig.channels.at(c.phone)->sent.clear();
        } else {
            rig.live(c.phone, c.state, c.features);
        }
        const Uuid press = rig.engine->sendIntent(c.intent, {c.phone});
        const auto records = rig.records(press);
        ASSERT_EQ(records.size(), 1u);
        const CommandRecord& record = records.begin()->second;
        EXPECT_EQ(refusalDetail(record), c.detail);
        const auto sent = rig.requestsTo(c.phone);
        ASSERT_EQ(sent.size(), c.detail ? 0u : 1u);
        if (!c.detail) {
            // Timing is attached exactly when the kind calls for it, so the commands that pass
            // without a synchronized clock must carry none.
            EXPECT_EQ(sent.front().cueTiming.has_value(), requiresCueTiming(c.intent.commandKind()));
            EXPECT_EQ(record.id, sent.front().id);
        }
        if (c.detail) {
            // Being "nothing to do" is kept on the record and not only in its wording.
            EXPECT_EQ(record.isNothingToDoRefusal(), c.nothingToDo);
            EXPECT_EQ(record.kind, c.intent.commandKind());
        }
    }
}

TEST(ControllerCorePerform, MapsCommandsAimAtTheReportedPosition) {
    PerformRig rig;
    // Values unlike the defaults, so a target of rev-9 and step 7 can only come from this phone's
    // report.
    rig.live(performLan("P"), [](WireState& state) {
        state.timelineRevision = "rev-9";
        state.step = 7;
    });
    rig.engine->sendIntent(OperatorIntent::mapsPause(), {performLan("P")});
    const auto requests = rig.requestsTo(performLan("P"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().mapsTarget, (WireMapsTarget{"rev-9", 7}));
    EXPECT_TRUE(requests.front().cueTiming.has_value());
}

// The uncertainty is half the best round trip plus 0.0001 for each second of the sample's age, at
// most 0.5. What the cap cuts off is taken from the phone offset instead.
TEST(ControllerCorePerform, CueTimingGrowsWithTheSampleAgeAndIsCapped) {
    struct Case {
        double roundTrip;
        double expectedUncertainty;
        double offsetShift;
    };
    // Trip 1.4, sample 10 seconds old: 0.7 + 0.001 = 0.701, capped at 0.5, and the 0.201 left over
    // lowers the offset from 2.0 to 1.799. Trip 0.04: 0.02 + 0.001 = 0.021, under the cap, so the
    // offset stays 2.0.
    for (const Case& c : {Case{1.4, 0.5, 0.201}, Case{0.04, 0.021, 0}}) {
        SCOPED_TRACE(c.roundTrip);
        PerformRig rig;
        const PhoneID phone = performLan("P");
        rig.link(phone, {performClockSync});
        // The later trips are twice as long, so the first sample stays the best and its age is
        // known.
        rig.syncClock(phone, 2.0, c.roundTrip, c.roundTrip * 2);
        rig.deliver(phone, WireFrame{WireFrame::State{performState(1)}});
        // The first sample arrived at roundTrip on a clock that began at 0, so it is 10 seconds
        // old now. The later trips end before this: 1.4 + 2.8 + 2.8 = 7.0 against 11.4.
        rig.clock->set(c.roundTrip + 10);
        rig.engine->sendIntent(OperatorIntent::go(), {phone});
        const auto requests = rig.requestsTo(phone);
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_TRUE(requests.front().cueTiming.has_value());
        EXPECT_NEAR(requests.front().cueTiming->uncertainty, c.expectedUncertainty, 1e-9);
        EXPECT_NEAR(requests.front().cueTiming->phoneOffset, 2.0 - c.offsetShift, 1e-9);
        EXPECT_EQ(requests.front().cueTiming->pressedAt, c.roundTrip + 10);
    }
}

TEST(ControllerCorePerform, TouchCancelledLeavesNothingAndResetWhileRecordingWaitsLonger) {
    PerformRig rig;
    rig.live(performLan("R"), [](WireState& state) {
        state.takeState = WireTakeState::recording;
        state.takeID = "take-1";
    });
    rig.live(performLan("I"), [](WireState& state) { state.takeState = WireTakeState::idle; });

    // A cancelled touch leaves neither a request nor a record, unlike a refusal, which is
    // recorded.
    const Uuid cancelled =
        rig.engine->sendIntent(OperatorIntent::touch(WireGesture{WireGesture::Cancelled{}}), {performLan("R")});
    EXPECT_TRUE(rig.records(cancelled).empty());
    EXPECT_TRUE(rig.requestsTo(performLan("R")).empty());

    const Uuid reset = rig.engine->sendIntent(OperatorIntent::reset(), {performLan("R"), performLan("I")});
    const auto records = rig.records(reset);
    // The phone that is recording gets 180 seconds to answer. The idle one in the same press has
    // no lifetime of its own, so the choice is made for each phone and not for the press.
    EXPECT_EQ(records.at(performLan("R")).answerLifetime, 180);
    EXPECT_FALSE(records.at(performLan("I")).answerLifetime.has_value());
    EXPECT_EQ(rig.requestsTo(performLan("R")).size(), 1u);
}

TEST(ControllerCorePerform, FrameTheChannelRefusesSettlesAsLinkLost) {
    PerformRig rig;
    testing::FakeLinkChannel& channel = rig.live(performLan("P"));
    // From now on the channel turns frames away although the link is still listed, so the loss is
    // noticed at the send itself.
    channel.refuses = true;
    const Uuid press = rig.engine->sendIntent(OperatorIntent::go(), {performLan("P")});
    const CommandRecord record = rig.records(press).at(performLan("P"));
    // The record is not settled at once. It stays pending with the loss marked, and a later tick
    // decides the outcome.
    EXPECT_TRUE(record.state.isPending());
    EXPECT_TRUE(record.linkDroppedWhilePending);

    channel.refuses = false;
    // The channel takes frames again and both ticks hear from the phone, yet the command ends as
    // unknown through link loss by 2.5 seconds.
    rig.tickAt(0.5);
    rig.tickAt(2.5);
    const CommandRecord settled = rig.records(press).at(performLan("P"));
    EXPECT_EQ(settled.state, (CommandReceiptState{CommandReceiptState::Unknown{CommandUnknown::linkLost}}));
}

// A nearby seek goes out at once. Over the relay a seek is held for the tick, and for a relay
// phone that is not live it is dropped without a record.
TEST(ControllerCorePerform, RelayMapsSeeksWaitForTheTickOrVanish) {
    PerformRig rig;
    rig.live(performRelay("R"));
    rig.link(performRelay("S"), {performClockSync});  // not live
    rig.live(performLan("L"));
    const Uuid press =
        rig.engine->sendIntent(OperatorIntent::mapsSeek(0.4), {performRelay("R"), performRelay("S"), performLan("L")});
    const auto records = rig.records(press);
    EXPECT_EQ(records.size(), 1u) << "only the nearby phone's seek is in the press";
    EXPECT_TRUE(records.at(performLan("L")).state.isPending());
    EXPECT_TRUE(rig.requestsTo(performRelay("R")).empty());
    EXPECT_TRUE(rig.requestsTo(performRelay("S")).empty());

    // A later position replaces the queued one; a tick a second on sends it
    // as a press of its own, aimed and timed like any maps command.
    const double pressedAt = rig.now().seconds();
    rig.engine->sendIntent(OperatorIntent::mapsSeek(0.7), {performRelay("R")});
    rig.tickAt(pressedAt + 0.5);
    // Half a second is too soon. One second after the press the tick sends a single request with
    // 0.7, which shows that the queued 0.4 was replaced and not sent first.
    EXPECT_TRUE(rig.requestsTo(performRelay("R")).empty());
    rig.tickAt(pressedAt + 1);
    const auto seeks = rig.requestsTo(performRelay("R"));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks.front().command, (WireCommand{WireCommand::MapsSeek{0.7}}));
    EXPECT_EQ(seeks.front().mapsTarget, (WireMapsTarget{"rev-1", 1}));
    EXPECT_TRUE(seeks.front().cueTiming.has_value());
    const CommandRecord record = *rig.engine->ledger().record(seeks.front().id).value();
    // The seek that was held back belongs to a press made when it was sent, so the first press's
    // summary stays as it was.
    EXPECT_NE(record.press, press);
    EXPECT_TRUE(record.state.isPending());
}

TEST(ControllerCorePerform, BlackScreenToggleFollowsEachPhoneOrTheGroup) {
    struct Case {
        const char* name;
        std::vector<std::optional<bool>> reported;  // none: linked without a state
        std::vector<std::optional<bool>> sent;      // none: nothing sent
    };
    // When the phones that reported agree, the whole group gets the one opposite value, and a
    // phone without a state counts as part of it. When they differ, each gets the opposite of its
    // own state, and one without a state has nothing to invert. For such a phone a value under
    // sent stands for a recorded refusal.
    const std::vector<Case> cases{
        {"mixed", {true, false, std::nullopt}, {false, true, std::nullopt}},
        {"all black", {true, true, std::nullopt}, {false, false, false}},
        {"all lit", {false, std::nullopt}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerformRig rig;
        std::vector<PhoneID> phones;
        for (std::size_t n = 0; n < c.reported.size(); ++n) {
            const PhoneID phone = performLan("P" + std::to_string(n));
            phones.push_back(phone);
            if (c.reported[n]) {
                // The value is captured by copy, so the change does not depend on the table entry.
                rig.live(phone, [black = *c.reported[n]](WireState& state) { state.isBlackScreen = black; });
            } else {
                rig.link(phone, {performClockSync});
                rig.channels.at(phone)->sent.clear();
            }
        }
        const Uuid press = rig.engine->toggleBlackScreen(phones);
        const auto records = rig.records(press);
        for (std::size_t n = 0; n < phones.size(); ++n) {
            const auto requests = rig.requestsTo(phones[n]);
            if (!c.reported[n]) {
                // Without a state the phone is not live: a recorded refusal when the
                // group agrees, nothing at all when it is mixed.
                EXPECT_TRUE(requests.empty());
                // The press still has a record for the silent phone when the group agreed, and
                // none when it was mixed.
                EXPECT_EQ(records.contains(phones[n]), c.sent[n].has_value());
                continue;
            }
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests.front().command, (WireCommand{WireCommand::BlackScreen{*c.sent[n]}}));
        }
    }
}

// Extension commands.

ControllerComposition performRigComposition() {
    // The standard composition knows no extension, so these tests build one from the sample
    // feature and its tables. The result is dereferenced unchecked, as the sample tables are
    // expected to build.
    return *ControllerComposition::make({testing::rigFeature}, testing::rigTableSet());
}

// The table marks this kind as a timed cue, so it needs a synchronized clock. The bytes are
// compared as they were sent.
WireExtensionCommand performPan() {
    return WireExtensionCommand{"rigPan", bytesOf(R"({"angle":12.5,"kind":"rigPan"})")};
}

// The counterpart to rigPan: it needs no cue timing but is refused over the relay.
WireExtensionCommand performFeed() {
    return WireExtensionCommand{"rigFeed", bytesOf(R"({"kind":"rigFeed","on":true})")};
}

// Each phone lacks one thing, so the detail on its record shows which check stopped it: N the
// feature, U the clock, X the link. L and R pass for a timed kind, and R fails only for the
// nearby-only one.
TEST(ControllerCorePerform, ExtensionCommandsAreCheckedInOrderAndRecorded) {
    PerformRig rig(performRigComposition());
    const std::string rig_(testing::rigFeature);
    rig.live(performLan("L"), {}, {performClockSync, rig_});
    rig.live(performRelay("R"), {}, {performClockSync, rig_});
    rig.live(performLan("N"), {}, {performClockSync});  // lacks the table's feature
    rig.live(performLan("U"), {}, {rig_});              // cannot time a cue

    const std::vector<PhoneID> all{performLan("L"), performRelay("R"), performLan("N"), performLan("U"),
                                   performLan("X")};

    // An unknown kind is refused everywhere, even where nothing is linked.
    const Uuid unknownKind =
        rig.engine->sendExtensionCommand(testing::rigTableName, WireExtensionCommand{"rigZoom", {}}, all);
    for (const auto& [phone, record] : rig.records(unknownKind)) {
        EXPECT_EQ(refusalDetail(record), "Unsupported extension command") << phone.description();
        // A refused built-in command has an id with the "local-" prefix; here the id must parse as
        // a UUID even though nothing was sent.
        EXPECT_TRUE(Uuid::parse(record.id).has_value()) << "refusals carry a UUID id too";
        EXPECT_EQ(record.extensionTable, testing::rigTableName);
    }
    EXPECT_EQ(rig.records(unknownKind).size(), all.size());

    const Uuid pan = rig.engine->sendExtensionCommand(testing::rigTableName, performPan(), all);
    auto records = rig.records(pan);
    EXPECT_TRUE(records.at(performLan("L")).state.isPending());
    EXPECT_TRUE(records.at(performRelay("R")).state.isPending());
    EXPECT_EQ(refusalDetail(records.at(performLan("N"))), "The device does not support this extension");
    EXPECT_EQ(refusalDetail(records.at(performLan("U"))),
              "This device's VeskPlayer cannot synchronize its clock; update VeskPlayer");
    EXPECT_EQ(refusalDetail(records.at(performLan("X"))), "Device not connected");
    const auto panSent = rig.extensionRequestsTo(performLan("L"));
    ASSERT_EQ(panSent.size(), 1u);
    EXPECT_EQ(panSent.front().id, records.at(performLan("L")).id);
    EXPECT_EQ(panSent.front().command, performPan());
    ASSERT_TRUE(panSent.front().cueTiming.has_value());
    EXPECT_NEAR(panSent.front().cueTiming->phoneOffset, 0.25, 1e-9);

    // A durable nearby-only command: no cue timing needed, not over the relay.
    const Uuid feed = rig.engine->sendExtensionCommand(testing::rigTableName, performFeed(), all);
    records = rig.records(feed);
    EXPECT_EQ(refusalDetail(records.at(performRelay("R"))), "Available nearby, not over the relay");
    // U was refused the timed command above for want of a clock. This kind needs none, so the same
    // phone takes it, and the request has no cue timing.
    EXPECT_TRUE(records.at(performLan("U")).state.isPending());
    const auto feedSent = rig.extensionRequestsTo(performLan("U"));
    ASSERT_EQ(feedSent.size(), 1u);
    EXPECT_FALSE(feedSent.front().cueTiming.has_value());
}

// The window ends 15 seconds after the send: 10 seconds of lifetime and 5 more. The phone is heard
// from at every tick, so the record ends as unanswered and not as link loss.
TEST(ControllerCorePerform, ExtensionRecordWaitsItsLifetimeAndFiveSeconds) {
    PerformRig rig(performRigComposition());
    rig.live(performLan("L"), {}, {performClockSync, testing::rigFeature});
    const double sentAt = rig.now().seconds();
    const Uuid pan = rig.engine->sendExtensionCommand(testing::rigTableName, performPan(), {performLan("L")});
    const std::string id = rig.records(pan).at(performLan("L")).id;

    // The tick sends the pending request again, unchanged, while its window lasts.
    rig.tickAt(sentAt + 1);
    const auto sent = rig.extensionRequestsTo(performLan("L"));
    ASSERT_GE(sent.size(), 2u);
    // Same id and same cue timing as the first time, so the repeat is the same command and not a
    // new one.
    EXPECT_EQ(sent[1], sent[0]);

    // Half-second steps from 1.5 to 14.5. The last moment inside the window, 14.9, and its end at
    // 15 are then checked on their own.
    for (double at = sentAt + 1.5; at < sentAt + 14.9; at += 0.5) rig.tickAt(at);
    rig.tickAt(sentAt + 14.9);
    EXPECT_TRUE(rig.engine->ledger().record(id).value()->state.isPending());
    rig.tickAt(sentAt + 15);
    EXPECT_EQ(rig.engine->ledger().record(id).value()->state,
              (CommandReceiptState{CommandReceiptState::Unknown{CommandUnknown::noAnswer}}));
}

TEST(ControllerCorePerform, ClockEstimateAndExtensionStateReadOuts) {
    // Both read-outs are asked for at different stages of one link: the clock estimate needs
    // samples but no state, and the extension state is empty until the phone has sent one.
    PerformRig rig(performRigComposition());
    const PhoneID phone = performLan("P");
    rig.link(phone, {performClockSync, testing::rigFeature});
    rig.syncClock(phone, 1.5, 0.02, 0.03);
    // Still syncing: no state yet, but the estimate is there.
    const auto estimate = rig.engine->phoneClockEstimate(phone);
    ASSERT_TRUE(estimate.has_value());
    EXPECT_NEAR(estimate->phoneOffset, 1.5, 1e-9);
    // The best sample was taken at 0.02 s; no cap applies to the read-out.
    rig.clock->set(10.02);
    // Sample taken at 0.02, read at 10.02: half of the 0.02 trip is 0.01, and 10 seconds of age
    // add 0.001, which makes 0.011.
    EXPECT_NEAR(rig.engine->phoneClockEstimate(phone)->uncertainty, 0.01 + 0.0001 * 10, 1e-9);
    EXPECT_FALSE(rig.engine->phoneClockEstimate(performLan("none")).has_value());

    EXPECT_FALSE(rig.engine->extensionState(phone, testing::rigTableName).has_value());
    // The phone reports its own state first, so the extension state comes from a phone that is
    // live.
    rig.deliver(phone, WireFrame{WireFrame::State{performState(1)}});
    const WireExtensionState status{
        testing::rigTableName, 1,
        WireExtensionCommand{"rigStatus", bytesOf(R"({"angle":3,"kind":"rigStatus","presets":[]})")}};
    rig.deliver(phone, WireFrame{WireFrame::ExtState{status}});
    EXPECT_EQ(rig.engine->extensionState(phone, testing::rigTableName), status);
    EXPECT_FALSE(rig.engine->extensionState(phone, "other").has_value());
}

// The controlled flag.

std::vector<bool> performFlagsSent(const PerformRig& rig, const PhoneID& phone) {
    // The values in sending order, other commands left out. A flag repeated after no answer would
    // be listed again, so the exact lists below hold only while the clock stands still.
    std::vector<bool> flags;
    for (const WireCommandRequest& request : rig.requestsTo(phone)) {
        if (const auto* flag = std::get_if<WireCommand::SetControlled>(&request.command.payload)) {
            flags.push_back(flag->controlled);
        }
    }
    return flags;
}

// The flag is sent when it differs from the last one sent on that link, not each time the set is
// given. That is why the lists grow by one for a phone whose membership changed and stay the same
// for the others.
TEST(ControllerCorePerform, ControlledFlagFollowsTheCheckedSet) {
    PerformRig rig;
    const PhoneID a = performLan("A");
    const PhoneID b = performLan("B");
    const PhoneID plain = performLan("C");
    rig.live(a);
    rig.live(b);
    rig.live(plain, {}, {performClockSync});

    // The first live moment already tells each phone it is not controlled.
    EXPECT_TRUE(performFlagsSent(rig, a).empty()) << "the helper cleared the sends";
    rig.engine->setControlledPhones({a});
    EXPECT_EQ(performFlagsSent(rig, a), std::vector<bool>{true});
    EXPECT_TRUE(performFlagsSent(rig, b).empty()) << "false was sent when it went live";
    EXPECT_TRUE(performFlagsSent(rig, plain).empty()) << "no operator-control feature";
    EXPECT_TRUE(rig.engine->isControlled(a));
    EXPECT_FALSE(rig.engine->isControlled(b));

    rig.engine->setControlledPhones({a});
    EXPECT_EQ(performFlagsSent(rig, a).size(), 1u) << "the same set sends nothing";

    rig.engine->setControlledPhones({b});
    EXPECT_EQ(performFlagsSent(rig, a), (std::vector<bool>{true, false}));
    EXPECT_EQ(performFlagsSent(rig, b), std::vector<bool>{true});
    // A is added while B stays in the set, so only A hears of it: its list ends true, false, true,
    // and B's still holds its single true.
    rig.engine->setControlledPhones({a, b});
    EXPECT_EQ(performFlagsSent(rig, a), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(performFlagsSent(rig, b), std::vector<bool>{true});

    const auto& link = Access::links(*rig.engine).at(a);
    EXPECT_EQ(link.controlSent, true);
    // The link remembers the request that carried its last flag. Through that id the engine can
    // look up in the ledger whether the flag was answered.
    EXPECT_EQ(link.controlRequestID, rig.requestsTo(a).back().id);
    const CommandRecord record = *rig.engine->ledger().record(*link.controlRequestID).value();
    EXPECT_TRUE(record.state.isPending());
    // The flag does not depend on where the phone stands in the scene, so its record names no
    // revision.
    EXPECT_FALSE(record.aimedRevision.has_value());
}

TEST(ControllerCorePerform, UnansweredControlledFlagGoesAgainUnderANewID) {
    PerformRig rig;
    const PhoneID a = performLan("A");
    rig.live(a);
    rig.engine->setControlledPhones({a});
    const std::string first = rig.requestsTo(a).back().id;

    // Ticks within its answer time send nothing new; once it is unknown the
    // next tick sends the flag again.
    double at = rig.now().seconds();
    // Goes on in half-second ticks until the record is no longer pending, without fixing how long
    // that takes. The limit of 60 keeps the loop from running on if it never settles.
    while (rig.engine->ledger().record(first).value()->state.isPending()) {
        at += 0.5;
        rig.tickAt(at);
        ASSERT_LT(at, 60) << "never timed out";
    }
    rig.tickAt(at + 0.5);
    std::vector<std::string> ids;
    for (const WireCommandRequest& request : rig.requestsTo(a)) {
        if (std::holds_alternative<WireCommand::SetControlled>(request.command.payload)) ids.push_back(request.id);
    }
    // The list may hold the first id more than once, as a pending request can be repeated. What
    // matters is that the last id is a new one and that the link now follows it.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_NE(ids.back(), first);
    EXPECT_EQ(Access::links(*rig.engine).at(a).controlRequestID, ids.back());
    EXPECT_TRUE(rig.engine->ledger().record(ids.back()).value()->state.isPending());

    // An answered flag is left alone.
    rig.deliver(a, WireFrame{WireFrame::CommandReceipt{WireReceipt{ids.back(), WireOutcome{WireOutcome::Applied{}}}}});
    const std::size_t before = rig.requestsTo(a).size();
    // Sixty ticks are 30 seconds of engine time. With the receipt in, no further request of any
    // kind goes to the phone.
    for (int n = 1; n <= 60; ++n) rig.tickAt(at + 0.5 + n * 0.5);
    EXPECT_EQ(rig.requestsTo(a).size(), before);
}

TEST(ControllerCorePerform, NewLinkGetsTheCurrentFlagWhenItGoesLive) {
    PerformRig rig;
    const PhoneID a = performLan("A");
    // The set may name a phone that has no link yet. It is kept, and applies to the link that
    // comes later.
    rig.engine->setControlledPhones({a});
    testing::FakeLinkChannel& channel = rig.link(a, {performControl});
    EXPECT_TRUE(performFlagsSent(rig, a).empty()) << "not before the phone is live";
    // A hello and a state are enough to be live for the flag; this phone lacks the clock feature.
    // It gets true at once, with no false before it.
    rig.deliver(a, WireFrame{WireFrame::State{performState(1)}});
    EXPECT_EQ(performFlagsSent(rig, a), std::vector<bool>{true});
    (void)channel;
}

}  // namespace
}  // namespace vesk
