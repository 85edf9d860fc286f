/*
 * Plays a controller against a simulated phone in memory and checks every frame that the phone
 * writes back. A small Controller class encodes frames, hands the bytes to the phone with a time
 * on the phone's clock, and decodes the answer. Tests carry the last reported state forward,
 * because the next command must be aimed at the beat and step in it. The cases cover a whole
 * scene, commands aimed at outdated positions, clock probes, undecodable requests and the ways in
 * which a session opens or closes.
 */
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireRundown.hpp"
#include "support/SimulatedPhoneWireSession.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

using Phase = SimulatedPhoneWireSession::Phase;
using Code = WireRejection::Code;

// The phone's clock runs this far ahead of the controller's.
constexpr double phoneAhead = 100;

// Shared by the scene and the tests, so an expected receipt is compared with the very decline that
// the beat was given.
const WireDecline locationOff = WireDecline::make(WireDecline::Code::requirementUnmet, "Location services are off");

// Five beats chosen for their differences: index 2 is disabled and has to be passed over, and
// index 3 declines when it is played. The revision "rev-7" is repeated in Controller::target() and
// in the tests, so change them together.
SimulatedPhoneScene kitchenScene() {
    return {.name = "Kitchen, night",
            .timelineRevision = "rev-7",
            .beats = {
                {.id = "text-sam", .type = "messagesThread", .title = "Text from Sam", .cueLabel = "She reads it"},
                {.id = "call-mum", .type = "call", .title = "Mum calling"},
                {.id = "cut-beat", .type = "notification", .isDisabled = true},
                {.id = "route-home", .type = "maps", .title = "Route home", .decline = locationOff},
                {.id = "battery", .type = "notification", .title = "Battery low"},
            }};
}

WireHello controllerHello() {
    return WireHello::make(WireRole::controller, "linux-3F2A", "Operator desk", "linux", "1.0",
                           {WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end()},
                           std::nullopt, 1, 1);
}

// Throws on the wrong frame type, which ends the test with the type's name instead of going on
// with a null payload. The reference points into the frame, so the frame has to outlive it.
template <typename Case>
const Case& as(const WireFrame& frame) {
    const Case* payload = std::get_if<Case>(&frame.value);
    if (!payload) throw std::logic_error("unexpected frame type " + std::string(rawValue(frame.type())));
    return *payload;
}

std::vector<WireFrameType> typesOf(const std::vector<WireFrame>& frames) {
    std::vector<WireFrameType> types;
    for (const WireFrame& frame : frames) types.push_back(frame.type());
    return types;
}

// The controller's end of the wire: every frame goes out through the codec,
// and everything the phone writes must decode from the phone's role and be
// exactly the canonical bytes of the frame it decodes to.
class Controller {
public:
    // Keeps a reference only, so the phone must be declared before the controller and outlive it.
    explicit Controller(SimulatedPhoneWireSession& phone) : phone_(phone) {}

    // Controller time in seconds. It does not advance by itself; a test sets it when time should
    // pass.
    double now = 10;

    std::vector<WireFrame> send(const WireFrame& frame) { return send(encode(frame)); }

    // For sessions that must stay open: a phone that closes fails the test with its reason. Tests
    // that expect a close call receive() on the phone directly.
    std::vector<WireFrame> send(const Bytes& bytes) {
        const std::size_t before = phone_.receivedFrames().size();
        // The phone is given its own clock, so at now = 10 it receives at 110.
        const std::vector<WireFrame> answer = read(phone_.receive(bytes, now + phoneAhead));
        EXPECT_NE(phone_.phase(), Phase::closed) << phone_.closeReason().value_or("");
        // Grows only if the phone decoded and recorded a frame during this call, which tells a
        // decoded request from one answered without decoding.
        lastSentDecoded = phone_.receivedFrames().size() > before;
        return answer;
    }

    // A cue-timed command pressed now, on clocks that agree.
    WireFrame pressed(std::string id, WireCommand command) const {
        // With now = 10 and an offset of 100 the press falls at 110 on the phone's clock, the same
        // time that send() passes to receive(). The cue therefore has no age.
        return WireFrame{WireFrame::CommandRequest{WireCommandRequest{
            .id = std::move(id),
            .command = std::move(command),
            .cueTiming = WireCueTiming{.pressedAt = now, .phoneOffset = phoneAhead, .uncertainty = 0.01},
        }}};
    }
    std::vector<WireFrame> press(std::string id, WireCommand command) {
        return send(pressed(std::move(id), std::move(command)));
    }

    // GO aimed as the controller aims it: at the held beat, else the next one.
    WireFrame goFrame(std::string id, const WireState& state) const {
        const std::string beat = state.heldDecline ? state.heldDecline->beatId : state.nextBeatId.value_or("");
        return pressed(std::move(id), {WireCommand::Go{target(beat, state)}});
    }
    std::vector<WireFrame> go(std::string id, const WireState& state) { return send(goFrame(std::move(id), state)); }

    // The phone compares this target with its own position and refuses an outdated one, so the
    // state passed in should be the last one reported. That state must carry a step, since the
    // optional is dereferenced.
    static WireBeatTarget target(std::string beat, const WireState& state) {
        return {.expectedBeatId = std::move(beat), .expectedStep = *state.step, .timelineRevision = "rev-7"};
    }

    // A frame that cannot be encoded is recorded as a failure and becomes empty bytes, so the test
    // goes on without dereferencing a missing result.
    static Bytes encode(const WireFrame& frame) {
        auto bytes = WireCodec::encodeFramed(frame);
        EXPECT_TRUE(bytes.has_value()) << rawValue(frame.type());
        return bytes ? *bytes : Bytes{};
    }

    // Splits an answer into frames, moving on by the byte count that the codec reports for each
    // one.
    static std::vector<WireFrame> read(const Bytes& bytes) {
        std::vector<WireFrame> frames;
        std::size_t used = 0;
        while (used < bytes.size()) {
            const ByteView rest = ByteView(bytes).subspan(used);
            auto decoded = WireCodec::decodeFramed(rest, WireRole::phone);
            // Two checks: decoding may fail, or it may succeed without a whole frame. Neither
            // gives a byte count to move on by, so the loop has to stop.
            if (!decoded || !*decoded) {
                ADD_FAILURE() << "the phone wrote bytes that do not decode as whole frames";
                break;
            }
            // Encoding the decoded frame again must give the same bytes, which catches output that
            // is readable but not canonical.
            EXPECT_EQ(encode((*decoded)->frame), Bytes(rest.begin(), rest.begin() + (*decoded)->byteCount))
                << "not the canonical bytes of " << rawValue((*decoded)->frame.type());
            frames.push_back((*decoded)->frame);
            used += (*decoded)->byteCount;
        }
        return frames;
    }

    bool lastSentDecoded = false;

private:
    SimulatedPhoneWireSession& phone_;
};

// What the phone answered a command with: its state when it reported one,
// and the receipt.
struct Answer {
    std::optional<WireState> state;
    WireReceipt receipt;
};

// The receipt is always read from the last frame and the state from the first of two. In the
// reverse order as() would throw, so this also checks that the state is reported before the
// receipt.
Answer answerOf(const std::vector<WireFrame>& frames) {
    EXPECT_TRUE(frames.size() == 1 || frames.size() == 2) << frames.size() << " frames";
    Answer answer{std::nullopt, as<WireFrame::CommandReceipt>(frames.back()).receipt};
    if (frames.size() == 2) answer.state = as<WireFrame::State>(frames.front()).state;
    return answer;
}

WireOutcome sessionRejected(Code code, std::string_view detail) {
    return {WireOutcome::Rejected{WireRejection::make(code, detail)}};
}

// One run through the scene, in which each step relies on the state left by the one before. The
// beats are played, repeated, declined, skipped and finished in order, so a step inserted here
// changes the numbers further down.
TEST(SimulatedPhoneWireSession, PlaysAWholeSceneForAController) {
    SimulatedPhoneWireSession phone({.deviceId = "phone-kitchen", .deviceName = "Hero phone"}, kitchenScene());
    Controller controller(phone);

    // The hello, split into single bytes, is answered once it is whole.
    const Bytes hello = Controller::encode({WireFrame::Hello{controllerHello()}});
    std::vector<WireFrame> opening;
    // One receive() call per byte forces the phone to keep an incomplete frame between calls.
    for (std::uint8_t byte : hello) {
        const auto frames = controller.send(Bytes{byte});
        opening.insert(opening.end(), frames.begin(), frames.end());
    }
    // Other tests read the state at index 1 of this answer and so depend on this order.
    ASSERT_EQ(typesOf(opening), (std::vector{WireFrameType::hello, WireFrameType::state, WireFrameType::rundown}));
    const WireHello& phoneHello = as<WireFrame::Hello>(opening[0]).hello;
    EXPECT_EQ(phoneHello.role, WireRole::phone);
    EXPECT_EQ(phoneHello.deviceId, "phone-kitchen");
    EXPECT_EQ(phoneHello.heldTimelineRevision, "rev-7");
    EXPECT_EQ(phone.controllerHello(), controllerHello());

    WireState state = as<WireFrame::State>(opening[1]).state;
    EXPECT_EQ(state.stateSeq, 1);
    EXPECT_EQ(state.deviceName, "Hero phone");
    EXPECT_EQ(state.sceneName, "Kitchen, night");
    EXPECT_EQ(state.step, 0);
    // -1 means that no beat has been played yet; the first beat has index 0.
    EXPECT_EQ(state.beatIndex, -1);
    // Counts the disabled beat as well.
    EXPECT_EQ(state.beatCount, 5);
    EXPECT_EQ(state.currentBeatId, std::nullopt);
    EXPECT_EQ(state.nextBeatId, "text-sam");

    WireRundown::Assembler assembler;
    // The rundown is sent in pages. This one is short enough for a single page, so the first
    // accept() must already complete it.
    const auto assembled = assembler.accept(as<WireFrame::Rundown>(opening[2]).page);
    const auto* rundown = std::get_if<WireRundown::Assembler::Result::Complete>(&assembled.value);
    ASSERT_NE(rundown, nullptr);
    ASSERT_EQ(rundown->beats.size(), 5u);
    EXPECT_EQ(rundown->beats[0].cueLabel, "She reads it");
    EXPECT_TRUE(rundown->beats[2].isDisabled);

    // GO plays each beat in turn; the disabled beat is passed over.
    std::vector<std::string> played;
    std::optional<WireFrame> lastGo;
    int press = 0;
    // The first GO plays text-sam and leaves call-mum next. The second plays call-mum, and next
    // becomes route-home because cut-beat between them is disabled.
    for (const char* expectedNext : {"call-mum", "route-home"}) {
        // The whole frame is kept, so the repeat further down has the same id and the same target.
        lastGo = controller.goFrame("GO-" + std::to_string(++press), state);
        const Answer answer = answerOf(controller.send(*lastGo));
        ASSERT_TRUE(answer.state.has_value());
        EXPECT_GT(answer.state->stateSeq, state.stateSeq);
        state = *answer.state;
        EXPECT_EQ(state.nextBeatId, expectedNext);
        // The position in the receipt must agree with the state sent just before it, so the
        // controller gets one answer from both.
        EXPECT_EQ(answer.receipt.outcome, (WireOutcome{WireOutcome::Applied{WireBeatPosition{
                                              .timelineRevision = "rev-7",
                                              .step = *state.step,
                                              .currentBeatId = state.currentBeatId,
                                              .nextBeatId = state.nextBeatId,
                                          }}}));
        played.push_back(*state.currentBeatId);
    }
    EXPECT_EQ(played, (std::vector<std::string>{"text-sam", "call-mum"}));
    EXPECT_EQ(state.step, 2);
    EXPECT_EQ(state.beatIndex, 1);
    EXPECT_EQ(state.surface, "call");

    // A repeated GO is not played again: the same receipt, no new state.
    const WireReceipt firstReceipt = as<WireFrame::CommandReceipt>(phone.sentFrames().back()).receipt;
    // This frame is aimed at step 1 while the phone is already at step 2. Getting the first
    // receipt back, not a stale-target rejection, shows that the repeat is recognised before its
    // target is judged.
    const Answer repeated = answerOf(controller.send(*lastGo));
    EXPECT_FALSE(repeated.state.has_value());
    EXPECT_EQ(repeated.receipt, firstReceipt);
    EXPECT_EQ(phone.state().step, 2);

    // The maps beat is declined and held; GO again retries it and is declined
    // again without a new state.
    const Answer declined = answerOf(controller.go("GO-3", state));
    ASSERT_TRUE(declined.state.has_value());
    state = *declined.state;
    EXPECT_EQ(declined.receipt.outcome, (WireOutcome{WireOutcome::Declined{"route-home", locationOff}}));
    EXPECT_EQ(state.heldDecline, WireHeldDecline::make("route-home", 3, locationOff));
    // A declined beat does not count as played, so the step stays at 2 and a retry must be aimed
    // at 2 again.
    EXPECT_EQ(state.step, 2);
    // The new id makes this a real second attempt and not a repeat of GO-3. The decline is already
    // held, so nothing in the state changes and only a receipt comes back.
    const Answer retried = answerOf(controller.go("GO-4", state));
    EXPECT_FALSE(retried.state.has_value());
    EXPECT_EQ(retried.receipt.outcome, declined.receipt.outcome);

    // Skip passes the held beat.
    const Answer skipped =
        answerOf(controller.press("SKIP-1", {WireCommand::Skip{Controller::target("route-home", state)}}));
    ASSERT_TRUE(skipped.state.has_value());
    state = *skipped.state;
    EXPECT_EQ(state.heldDecline, std::nullopt);
    // Skipping plays nothing: call-mum stays current while next moves on to battery. The step
    // still rises from 2 to 3, so a command aimed before the skip is now outdated.
    EXPECT_EQ(state.currentBeatId, "call-mum");
    EXPECT_EQ(state.nextBeatId, "battery");
    EXPECT_EQ(skipped.receipt.outcome, (WireOutcome{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-7",
                                                                                          .step = 3,
                                                                                          .currentBeatId = "call-mum",
                                                                                          .nextBeatId = "battery",
                                                                                          .didSkip = true}}}));

    // The last beat ends the scene.
    const Answer last = answerOf(controller.go("GO-5", state));
    ASSERT_TRUE(last.state.has_value());
    state = *last.state;
    EXPECT_EQ(state.currentBeatId, "battery");
    EXPECT_EQ(state.nextBeatId, std::nullopt);
    // The index counts every beat in the scene, including the disabled and the skipped one, so
    // battery is 4 although only three beats were played.
    EXPECT_EQ(state.beatIndex, 4);
    EXPECT_EQ(state.hasAdvancedFromSceneStart, true);

    // Black screen on and off, each reported before its receipt.
    for (bool enabled : {true, false}) {
        const Answer answer =
            answerOf(controller.press(enabled ? "BLACK-ON" : "BLACK-OFF", {WireCommand::BlackScreen{enabled}}));
        ASSERT_TRUE(answer.state.has_value());
        EXPECT_EQ(answer.state->isBlackScreen, enabled);
        EXPECT_EQ(answer.state->currentBeatId, "battery");
        // No position in this receipt, unlike the beat commands, because the black screen does not
        // move the scene.
        EXPECT_EQ(answer.receipt.outcome, (WireOutcome{WireOutcome::Applied{}}));
    }

    // Every frame the controller sent reached the phone as it was sent.
    EXPECT_EQ(phone.receivedFrames().size(), 10u);
    EXPECT_EQ(
        phone.receivedFrames().back(),
        (WireFrame{WireFrame::CommandRequest{WireCommandRequest{
            .id = "BLACK-OFF",
            .command = {WireCommand::BlackScreen{false}},
            .cueTiming = WireCueTiming{.pressedAt = controller.now, .phoneOffset = phoneAhead, .uncertainty = 0.01},
        }}}));
}

// Runs a list of commands one after another on the same phone, so each row starts where the last
// applied one ended. Accepted moves raise the step even when they go backwards: BACK goes from 2
// to 3, JUMP to 4 and RESET to 5. Refused commands leave it alone.
TEST(SimulatedPhoneWireSession, StepsBackCuesJumpsAndRestartsOnlyAtTheStateItReported) {
    SimulatedPhoneWireSession phone({}, kitchenScene());
    Controller controller(phone);
    const auto opening = controller.send(WireFrame{WireFrame::Hello{controllerHello()}});
    WireState state = as<WireFrame::State>(opening.at(1)).state;
    state = *answerOf(controller.go("GO-1", state)).state;
    state = *answerOf(controller.go("GO-2", state)).state;
    ASSERT_EQ(state.currentBeatId, "call-mum");

    struct Case {
        const char* id;
        WireCommand command;
        WireOutcome outcome;  // sessionRejected outcomes leave the state alone
        std::optional<std::string> current;
        std::optional<std::string> next;
    };
    // One outcome for several causes: a wrong step, a wrong beat, a skip with nothing held and an
    // old revision.
    const WireOutcome stale = sessionRejected(Code::staleTarget, "The scene has moved on; press again");
    const auto aimed = [&](const char* beat, std::int64_t step) {
        return WireBeatTarget{.expectedBeatId = beat, .expectedStep = step, .timelineRevision = "rev-7"};
    };
    // The order matters, as the expected steps are written for it. An outcome of {} marks a
    // command that must be applied. JUMP only cues its beat: battery becomes next while text-sam
    // stays current. The skip at step 4 names the right beat and step, and is refused only because
    // no decline is held.
    const Case cases[] = {
        {"BACK-stale-step", {WireCommand::StepBack{aimed("call-mum", 1)}}, stale, "call-mum", "route-home"},
        {"BACK-wrong-beat", {WireCommand::StepBack{aimed("text-sam", 2)}}, stale, "call-mum", "route-home"},
        {"BACK", {WireCommand::StepBack{aimed("call-mum", 2)}}, {}, "text-sam", "call-mum"},
        {"JUMP-disabled",
         {WireCommand::Jump{aimed("cut-beat", 3)}},
         sessionRejected(Code::invalidArgument, "That beat cannot be cued"),
         "text-sam",
         "call-mum"},
        {"JUMP", {WireCommand::Jump{aimed("battery", 3)}}, {}, "text-sam", "battery"},
        {"SKIP-nothing-held", {WireCommand::Skip{aimed("battery", 4)}}, stale, "text-sam", "battery"},
        {"RESET-old-revision", {WireCommand::Reset{"rev-6"}}, stale, "text-sam", "battery"},
        {"RESET", {WireCommand::Reset{"rev-7"}}, {}, std::nullopt, "text-sam"},
        {"MUTE",
         {WireCommand::SetMute{true}},
         sessionRejected(Code::unsupported, "This phone does not carry out setMute"),
         std::nullopt,
         "text-sam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Answer answer = answerOf(controller.press(c.id, c.command));
        const bool applied = std::holds_alternative<WireOutcome::Applied>(c.outcome.value);
        // A new state is sent exactly when the command was applied; a refusal brings only a
        // receipt.
        EXPECT_EQ(answer.state.has_value(), applied);
        // For applied rows the receipt is compared with the reported state, since {} in the table
        // gives no position to compare.
        if (applied) {
            state = *answer.state;
            const auto& position = std::get<WireOutcome::Applied>(answer.receipt.outcome.value).position;
            ASSERT_TRUE(position.has_value());
            EXPECT_EQ(position->step, state.step);
        } else {
            EXPECT_EQ(answer.receipt.outcome, c.outcome);
        }
        EXPECT_EQ(phone.state().currentBeatId, c.current);
        EXPECT_EQ(phone.state().nextBeatId, c.next);
    }
    // Two GOs, BACK, JUMP and RESET make five applied moves. A reset returns to the start of the
    // scene but does not set the step back to 0, so old targets cannot match again.
    EXPECT_EQ(state.step, 5);
    EXPECT_EQ(state.beatIndex, -1);
    EXPECT_EQ(state.hasAdvancedFromSceneStart, false);
}

// Covers what depends on time: clock probes, a cue that arrives too late, and a phone that does
// not offer clock sync.
TEST(SimulatedPhoneWireSession, AnswersPingsAndRefusesStaleCues) {
    SimulatedPhoneWireSession phone({}, kitchenScene());
    Controller controller(phone);
    controller.send(WireFrame{WireFrame::Hello{controllerHello()}});

    controller.now = 12.25;
    const auto probed = controller.send(WireFrame{WireFrame::Ping{WireClockPing{12.25}}});
    ASSERT_EQ(probed.size(), 1u);
    // The answer repeats the controller's 12.25 and adds the phone's time twice. Both are 12.25 +
    // 100 = 112.25, because receive() is given a single time for the whole call.
    EXPECT_EQ(as<WireFrame::Pong>(probed[0]).answer, (WireClockPong{12.25, 112.25, 112.25}));
    // A ping without a clock reading still gets a pong, but one without times.
    const auto bare = controller.send(WireFrame{WireFrame::Ping{}});
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(as<WireFrame::Pong>(bare[0]).answer, std::nullopt);

    // A GO pressed 3 s ago is too old to play.
    const WireFrame late{WireFrame::CommandRequest{WireCommandRequest{
        .id = "GO-late",
        .command = {WireCommand::Go{{.expectedBeatId = "text-sam", .expectedStep = 0, .timelineRevision = "rev-7"}}},
        .cueTiming = WireCueTiming{.pressedAt = controller.now - 3, .phoneOffset = phoneAhead, .uncertainty = 0.01},
    }}};
    // The press was at 9.25, which is 109.25 on the phone's clock, and it arrives at 112.25. The
    // target itself is correct, so the age alone causes the refusal.
    EXPECT_EQ(answerOf(controller.send(late)).receipt.outcome,
              sessionRejected(Code::failed, "Cue expired — press again"));
    EXPECT_EQ(phone.state().currentBeatId, std::nullopt);

    // Without clock sync on offer, probes go unanswered.
    SimulatedPhoneWireSession plain({.features = {"record-take-v1"}}, kitchenScene());
    Controller other(plain);
    other.send(WireFrame{WireFrame::Hello{controllerHello()}});
    // The phone still replies, so the connection can be checked, but the pong has no clock reading
    // even though the probe carried one.
    const auto pong = other.send(WireFrame{WireFrame::Ping{WireClockPing{3}}});
    ASSERT_EQ(pong.size(), 1u);
    EXPECT_EQ(as<WireFrame::Pong>(pong[0]).answer, std::nullopt);
}

// Frames a hand-written body with its length in four bytes, high byte first, so a 16-byte body
// starts with 00 00 00 10. This lets tests send text that the codec's own encoder would not
// produce.
Bytes framedBody(std::string_view body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    Bytes bytes{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Separates two kinds of bad input. A well-formed request with an id can be refused by a receipt
// and the session goes on; a body that is not canonical gives no answer and ends it.
TEST(SimulatedPhoneWireSession, AnswersRequestsItCannotDecodeAndClosesOnOtherBadFrames) {
    SimulatedPhoneWireSession phone({}, kitchenScene());
    Controller controller(phone);
    controller.send(WireFrame{WireFrame::Hello{controllerHello()}});

    // The command kind is unknown, but the id can still be read, so the receipt can name the
    // request it refuses.
    const auto unknown =
        controller.send(framedBody(R"({"command":{"kind":"teleport"},"id":"ODD-1","type":"commandRequest"})"));
    EXPECT_EQ(answerOf(unknown).receipt,
              (WireReceipt{"ODD-1", sessionRejected(Code::unsupported, "This phone does not know that command")}));
    // The refusal must not leave the request among the received frames.
    EXPECT_FALSE(controller.lastSentDecoded);

    // A known command with a value it does not permit, here an empty name, gets invalidArgument
    // and not unsupported.
    const auto outOfRange = controller.send(
        framedBody(R"({"command":{"kind":"setDisplayName","name":""},"id":"ODD-2","type":"commandRequest"})"));
    const WireReceipt refused = answerOf(outOfRange).receipt;
    EXPECT_EQ(refused.commandID, "ODD-2");
    const auto& rejection = std::get<WireOutcome::Rejected>(refused.outcome.value).rejection;
    EXPECT_EQ(rejection.code, Code::invalidArgument);
    // Only the start is compared, up to the part that names the failing field; the wording after
    // it is left open.
    EXPECT_TRUE(rejection.detail.starts_with("This phone could not use that command (commandRequest.command"))
        << rejection.detail;

    // Extension requests have a frame type of their own, yet get the same receipt as an unknown
    // command.
    const auto extension = controller.send(
        framedBody(R"({"command":{"kind":"rigPan"},"id":"EXT-1","table":"camera-rig","type":"extCommandRequest"})"));
    EXPECT_EQ(answerOf(extension).receipt,
              (WireReceipt{"EXT-1", sessionRejected(Code::unsupported, "This phone does not know that command")}));

    // A body that is not canonical ends the session, and nothing after it is read.
    EXPECT_TRUE(phone.receive(framedBody(R"({"type": "ping"})"), 120).empty());
    // The only fault in that body is the space after the colon. It goes to the phone directly,
    // since Controller::send() treats a closed session as a failure.
    EXPECT_EQ(phone.phase(), Phase::closed);
    // This ping is valid, so the empty answer comes from the closed session and not from the
    // frame.
    EXPECT_TRUE(phone.receive(Controller::encode({WireFrame::Ping{}}), 121).empty());
}

// The first frame must be a hello. Anything else closes the session without an answer, and the
// reason names the frame type that came too early.
TEST(SimulatedPhoneWireSession, AFrameBeforeTheHelloClosesTheSession) {
    SimulatedPhoneWireSession phone({}, kitchenScene());
    EXPECT_TRUE(phone.receive(Controller::encode({WireFrame::Ping{}}), 5).empty());
    EXPECT_EQ(phone.phase(), Phase::closed);
    EXPECT_EQ(phone.closeReason(), "ping before hello");
}

TEST(SimulatedPhoneWireSession, APhoneThatSpeaksFirstSaysHelloOnce) {
    SimulatedPhoneWireSession phone({}, kitchenScene());
    const auto first = Controller::read(phone.open());
    ASSERT_EQ(typesOf(first), std::vector{WireFrameType::hello});
    // The hello was already written, so a second open() has nothing to add.
    EXPECT_TRUE(phone.open().empty());

    Controller controller(phone);
    const auto answer = controller.send(WireFrame{WireFrame::Hello{controllerHello()}});
    // Two frames instead of the usual three: the phone's hello went out with open() and is not
    // repeated.
    EXPECT_EQ(typesOf(answer), (std::vector{WireFrameType::state, WireFrameType::rundown}));
}

TEST(SimulatedPhoneWireSession, AControllerOfANewerProtocolIsAnsweredWithTheHelloAlone) {
    SimulatedPhoneWireSession phone({}, kitchenScene());
    WireHello newer = controllerHello();
    // The controller now needs at least version 2, which this phone does not meet. The phone still
    // says hello before it closes, but sends neither state nor rundown.
    newer.protocolVersion = 3;
    newer.minProtocolVersion = 2;
    const auto answer = Controller::read(phone.receive(Controller::encode({WireFrame::Hello{newer}}), 0));
    EXPECT_EQ(typesOf(answer), std::vector{WireFrameType::hello});
    EXPECT_EQ(phone.phase(), Phase::closed);
}

}  // namespace
}  // namespace vesk
