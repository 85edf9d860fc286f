/*
 * Drives a controller's session with one phone through scripted frames and ticks and checks the
 * effects it hands back. start, receive and tick take the instant as an argument, so the tests
 * choose times freely and need no waiting or network. Small builders make the incoming frames and
 * the matching expected effects, and play runs a script of them against a session that makeSession
 * built. Larger tests then cover the hello and its refusals, silence on the nearby and relay
 * routes, clock probes and the offset drawn from them, rundown assembly, and extension states. A
 * session has to be started and given an acceptable hello before most other frames have an effect,
 * so nearly all tests open that way.
 */
#include "ControllerCore/Engine/PeerSession.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/WireExtensionSamples.hpp"
#include "support/ControllerTestInstants.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace vesk {

// Readable failures: the effect's case, and the payload where it is short.
void PrintTo(const PeerSession::Effect& effect, std::ostream* out) {
    // Indexed by the variant's index, so the words have to stay in the order of the alternatives
    // of Effect::value. An alternative added or moved there needs the same change here, or
    // failures print the wrong word.
    static constexpr const char* names[] = {"send",           "helloAccepted", "extensionState",  "stateChanged",
                                            "rundownChanged", "receipt",       "livenessChanged", "close",
                                            "becameOperable", "requestResync"};
    *out << names[effect.value.index()];
    if (const auto* send = std::get_if<PeerSession::Effect::Send>(&effect.value)) {
        *out << "(" << rawValue(send->frame.type());
        // A bare ping prints just its frame type, while one with a probe also prints its send
        // time. That tells apart two pings that would otherwise look the same in a failed
        // comparison.
        if (const auto* ping = std::get_if<WireFrame::Ping>(&send->frame.value); ping && ping->probe) {
            *out << " probe " << ping->probe->sentAt;
        }
        *out << ")";
    } else if (const auto* close = std::get_if<PeerSession::Effect::Close>(&effect.value)) {
        *out << "(" << close->reason.message() << ")";
    } else if (const auto* state = std::get_if<PeerSession::Effect::StateChanged>(&effect.value)) {
        *out << "(seq " << state->state.stateSeq << ")";
    } else if (const auto* liveness = std::get_if<PeerSession::Effect::LivenessChanged>(&effect.value)) {
        *out << "(" << static_cast<int>(liveness->liveness) << ")";
    }
}

namespace {

using Effect = PeerSession::Effect;
using Effects = PeerSession::Effects;
using Liveness = WireHeartbeat::Liveness;

constexpr const char* phoneName = "PHONE-1";

// Announces all the supported features plus the extras. Extension tests pass the rig feature here,
// because the controller's own hello has to name it too.
WireHello controllerHello(std::vector<std::string> extra = {}) {
    std::vector<std::string> features(WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end());
    features.insert(features.end(), extra.begin(), extra.end());
    return WireHello::make(WireRole::controller, "CONTROLLER", "Desk", "linux", "1.0", features, std::nullopt, 1, 1);
}

// The feature list decides how the session pings this phone: with clock-sync-v1 its pings carry
// probes, and with an empty list they are bare. Passing a list replaces the default, so a phone
// given just the rig feature has no clock sync.
WireHello phoneHello(std::vector<std::string> features = {"clock-sync-v1"}) {
    return WireHello::make(WireRole::phone, phoneName, "Hero", "ios", "3.2", std::move(features), std::nullopt, 1, 1);
}

WireFrame hello(WireHello h = phoneHello()) {
    return WireFrame{WireFrame::Hello{std::move(h)}};
}

// A revision of nullopt stands for a phone that reports no timeline, in which case no rundown
// counts as current.
WireState stateWith(std::int64_t seq, std::optional<std::string> revision = "rev-1") {
    return WireState{.stateSeq = seq,
                     .deviceName = "Hero",
                     .timelineRevision = std::move(revision),
                     .step = 1,
                     .surface = "messages"};
}
WireFrame state(std::int64_t seq, std::optional<std::string> revision = "rev-1") {
    return WireFrame{WireFrame::State{stateWith(seq, std::move(revision))}};
}

// sentAt is the controller's own time at sending. In expected effects it therefore equals the time
// of the step that triggers the probe.
WireFrame probePing(double sentAt) {
    return WireFrame{WireFrame::Ping{WireClockPing{sentAt}}};
}
WireFrame barePing() {
    return WireFrame{WireFrame::Ping{}};
}
// sentAt echoes the probe being answered and is in controller time. The other two are readings of
// the phone's clock, taken when the probe came in and when the answer went out.
WireFrame pong(double sentAt, double receivedAt, double repliedAt) {
    return WireFrame{WireFrame::Pong{WireClockPong{sentAt, receivedAt, repliedAt}}};
}

Effect send(WireFrame frame) {
    return Effect{Effect::Send{std::move(frame)}};
}
Effect accepted(WireHello h = phoneHello()) {
    return Effect{Effect::HelloAccepted{std::move(h)}};
}
// Built from the same stateWith and the same default revision as state(), so state(7) in gives
// exactly changed(7) out. If one default changes, the other has to follow.
Effect changed(std::int64_t seq, std::optional<std::string> revision = "rev-1") {
    return Effect{Effect::StateChanged{stateWith(seq, std::move(revision))}};
}
Effect operable() {
    return Effect{Effect::BecameOperable{}};
}
Effect closed(PeerSessionClose reason) {
    return Effect{Effect::Close{std::move(reason)}};
}
Effect liveness(Liveness l) {
    return Effect{Effect::LivenessChanged{l}};
}
// A clash between rundown pages is the one resync reason these tests expect.
Effect resync() {
    return Effect{Effect::RequestResync{ResyncReason::rundownConflict}};
}

// Starts without a rundown from an earlier link. The test of a carried rundown builds its session
// directly for that reason.
PeerSession makeSession(PhoneID::Route route, const WireTableSet& tables = WireTableSet::baseline(),
                        WireHello local = controllerHello()) {
    return PeerSession(PhoneID{route, phoneName}, std::move(local), std::nullopt, tables);
}

// One step of a script: a frame from the phone, or a tick when there is none,
// at a time, and the effects it must give.
struct Step {
    double time;
    std::optional<WireFrame> frame;
    // Compared as a whole list, so order counts and an extra effect fails the step. An empty list
    // claims that nothing at all comes out.
    Effects expected;
};
Step tick(double time, Effects expected = {}) {
    return Step{time, std::nullopt, std::move(expected)};
}
Step in(double time, WireFrame frame, Effects expected = {}) {
    return Step{time, std::move(frame), std::move(expected)};
}

// Starts the session at 0 and plays the script.
void play(PeerSession& session, const std::vector<Step>& script, const char* name) {
    // The hello goes out from start itself, before anything is heard from the phone. A failed
    // ASSERT leaves just this helper, and the calling test carries on with its own checks.
    ASSERT_EQ(session.start(at(0)), Effects{send(WireFrame{WireFrame::Hello{session.localHello()}})}) << name;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const Step& step = script[i];
        const Effects effects = step.frame ? session.receive(*step.frame, at(step.time)) : session.tick(at(step.time));
        // EXPECT rather than ASSERT lets the rest of the script run after a mismatch. Later
        // failures may then be mere consequences, so read the lowest step number first.
        EXPECT_EQ(effects, step.expected) << name << ", step " << i << " at " << step.time;
    }
}

// Runs each script on a fresh session and then checks whether it ended live, meaning a hello and
// then a state were taken and the session has not closed.
TEST(PeerSession, HelloStateAndTheirOrder) {
    struct Script {
        const char* name;
        PhoneID::Route route;
        std::vector<Step> steps;
        bool live;
    };
    // States count by sequence number: after 7, a second 7 and a late 3 are dropped, and 9 is
    // taken. Operability is announced with the first state after a hello, not with later ones.
    // Pings come 2 s apart, so a hello at 1 gives pings at 3 and 5 but none at 4. In the relay
    // script with three hellos, the last comes at 5: at 14.9 the phone has been silent for 9.9 s
    // and is suspect, and at 15 the 10 s allowed for a state are over.
    const Script scripts[] = {
        {"accepted hello, states in and out of order",
         PhoneID::Route::lan,
         {
             in(1, hello(), {accepted(), send(probePing(1))}),
             in(2, state(7), {changed(7), operable()}),
             in(2.5, state(7)),
             in(2.6, state(3)),
             in(3, state(9), {changed(9)}),
         },
         true},
        {"hello without clock sync sends no probe",
         PhoneID::Route::lan,
         {
             in(1, hello(phoneHello({})), {accepted(phoneHello({}))}),
             tick(3, {send(barePing())}),
             tick(4),
             tick(5, {send(barePing())}),
         },
         false},
        {"nearby: a frame before the hello",
         PhoneID::Route::lan,
         {in(1, state(1), {closed(PeerSessionClose::protocolViolation("state before hello"))}), in(2, hello())},
         false},
        {"nearby: a second hello",
         PhoneID::Route::lan,
         {in(1, hello(), {accepted(), send(probePing(1))}),
          in(2, hello(), {closed(PeerSessionClose::protocolViolation("a second hello"))})},
         false},
        {"relay: frames before the hello are ignored",
         PhoneID::Route::relay,
         {in(1, state(1)), in(2, pong(0, 0, 0)), in(3, hello(), {accepted(), send(probePing(3))}),
          in(4, state(1), {changed(1), operable()})},
         true},
        {"relay: a new hello starts the numbering again and needs a state in time",
         PhoneID::Route::relay,
         {
             in(1, hello(phoneHello({})), {accepted(phoneHello({}))}),
             in(2, state(7), {changed(7), operable()}),
             in(3, hello(phoneHello({})), {accepted(phoneHello({}))}),
             in(4, state(1), {changed(1), operable()}),
             in(5, hello(phoneHello({})), {accepted(phoneHello({}))}),
             tick(14.9, {liveness(Liveness::suspect), send(barePing())}),
             tick(15, {closed(PeerSessionClose::noState())}),
         },
         false},
        {"forbidden frames from a phone",
         PhoneID::Route::lan,
         {in(1, hello(), {accepted(), send(probePing(1))}),
          in(2, barePing(), {closed(PeerSessionClose::protocolViolation("ping from a device"))})},
         false},
    };
    for (const Script& script : scripts) {
        PeerSession session = makeSession(script.route);
        play(session, script.steps, script.name);
        EXPECT_EQ(session.isLive(), script.live) << script.name;
    }

    // Commands go from controller to phone, so a phone that sends one breaks the protocol even on
    // the relay route, which is lenient about frames before the hello.
    for (WireFrame frame : {WireFrame{WireFrame::CommandRequest{}}, WireFrame{WireFrame::ExtCommandRequest{}}}) {
        PeerSession session = makeSession(PhoneID::Route::relay);
        session.start(at(0));
        session.receive(hello(), at(1));
        // The close reason begins with the wire name of the frame type, so the expected text is
        // built from the frame and not typed twice.
        const std::string word(rawValue(frame.type()));
        EXPECT_EQ(session.receive(frame, at(2)),
                  Effects{closed(PeerSessionClose::protocolViolation(word + " from a device"))});
        EXPECT_TRUE(session.isClosed());
        // A closed session stays silent: neither a tick long past all timeouts nor a state with a
        // high number brings out another effect.
        EXPECT_EQ(session.tick(at(100)), Effects{});
        EXPECT_EQ(session.receive(state(50), at(3)), Effects{});
    }
}

TEST(PeerSession, StateTimeoutCountsFromTheHello) {
    // The limit is 10 s, and reaching it exactly is too late. A state at 109.9 keeps the session,
    // while in the second pair 110.0 merely marks that no state is sent.
    for (const auto& [stateAt, expectLive] : {std::pair{109.9, true}, std::pair{110.0, false}}) {
        PeerSession session = makeSession(PhoneID::Route::relay);
        // Starting a second before the hello shows where the count begins. Counted from here the
        // limit would fall at 109, and the state at 109.9 would come too late.
        session.start(at(99));
        session.receive(hello(phoneHello({})), at(100));
        // Keep the relay phone heard without giving it a state.
        session.receive(WireFrame{WireFrame::Pong{}}, at(105));
        if (stateAt < 110) {
            EXPECT_EQ(session.receive(state(1), at(stateAt)), (Effects{changed(1), operable()}));
        }
        // The pong at 105 leaves 5 s of silence, below the 6 s that make a relay phone suspect, so
        // no liveness change joins the close. A ping is also due by now, yet the close has to
        // stand alone.
        const Effects effects = session.tick(at(110));
        EXPECT_EQ(session.isLive(), expectLive) << stateAt;
        if (!expectLive) {
            EXPECT_EQ(effects, Effects{closed(PeerSessionClose::noState())});
        }
    }
}

// Each refused hello has to close the session with the right reason, keep no peer hello, and give
// the operator a sentence that offers no reconnect.
TEST(PeerSession, HelloVerdicts) {
    struct Case {
        const char* name;
        WireHello hello;
        PeerSessionClose reason;
        const char* sentence;
    };
    WireHello other = phoneHello();
    other.deviceId = "SOMEONE-ELSE";
    // Wrong in three ways at once: identity, role and version. Expecting the identity verdict
    // fixes the order of the checks, so a stranger is not told to update.
    WireHello otherAndWrong = other;
    otherAndWrong.role = WireRole::controller;
    otherAndWrong.protocolVersion = 0;
    // Both versions are 0, below the controller's 1, so the phone is the side that has to update.
    WireHello older = phoneHello();
    older.protocolVersion = 0;
    older.minProtocolVersion = 0;
    // Its minimum of 2 is above the controller's 1, so this side has to update. The close carries
    // the phone's version 3, not its minimum.
    WireHello newer = phoneHello();
    newer.protocolVersion = 3;
    newer.minProtocolVersion = 2;
    WireHello controller = phoneHello();
    controller.role = WireRole::controller;
    const Case cases[] = {
        {"another device", other, PeerSessionClose::identityMismatch(),
         "The connected device has a different identity. Disconnected."},
        {"another device, identity first", otherAndWrong, PeerSessionClose::identityMismatch(),
         "The connected device has a different identity. Disconnected."},
        {"older phone", older, PeerSessionClose::incompatible(0, WireHandshake::Update::peer),
         "That device has an older VeskPlayer. Update VeskPlayer on it."},
        {"newer phone", newer, PeerSessionClose::incompatible(3, WireHandshake::Update::thisDevice),
         "That device has a newer VeskPlayer. Update VeskController (Help \u203A VeskController Website)."},
        {"not a phone", controller, PeerSessionClose::wrongRole(WireRole::controller),
         "This device is not running VeskPlayer."},
    };
    for (const Case& c : cases) {
        // The relay forgives early frames, but it judges a hello as strictly as the nearby route
        // does.
        for (PhoneID::Route route : {PhoneID::Route::lan, PhoneID::Route::relay}) {
            PeerSession session = makeSession(route);
            session.start(at(0));
            EXPECT_EQ(session.receive(hello(c.hello), at(1)), Effects{closed(c.reason)}) << c.name;
            EXPECT_EQ(session.phase(), PeerSession::Phase{PeerSession::Phase::Closed{c.reason}}) << c.name;
            // A refused hello is not kept, so callers cannot mistake its sender for the connected
            // phone.
            EXPECT_EQ(session.peerHello(), std::nullopt) << c.name;
            EXPECT_EQ(c.reason.operatorMessage("linux"), c.sentence) << c.name;
            EXPECT_FALSE(c.reason.isRecoverable()) << c.name;
        }
    }
}

TEST(PeerSessionClose, SentencesAndRecovery) {
    // This reason has a sentence that depends on the platform: a controller running on iOS is
    // itself VeskPlayer, so the text names that app. On macOS and Linux it equals the plain
    // message.
    const PeerSessionClose newer = PeerSessionClose::incompatible(2, WireHandshake::Update::thisDevice);
    EXPECT_EQ(newer.operatorMessage("ios"),
              "That device has a newer VeskPlayer. Update VeskPlayer on this device to control it.");
    EXPECT_EQ(newer.operatorMessage("macos"), newer.message());
    EXPECT_EQ(newer.operatorMessage("linux"), newer.message());

    struct Case {
        PeerSessionClose reason;
        const char* sentence;
        bool recoverable;
    };
    // Reasons that a new link may cure are recoverable. A wrong role is not, since the same device
    // would be refused again.
    const Case cases[] = {
        {PeerSessionClose::protocolViolation("state before hello"),
         "The device broke the remote protocol (state before hello). Reconnecting.", true},
        {PeerSessionClose::local("The link was replaced."), "The link was replaced.", true},
        {PeerSessionClose::dead(), "The device stopped answering.", true},
        {PeerSessionClose::noState(), "The device connected but never sent its state.", true},
        {PeerSessionClose::wrongRole(WireRole::controller), "This device is not running VeskPlayer.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reason.message(), c.sentence);
        EXPECT_EQ(c.reason.operatorMessage("ios"), c.sentence);
        EXPECT_EQ(c.reason.isRecoverable(), c.recoverable) << c.sentence;
    }

    // The session has not been started, and close still works. The first reason wins: a second
    // close gives no effect and does not replace it.
    PeerSession session = makeSession(PhoneID::Route::lan);
    EXPECT_EQ(session.close(PeerSessionClose::local("Bye.")), Effects{closed(PeerSessionClose::local("Bye."))});
    EXPECT_EQ(session.close(PeerSessionClose::dead()), Effects{});
    EXPECT_EQ(session.phase(), PeerSession::Phase{PeerSession::Phase::Closed{PeerSessionClose::local("Bye.")}});
    // Shows that closed phases compare by their reason too. Without that, the phase checks in
    // these tests would pass for any close.
    EXPECT_NE(session.phase(), PeerSession::Phase{PeerSession::Phase::Closed{PeerSessionClose::dead()}});
}

// Plays silence up to the limits of both routes. Nearby, 6 s without a frame is the end. On the
// relay, 6 s makes the phone suspect and 15 s ends the session.
TEST(PeerSession, SilenceOnEachRoute) {
    struct Script {
        const char* name;
        PhoneID::Route route;
        std::vector<Step> steps;
    };
    // In the long relay script the state at 1 is the last thing heard, so suspicion falls at 7 and
    // is not repeated by the tick at 9. The state at 9.5 first reports the phone alive and then
    // the change, and it restarts the count: suspect at 15.5, dead at 24.5. Before a hello no
    // pings go out, and silence counts from the start; the relay's stray state at 5.95 and ping at
    // 10 do not extend it.
    const Script scripts[] = {
        {"nearby: dead at exactly 6 s",
         PhoneID::Route::lan,
         {in(0, hello(phoneHello({})), {accepted(phoneHello({}))}), tick(2, {send(barePing())}),
          tick(4, {send(barePing())}), tick(5.9), tick(6, {closed(PeerSessionClose::dead())}), tick(7)}},
        {"nearby: no hello, no ping, dead at 6 s",
         PhoneID::Route::lan,
         {tick(2), tick(5.9), tick(6, {closed(PeerSessionClose::dead())})}},
        {"relay: suspect once, alive again, then dead alone",
         PhoneID::Route::relay,
         {
             in(0, hello(phoneHello({})), {accepted(phoneHello({}))}),
             in(1, state(1), {changed(1), operable()}),
             tick(6.9, {send(barePing())}),
             tick(7, {liveness(Liveness::suspect)}),
             tick(9, {send(barePing())}),
             in(9.5, state(2), {liveness(Liveness::alive), changed(2)}),
             tick(15, {send(barePing())}),
             tick(15.5, {liveness(Liveness::suspect)}),
             tick(24.4, {send(barePing())}),
             tick(24.5, {closed(PeerSessionClose::dead())}),
         }},
        {"relay: no hello, suspect at 6 s and dead at 15 s; other frames do not count",
         PhoneID::Route::relay,
         {tick(5.9), in(5.95, state(1)), tick(6, {liveness(Liveness::suspect)}), in(10, barePing()), tick(14.9),
          tick(15, {closed(PeerSessionClose::dead())})}},
    };
    for (const Script& script : scripts) {
        PeerSession session = makeSession(script.route);
        play(session, script.steps, script.name);
        EXPECT_TRUE(session.isClosed()) << script.name;
    }
}

// A phone whose clock is 2 s ahead answers each probe after a trip of
// roundTrip seconds, holding it for none of that.
WireFrame answer(double sentAt, double roundTrip, double offset = 2.0) {
    // Both phone readings are the midpoint of the trip plus the offset. For a probe at 0 and a
    // trip of 1.4 they are 2.7, and the offset is the mean of 2.7 - 0 and 2.7 - 1.4, which is 2.0.
    // The caller has to deliver the pong at sentAt + roundTrip, or the numbers no longer fit.
    return pong(sentAt, sentAt + roundTrip / 2 + offset, sentAt + roundTrip / 2 + offset);
}

// Follows clock sync from the first probe to the offset used for a cue. After the hello, each
// answer brings the next probe at once until three fresh samples exist; then probes return to the
// 2 s ping rhythm, here from 2.8 to 4.8.
TEST(PeerSession, ClockBurstEstimateAndCueTiming) {
    PeerSession session = makeSession(PhoneID::Route::lan);
    play(session,
         {
             in(0, hello(), {accepted(), send(probePing(0))}),
             in(1.4, answer(0, 1.4), {send(probePing(1.4))}),
             in(2.8, answer(1.4, 1.4), {send(probePing(2.8))}),
             // The third fresh sample ends the burst.
             in(4.2, answer(2.8, 1.4)),
             tick(4.3),
             tick(4.8, {send(probePing(4.8))}),
         },
         "burst");
    ASSERT_EQ(session.clockSamples().size(), 3u);
    // Each trip took 1.4 s, so each sample is uncertain by half of that, 0.7. On equal uncertainty
    // the earliest sample is kept, here the one that arrived at 1.4.
    const auto estimate = session.clockEstimate(at(11.4));
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->offset, 2.0, 1e-9);
    EXPECT_NEAR(estimate->uncertainty, 0.7, 1e-9);
    EXPECT_EQ(estimate->at, at(1.4));

    // The worked example: offset 2.0, uncertainty 0.7, sample 10 s old.
    const auto timing = session.cueTiming(at(11), at(11.4));
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->pressedAt, 11);
    EXPECT_NEAR(timing->phoneOffset, 1.799, 1e-9);
    EXPECT_NEAR(timing->uncertainty, 0.5, 1e-12);
    // The plain sample shows the same ageing without the cap: the offset stays at 2.0 and the
    // uncertainty is the full 0.701.
    const auto sample = session.clockSample(at(11.4));
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->phoneOffset, 2.0, 1e-9);
    EXPECT_NEAR(sample->uncertainty, 0.701, 1e-9);

    // Below the cap nothing is taken off the offset.
    PeerSession quick = makeSession(PhoneID::Route::lan);
    quick.start(at(0));
    quick.receive(hello(), at(0));
    // Gives three answers, sent at 0, 0.1 and 0.2. Each arrives just as the next probe leaves, so
    // every echo matches an outstanding probe.
    for (double sent = 0; sent < 0.3; sent += 0.1) quick.receive(answer(sent, 0.1, -1.0), at(sent + 0.1));
    const auto quickTiming = quick.cueTiming(at(1), at(1));
    ASSERT_TRUE(quickTiming);
    EXPECT_NEAR(quickTiming->phoneOffset, -1.0, 1e-9);
    // Half the 0.1 s trip, plus the ageing of the first sample from 0.1 to 1.
    EXPECT_NEAR(quickTiming->uncertainty, 0.05 + 0.9 * 0.0001, 1e-9);

    // Fresh while younger than 15 s: by 16.5 the first sample has aged out.
    EXPECT_EQ(session.freshClockSampleCount(at(16.25)), 3);
    // At 16.25 the sample from 1.4 is 14.85 s old and counts; at 16.5 it is 15.1 s old and does
    // not. The two left are too few for an estimate, so no cue timing is given either.
    EXPECT_EQ(session.freshClockSampleCount(at(16.5)), 2);
    EXPECT_EQ(session.clockEstimate(at(16.5)), std::nullopt);
    EXPECT_EQ(session.cueTiming(at(16.5), at(16.5)), std::nullopt);
}

// Checks which sample the estimate rests on and that at most four are kept.
TEST(PeerSession, BestSampleAndTheFifthDropsTheFirst) {
    PeerSession session = makeSession(PhoneID::Route::lan);
    session.start(at(0));
    session.receive(hello(), at(0));
    // Round trips of 0.06, 0.02, 0.02: uncertainties 0.03, 0.01, 0.01.
    session.receive(answer(0, 0.06), at(0.06));
    session.receive(answer(0.06, 0.02), at(0.08));
    session.receive(answer(0.08, 0.02), at(0.1));
    auto estimate = session.clockEstimate(at(1));
    ASSERT_TRUE(estimate);
    // The least uncertain sample wins over the first one, and of the two equal ones the earlier is
    // taken.
    EXPECT_EQ(estimate->at, at(0.08));

    // The regular pings carry probes now; two more answers make five samples.
    for (double t : {2.5, 4.5}) {
        ASSERT_EQ(session.tick(at(t)), Effects{send(probePing(t))});
        // Three fresh samples already exist, so these answers are stored without setting off
        // another probe.
        EXPECT_EQ(session.receive(answer(t, 0.5), at(t + 0.5)), Effects{});
    }
    ASSERT_EQ(session.clockSamples().size(), 4u);
    // Samples arrived at 0.06, 0.08, 0.1, 3.0 and 5.0. The oldest made room for the fifth, even
    // though the list is not ordered by quality.
    EXPECT_EQ(session.clockSamples().front().at, at(0.08));
    EXPECT_EQ(session.clockSamples().back().at, at(5.0));
}

// Separates two outcomes that both leave no sample: a pong that matches no probe and leaves it
// outstanding, and one that uses up its probe but yields no usable reading.
TEST(PeerSession, PongsThatDoNotMakeASample) {
    struct Case {
        const char* name;
        WireFrame pong;
        double arrives;
        bool probeSpent;
        bool sample;
    };
    // The probe leaves at 10. An answer held for 0.5 s within a trip of 0.2 s is impossible, and
    // two readings of 1.7e308 add up past the range of a double. Both still use up the probe,
    // whereas readings that run backwards, an arrival at 9.9 or a missing reading leave it
    // waiting.
    const Case cases[] = {
        {"echo 0.0000005 s off matches", pong(10.0000005, 12, 12), 10.2, true, true},
        {"echo 0.000002 s off does not", pong(10.000002, 12, 12), 10.2, false, false},
        {"phone readings backwards", pong(10, 12, 11.9), 10.2, false, false},
        {"answer before the probe left", pong(10, 12, 12), 9.9, false, false},
        {"held longer than the trip", pong(10, 12, 12.5), 10.2, true, false},
        {"offset too large for a number", pong(10, 1.7e308, 1.7e308), 10.2, true, false},
        {"pong without readings", WireFrame{WireFrame::Pong{}}, 10.2, false, false},
    };
    for (const Case& c : cases) {
        PeerSession session = makeSession(PhoneID::Route::lan);
        session.start(at(9));
        session.receive(hello(), at(10));
        ASSERT_EQ(session.outstandingClockProbes(), std::vector<ControllerInstant>{at(10)});
        const Effects effects = session.receive(c.pong, at(c.arrives));
        EXPECT_EQ(session.clockSamples().size(), c.sample ? 1u : 0u) << c.name;
        // Whether the next probe goes out depends on the probe being used up, not on a sample
        // coming of it.
        if (c.probeSpent) {
            // The burst goes on with the next probe.
            EXPECT_EQ(effects, Effects{send(probePing(c.arrives))}) << c.name;
            EXPECT_EQ(session.outstandingClockProbes(), std::vector<ControllerInstant>{at(c.arrives)}) << c.name;
        } else {
            EXPECT_EQ(effects, Effects{}) << c.name;
            EXPECT_EQ(session.outstandingClockProbes(), std::vector<ControllerInstant>{at(10)}) << c.name;
        }
    }
}

TEST(PeerSession, UnansweredProbesAreForgottenAfterFifteenSeconds) {
    PeerSession session = makeSession(PhoneID::Route::lan);
    session.start(at(0));
    session.receive(hello(), at(0));
    session.receive(state(1), at(0));
    for (double t = 2; t <= 16; t += 2) {
        // Pongs without readings match no probe, so the probes pile up as the test needs. They
        // also keep the nearby phone from being declared dead after 6 s.
        session.receive(WireFrame{WireFrame::Pong{}}, at(t - 0.5));  // heard, but no answers
        session.tick(at(t));
    }
    // Probes at 0, 2, ..., 16: at 16 only the one at 0 is older than 15 s, and
    // it was dropped when the probe at 16 went out.
    const auto& probes = session.outstandingClockProbes();
    ASSERT_FALSE(probes.empty());
    // At 16 the probe from 2 is 14 s old and is kept, while the one from 0 is 16 s old.
    EXPECT_EQ(probes.front(), at(2));
    EXPECT_EQ(probes.back(), at(16));
}

// Beat ids are the prefix and the row number. Two calls with the same revision and count but
// different prefixes thus give pages that cover the same rows and disagree on every id.
std::vector<WireFrame> rundownPages(const std::string& revision, std::int64_t count, const char* prefix = "b") {
    std::vector<WireBeatSummary> beats;
    for (std::int64_t i = 0; i < count; ++i) beats.push_back(WireBeatSummary{prefix + std::to_string(i), "message"});
    std::vector<WireFrame> frames;
    auto pages = WireRundown::pages(revision, "Scene", beats);
    for (WireRundownPage& page : *pages) {
        frames.push_back(WireFrame{WireFrame::Rundown{std::move(page)}});
    }
    return frames;
}

TEST(PeerSession, RundownFromPagesInAnyOrder) {
    PeerSession session = makeSession(PhoneID::Route::lan);
    session.start(at(0));
    session.receive(hello(phoneHello({})), at(0));
    const std::vector<WireFrame> pages = rundownPages("rev-1", 130);
    ASSERT_EQ(pages.size(), 3u);

    // Nothing is announced while rows are missing; the page that fills the last gap brings the one
    // effect.
    EXPECT_EQ(session.receive(pages[2], at(1)), Effects{});
    EXPECT_EQ(session.receive(pages[0], at(1)), Effects{});
    const Effects done = session.receive(pages[1], at(1));
    ASSERT_EQ(done.size(), 1u);
    const auto* changedRundown = std::get_if<Effect::RundownChanged>(&done[0].value);
    ASSERT_TRUE(changedRundown);
    EXPECT_EQ(changedRundown->rundown.timelineRevision, "rev-1");
    EXPECT_EQ(changedRundown->rundown.sceneName, "Scene");
    ASSERT_EQ(changedRundown->rundown.beats.size(), 130u);
    // The last page arrived first, so finding b129 in the last row shows that rows are placed by
    // their offset and not by arrival.
    EXPECT_EQ(changedRundown->rundown.beats[129].id, "b129");
    EXPECT_EQ(session.rundown(), changedRundown->rundown);

    // Published only while the phone's state reports the same revision.
    EXPECT_EQ(session.currentRundown(), std::nullopt);
    session.receive(state(1, "rev-1"), at(2));
    EXPECT_EQ(session.currentRundown(), changedRundown->rundown);
    session.receive(state(2, "rev-2"), at(2));
    EXPECT_EQ(session.currentRundown(), std::nullopt);
    session.receive(state(3, std::nullopt), at(2));
    EXPECT_EQ(session.currentRundown(), std::nullopt);
}

// Two kinds of bad page are told apart: one that contradicts rows already held clears the assembly
// and asks for a resync, and one with an offset that does not fit is ignored.
TEST(PeerSession, ConflictingPagesResetTheAssemblyAndAskForAResync) {
    PeerSession session = makeSession(PhoneID::Route::lan);
    session.start(at(0));
    session.receive(hello(phoneHello({})), at(0));
    const std::vector<WireFrame> pages = rundownPages("rev-1", 130);
    const std::vector<WireFrame> clashing = rundownPages("rev-1", 130, "x");

    EXPECT_EQ(session.receive(pages[0], at(1)), Effects{});
    // The same rows under other ids: every row received so far is dropped.
    EXPECT_EQ(session.receive(clashing[0], at(1)), Effects{resync()});
    // The clashing page is not kept either, so the assembly does not favour one version over the
    // other.
    EXPECT_TRUE(session.assembler().rows.empty());
    // A misaligned page is refused without a reset and changes nothing.
    WireFrame misaligned = pages[1];
    std::get<WireFrame::Rundown>(misaligned.value).page.offset = 5;
    EXPECT_EQ(session.receive(misaligned, at(1)), Effects{});

    // The engine resets before asking for a resync; the resent pages complete.
    session.receive(pages[1], at(1));
    session.resetRundownAssembly();
    EXPECT_TRUE(session.assembler().rows.empty());
    // After a reset the earlier pages are gone, so all three have to come again before the rundown
    // is complete.
    session.receive(pages[0], at(2));
    session.receive(pages[1], at(2));
    const Effects done = session.receive(pages[2], at(2));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Effect::RundownChanged>(done[0].value));
    EXPECT_EQ(session.rundown()->beats.size(), 130u);
}

// A rundown handed over at construction survives the hello and becomes current once the phone
// reports its revision, with no page sent again.
TEST(PeerSession, RundownCarriedFromAnEarlierLinkIsKept) {
    const PhoneRundown earlier{"rev-1", "Scene", {WireBeatSummary{"b0", "message"}}};
    PeerSession session(PhoneID{PhoneID::Route::lan, phoneName}, controllerHello(), earlier, WireTableSet::baseline());
    session.start(at(0));
    session.receive(hello(), at(0));
    session.receive(state(1), at(1));
    EXPECT_EQ(session.currentRundown(), earlier);
}

TEST(PeerSession, ReceiptsPassThrough) {
    PeerSession session = makeSession(PhoneID::Route::lan);
    session.start(at(0));
    session.receive(hello(phoneHello({})), at(0));
    // Has to come out unchanged as a single effect. The phone has sent no state at this point, so
    // receipts do not wait for one.
    const WireReceipt receipt{"CMD-1", WireOutcome{WireOutcome::Declined{}}};
    EXPECT_EQ(session.receive(WireFrame{WireFrame::CommandReceipt{receipt}}, at(1)),
              Effects{Effect{Effect::Receipt{receipt}}});
}

// The kind goes both into the JSON body and beside it, so the two agree even for a made-up kind.
// Equal arguments give equal frames, which lets a test build the expected effect by calling this
// again.
WireFrame rigStatus(std::int64_t seq, const char* kind = "rigStatus") {
    const std::string body = std::string(R"({"angle":10,"kind":")") + kind + R"(","presets":["wide"]})";
    return WireFrame{WireFrame::ExtState{
        WireExtensionState{testing::rigTableName, seq, WireExtensionCommand{kind, Bytes(body.begin(), body.end())}}}};
}

// The rig tables with the status variant kept off the relay.
const WireTableSet& nearbyOnlyRigTables() {
    static const WireTableSet set = [] {
        WireExtensionTable table = testing::rigTable();
        // Relies on the status variant being the first state of the sample table. If that order
        // changes, the two nearby-only cases no longer test what they name.
        table.states[0].lanOnly = true;
        return *WireTableSet::make(WireSchema::shared(), {table});
    }();
    return set;
}

// An extension state is taken if its table is registered here, the phone announced the feature,
// the variant is known and the route allows it. Otherwise the session closes with a protocol
// violation.
TEST(PeerSession, ExtensionStates) {
    const WireHello rigPhone = phoneHello({testing::rigFeature});
    const WireHello local = controllerHello({testing::rigFeature});
    const Effect violation = closed(PeerSessionClose::protocolViolation("unsupported extension state"));
    // Wraps the state held in a frame as the effect it should cause. std::get throws for another
    // frame type, so pass extension states here.
    const auto extension = [](const WireFrame& frame) {
        return Effect{Effect::ExtensionState{std::get<WireFrame::ExtState>(frame.value).state}};
    };
    struct Case {
        const char* name;
        PhoneID::Route route;
        const WireTableSet* tables;
        WireHello localHello;
        WireHello peerHello;
        std::vector<std::pair<WireFrame, Effects>> frames;
    };
    // Numbering works as for ordinary states: after 3, a second 3 and a 2 are dropped without
    // closing, and 4 is taken. Most refusals use the nearby route, so that a route limit cannot be
    // their cause; the last two cases differ in the route alone.
    const Case cases[] = {
        {"accepted, stale dropped",
         PhoneID::Route::relay,
         &testing::rigTableSet(),
         local,
         rigPhone,
         {{rigStatus(3), {extension(rigStatus(3))}},
          {rigStatus(3), {}},
          {rigStatus(2), {}},
          {rigStatus(4), {extension(rigStatus(4))}}}},
        {"table not announced by the phone",
         PhoneID::Route::lan,
         &testing::rigTableSet(),
         local,
         phoneHello({}),
         {{rigStatus(1), {violation}}}},
        {"table not registered here",
         PhoneID::Route::lan,
         &WireTableSet::baseline(),
         local,
         rigPhone,
         {{rigStatus(1), {violation}}}},
        {"unknown state variant",
         PhoneID::Route::lan,
         &testing::rigTableSet(),
         local,
         rigPhone,
         {{rigStatus(1, "rigNope"), {violation}}}},
        {"nearby-only variant nearby",
         PhoneID::Route::lan,
         &nearbyOnlyRigTables(),
         local,
         rigPhone,
         {{rigStatus(1), {extension(rigStatus(1))}}}},
        {"nearby-only variant through the relay",
         PhoneID::Route::relay,
         &nearbyOnlyRigTables(),
         local,
         rigPhone,
         {{rigStatus(1), {violation}}}},
    };
    for (const Case& c : cases) {
        PeerSession session = makeSession(c.route, *c.tables, c.localHello);
        session.start(at(0));
        session.receive(hello(c.peerHello), at(0));
        // All frames of a case arrive at the same instant, so a stale one can be told by its
        // number alone.
        for (const auto& [frame, expected] : c.frames) EXPECT_EQ(session.receive(frame, at(1)), expected) << c.name;
    }

    // A relay phone's new hello starts its extension numbering again.
    PeerSession session = makeSession(PhoneID::Route::relay, testing::rigTableSet(), local);
    session.start(at(0));
    session.receive(hello(rigPhone), at(0));
    session.receive(rigStatus(5), at(1));
    session.receive(hello(rigPhone), at(2));
    // Number 1 would be stale after 5; the second hello makes it acceptable.
    EXPECT_EQ(session.receive(rigStatus(1), at(3)), Effects{extension(rigStatus(1))});
}

}  // namespace
}  // namespace vesk
