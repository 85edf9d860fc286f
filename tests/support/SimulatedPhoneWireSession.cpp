/*
 * Plays the phone's side of the wire protocol as a state machine over bytes. receive buffers
 * input, decodes whole frames and passes them to take, which handles the hello, commands and
 * pings; replies gather in one output buffer in the order they are sent. The first frame must be
 * the controller's hello, which makes the session live. Commands pass through the ingress, then
 * run, which moves three cursors into the scene: current_, next_ and held_. step_ rises with each
 * applied move, so requests aimed at an earlier position are refused, while stateSeq_ numbers the
 * state frames.
 */
#include "support/SimulatedPhoneWireSession.hpp"

#include "RemoteWireProtocol/WireHandshake.hpp"
#include "RemoteWireProtocol/WireRundown.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {
namespace {

namespace Ingress = WireCommandIngress;

constexpr std::string_view clockSyncFeature = "clock-sync-v1";
// The longest cue label the schema lets a rundown row carry.
constexpr std::int64_t cueLabelBudget = 120;

constexpr std::string_view noSceneText = "No scene is loaded";
constexpr std::string_view staleTargetText = "The scene has moved on; press again";
constexpr std::string_view notCueableText = "That beat cannot be cued";

WireOutcome rejected(WireRejection::Code code, std::string_view detail) {
    return WireOutcome{WireOutcome::Rejected{WireRejection::make(code, detail)}};
}

// Turns a decoding failure into the text kept as closeReason. Refusals without a branch of their
// own share the last, general text.
std::string describe(const WireFrameDecodingError& error) {
    if (const auto* decoding = std::get_if<WireDecodingError>(&error)) return "unreadable frame: " + decoding->text();
    return std::visit(
        [](const auto& refusal) -> std::string {
            using Case = std::decay_t<decltype(refusal)>;
            if constexpr (std::is_same_v<Case, WireError::Schema>) {
                return "frame breaks the schema: " + refusal.violation.text();
            } else if constexpr (std::is_same_v<Case, WireError::FrameTooLarge>) {
                return "frame too large: " + std::to_string(refusal.byteCount);
            } else if constexpr (std::is_same_v<Case, WireError::WrongSender>) {
                return std::string(rawValue(refusal.frameType)) + " may not come from the controller";
            } else {
                return "undecodable frame";
            }
        },
        std::get<WireError>(error).value);
}

}  // namespace

SimulatedPhoneWireSession::SimulatedPhoneWireSession(SimulatedPhoneProfile profile,
                                                     std::optional<SimulatedPhoneScene> scene)
    : profile_(std::move(profile)), scene_(std::move(scene)) {
    hello_ =
        WireHello::make(WireRole::phone, profile_.deviceId, profile_.deviceName, profile_.platform, profile_.appVersion,
                        profile_.features, scene_ ? std::optional<std::string>(scene_->timelineRevision) : std::nullopt,
                        profile_.protocolVersion, profile_.minProtocolVersion);
    // The first enabled beat is up next. Without a scene the cursors stay empty, which is why code
    // holding a cursor may use scene_ unchecked.
    next_ = nextPlayable(std::nullopt);
}

Bytes SimulatedPhoneWireSession::open() {
    Bytes out;
    // The hello goes out once, whether from here or as the answer in takeHello.
    if (phase_ == Phase::closed || saidHello_) return out;
    saidHello_ = true;
    send({WireFrame::Hello{hello_}}, out);
    return out;
}

Bytes SimulatedPhoneWireSession::receive(ByteView bytes, double now) {
    Bytes out;
    if (phase_ == Phase::closed) return out;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());

    // Bytes are counted here and erased after the loop, since rest is a view into buffer_ that an
    // erase would invalidate.
    std::size_t used = 0;
    while (phase_ != Phase::closed) {
        const ByteView rest = ByteView(buffer_).subspan(used);
        auto decoded = WireCodec::decodeFramed(rest, WireRole::controller);
        if (decoded) {
            // An empty result means the frame is not complete yet; its bytes stay in buffer_ for
            // the next call.
            if (!*decoded) break;
            used += (*decoded)->byteCount;
            // Recorded before it is handled, so a frame that closes the session still shows in
            // receivedFrames.
            received_.push_back((*decoded)->frame);
            take((*decoded)->frame, now, out);
            continue;
        }

        // A request that names its id is answered; anything else ends the link.
        const auto* refusal = std::get_if<WireError>(&decoded.error());
        std::optional<Ingress::Decision> answer;
        // Before the handshake is done, an undecodable frame closes the session even if it names a
        // request id.
        if (refusal && phase_ == Phase::live) {
            answer = Ingress::decideUndecodable(*refusal, deduplicator_, Ingress::Now::phoneClock(now));
        }
        if (!answer) {
            close(describe(decoded.error()));
            break;
        }
        // Steps over the refused frame by its length prefix, so reading resumes at the next one: a
        // body of 40 bytes moves on by the prefix size plus 40.
        used += WireCodec::lengthPrefixBytes + static_cast<std::size_t>(**WireCodec::readLengthPrefix(rest));
        // A decision other than a reply sends nothing, but the frame is still consumed.
        if (const auto* reply = std::get_if<Ingress::Decision::Reply>(&answer->value)) {
            send({WireFrame::CommandReceipt{reply->receipt}}, out);
        }
    }
    if (phase_ == Phase::closed) {
        // Whatever followed the closing frame is dropped. Replies written before the close are
        // still returned.
        buffer_.clear();
    } else {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return out;
}

WireState SimulatedPhoneWireSession::state() const {
    const auto beatID = [&](std::optional<std::size_t> index) -> std::optional<std::string> {
        if (!index) return std::nullopt;
        return scene_->beats[*index].id;
    };
    std::optional<WireHeldDecline> heldDecline;
    if (held_) {
        const SimulatedPhoneBeat& beat = scene_->beats[*held_];
        // held_ is set only by a GO on a beat with a decline, so the decline is there to read.
        heldDecline = WireHeldDecline::make(beat.id, static_cast<std::int64_t>(*held_), *beat.decline);
    }
    std::string surface = "home";
    // With a scene but no current beat the phone is at the scene's start, either before the first
    // GO or after stepping back past the first beat. beatIndex is then -1.
    if (scene_) surface = current_ ? scene_->beats[*current_].type : "sceneStart";

    return WireState::make({
        .stateSeq = stateSeq_,
        .deviceName = profile_.deviceName,
        .sceneName = scene_ ? std::optional<std::string>(scene_->name) : std::nullopt,
        .timelineRevision = scene_ ? std::optional<std::string>(scene_->timelineRevision) : std::nullopt,
        .step = scene_ ? std::optional<std::int64_t>(step_) : std::nullopt,
        .beatIndex = current_ ? static_cast<std::int64_t>(*current_) : -1,
        .beatCount =
            scene_ ? std::optional<std::int64_t>(static_cast<std::int64_t>(scene_->beats.size())) : std::nullopt,
        .currentBeatId = beatID(current_),
        .nextBeatId = beatID(next_),
        .surface = std::move(surface),
        .isBlackScreen = isBlackScreen_,
        .hasAdvancedFromSceneStart = scene_ ? std::optional<bool>(current_.has_value()) : std::nullopt,
        .heldDecline = std::move(heldDecline),
    });
}

void SimulatedPhoneWireSession::take(const WireFrame& frame, double now, Bytes& out) {
    if (const auto* hello = std::get_if<WireFrame::Hello>(&frame.value)) {
        // A hello is valid once, and the check below refuses other frames before it. Together they
        // keep commands from running before the versions are judged.
        if (phase_ == Phase::awaitingHello) return takeHello(hello->hello, out);
        return close("a second hello");
    }
    if (phase_ == Phase::awaitingHello) return close(std::string(rawValue(frame.type())) + " before hello");

    if (const auto* command = std::get_if<WireFrame::CommandRequest>(&frame.value)) {
        return takeCommand(command->request, now, out);
    }
    if (const auto* ping = std::get_if<WireFrame::Ping>(&frame.value)) {
        const bool offersClockSync =
            std::find(hello_.features.begin(), hello_.features.end(), clockSyncFeature) != hello_.features.end();
        std::optional<WireClockPong> answer;
        // The received and sent times are both now, because no time passes inside a call. A ping
        // without a probe gets a bare pong.
        if (ping->probe && offersClockSync) answer = WireClockPong{ping->probe->sentAt, now, now};
        return send({WireFrame::Pong{answer}}, out);
    }
    close(std::string(rawValue(frame.type())) + " from the controller");
}

void SimulatedPhoneWireSession::takeHello(const WireHello& hello, Bytes& out) {
    controllerHello_ = hello;
    // Sent before the verdict, so a controller that is refused still receives the phone's hello.
    // After open this is skipped.
    if (!saidHello_) {
        saidHello_ = true;
        send({WireFrame::Hello{hello_}}, out);
    }
    // The phone knows no controller id in advance: it judges versions and role.
    const WireHandshake::Verdict verdict = WireHandshake::verdict(
        hello, WireRole::controller, hello.deviceId, profile_.protocolVersion, profile_.minProtocolVersion);
    if (!std::holds_alternative<WireHandshake::Verdict::Accepted>(verdict.value)) {
        return close("the controller's hello was refused");
    }
    phase_ = Phase::live;
    sendState(out);
    sendRundown(out);
}

void SimulatedPhoneWireSession::takeCommand(const WireCommandRequest& request, double now, Bytes& out) {
    const Ingress::Now at = Ingress::Now::phoneClock(now);
    const Ingress::Decision decision = Ingress::decide(request, deduplicator_, at);
    // A reply carries a finished receipt. The command is not run, so the scene and step_ stay as
    // they are.
    if (const auto* reply = std::get_if<Ingress::Decision::Reply>(&decision.value)) {
        return send({WireFrame::CommandReceipt{reply->receipt}}, out);
    }
    const auto* apply = std::get_if<Ingress::Decision::Apply>(&decision.value);
    if (!apply) return;  // the same id is still running

    Result result = run(request.command);
    // State and rundown go out ahead of the receipt, so the controller already has the new
    // position when it learns the outcome.
    if (result.stateChanged) sendState(out);
    if (result.resendRundown) sendRundown(out);
    if (auto receipt = Ingress::complete(apply->token, request, std::move(result.outcome), deduplicator_, at)) {
        send({WireFrame::CommandReceipt{std::move(*receipt)}}, out);
    }
}

SimulatedPhoneWireSession::Result SimulatedPhoneWireSession::run(const WireCommand& command) {
    const WireOutcome applied{WireOutcome::Applied{}};
    return std::visit(
        [&](const auto& payload) -> Result {
            using Case = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Case, WireCommand::Go> || std::is_same_v<Case, WireCommand::StepBack> ||
                          std::is_same_v<Case, WireCommand::Jump> || std::is_same_v<Case, WireCommand::Skip>) {
                return moveTo(payload.target, Case::kind);
            } else if constexpr (std::is_same_v<Case, WireCommand::Reset>) {
                return reset(payload.timelineRevision);
            } else if constexpr (std::is_same_v<Case, WireCommand::BlackScreen>) {
                // Setting the screen to what it already shows is applied but sends no new state,
                // just the receipt.
                const bool changed = isBlackScreen_ != payload.enabled;
                isBlackScreen_ = payload.enabled;
                return {applied, changed};
            } else if constexpr (std::is_same_v<Case, WireCommand::Resync>) {
                // Nothing has changed, but both flags are set to make takeCommand send the state
                // and the rundown again.
                return {applied, true, true};
            } else if constexpr (std::is_same_v<Case, WireCommand::StreamQuality>) {
                // Stream settings and the streaming flag are not part of WireState, so these three
                // commands report no state change.
                streamSettings_ = payload;
                return {applied, false};
            } else if constexpr (std::is_same_v<Case, WireCommand::StreamStart>) {
                isStreaming_ = true;
                return {applied, false};
            } else if constexpr (std::is_same_v<Case, WireCommand::StreamStop>) {
                isStreaming_ = false;
                return {applied, false};
            } else {
                return {rejected(WireRejection::Code::unsupported,
                                 "This phone does not carry out " + std::string(rawValue(Case::kind))),
                        false};
            }
        },
        command.payload);
}

SimulatedPhoneWireSession::Result SimulatedPhoneWireSession::moveTo(const WireBeatTarget& target,
                                                                    WireCommandKind kind) {
    // Comes first because indexOf and the cases below read scene_ without checking it. A refused
    // target leaves the cursors and step_ untouched.
    if (auto refusal = refusalOfTarget(target)) return {std::move(*refusal)};
    const std::optional<std::size_t> index = indexOf(target.expectedBeatId);
    const Result stale{rejected(WireRejection::Code::staleTarget, staleTargetText)};
    std::optional<bool> didSkip;

    switch (kind) {
        case WireCommandKind::go: {
            // GO aims at the held beat if there is one, otherwise at the next.
            const std::optional<std::size_t> aimed = held_ ? held_ : next_;
            // The test for an empty cursor is needed: at the end of the scene an unknown beat id
            // would give two empty values, which compare equal.
            if (!aimed || aimed != index) return stale;
            const SimulatedPhoneBeat& beat = scene_->beats[*aimed];
            if (beat.decline) {
                // A declined GO returns before step_ rises, so the same target stays valid. With
                // beats 0, 1 (declines) and 2, a GO at step 1 holds at 1 and stays at step 1; a
                // second GO is declined again without a new state, and a skip then sets next_ to 2
                // and step_ to 2.
                const bool newlyHeld = held_ != aimed;
                held_ = aimed;
                return {{WireOutcome::Declined{beat.id, *beat.decline}}, newlyHeld};
            }
            current_ = aimed;
            next_ = nextPlayable(aimed);
            break;
        }
        case WireCommandKind::stepBack:
            if (!current_ || current_ != index) return stale;
            // Goes back by scene order, not by what was played. With beat 1 disabled, stepping
            // back from 2 gives current 0 and next 2; from beat 0, current becomes empty and next
            // is 0.
            next_ = current_;
            current_ = previousPlayable(*current_);
            break;
        case WireCommandKind::jump:
            // A jump only chooses what the next GO plays; the current beat stays on screen.
            // Unknown and disabled beats are refused as invalid, not as stale.
            if (!index || scene_->beats[*index].isDisabled) {
                return {rejected(WireRejection::Code::invalidArgument, notCueableText)};
            }
            next_ = index;
            break;
        case WireCommandKind::skip:
            // Only a held beat can be skipped. The current beat stays, and next_ becomes empty if
            // no enabled beat follows.
            if (!held_ || held_ != index) return stale;
            next_ = nextPlayable(held_);
            didSkip = true;
            break;
        default:
            return stale;
    }
    // Reached only by moves that were applied. The step rises before position is taken, so a GO
    // aimed at step 3 gets a receipt saying step 4.
    held_.reset();
    ++step_;
    return {{WireOutcome::Applied{position(didSkip)}}, true};
}

SimulatedPhoneWireSession::Result SimulatedPhoneWireSession::reset(const std::string& timelineRevision) {
    if (!scene_) return {rejected(WireRejection::Code::noScene, noSceneText)};
    // Only the revision is compared, so a reset works from any step.
    if (timelineRevision != scene_->timelineRevision) {
        return {rejected(WireRejection::Code::staleTarget, staleTargetText)};
    }
    current_.reset();
    held_.reset();
    next_ = nextPlayable(std::nullopt);
    // The step goes on counting instead of returning to zero; otherwise a request made before the
    // reset could match a later step. Black screen and streaming are left as they were.
    ++step_;
    return {{WireOutcome::Applied{position(std::nullopt)}}, true};
}

std::optional<WireOutcome> SimulatedPhoneWireSession::refusalOfTarget(const WireBeatTarget& target) const {
    if (!scene_) return rejected(WireRejection::Code::noScene, noSceneText);
    // Two GO requests built on step 4 cannot both move the scene: the first raises step_ to 5 and
    // the second is then stale.
    if (target.timelineRevision != scene_->timelineRevision || target.expectedStep != step_) {
        return rejected(WireRejection::Code::staleTarget, staleTargetText);
    }
    return std::nullopt;
}

WireBeatPosition SimulatedPhoneWireSession::position(std::optional<bool> didSkip) const {
    // Reads the beat ids through state, so receipts and state frames name them alike. The caller
    // must have a scene and have moved the cursors already.
    const WireState now = state();
    return WireBeatPosition{
        .timelineRevision = scene_->timelineRevision,
        .step = step_,
        .currentBeatId = now.currentBeatId,
        .nextBeatId = now.nextBeatId,
        .didSkip = didSkip,
    };
}

std::optional<std::size_t> SimulatedPhoneWireSession::nextPlayable(std::optional<std::size_t> after) const {
    if (!scene_) return std::nullopt;
    // Without a starting beat the search begins at 0. Starting from the last beat finds nothing,
    // which marks the end of the scene.
    for (std::size_t index = after ? *after + 1 : 0; index < scene_->beats.size(); ++index) {
        if (!scene_->beats[index].isDisabled) return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> SimulatedPhoneWireSession::previousPlayable(std::size_t before) const {
    // The index runs one above the beat it tests, so the unsigned count stops at zero without
    // wrapping: from 2 it tests 1, then 0, and from 0 it tests nothing.
    for (std::size_t index = before; index > 0; --index) {
        if (!scene_->beats[index - 1].isDisabled) return index - 1;
    }
    return std::nullopt;
}

std::optional<std::size_t> SimulatedPhoneWireSession::indexOf(const std::string& beatID) const {
    // If two beats share an id, the first one is found. Needs a scene.
    for (std::size_t index = 0; index < scene_->beats.size(); ++index) {
        if (scene_->beats[index].id == beatID) return index;
    }
    return std::nullopt;
}

void SimulatedPhoneWireSession::sendState(Bytes& out) {
    // Raised before the state is built, so the first state sent carries 1.
    ++stateSeq_;
    send({WireFrame::State{state()}}, out);
}

void SimulatedPhoneWireSession::sendRundown(Bytes& out) {
    if (!scene_) return;
    std::vector<WireBeatSummary> rows;
    rows.reserve(scene_->beats.size());
    for (const SimulatedPhoneBeat& beat : scene_->beats) {
        rows.push_back(
            WireBeatSummary::make(beat.id, beat.type, beat.title, beat.cueLabel, beat.isDisabled, cueLabelBudget));
    }
    auto pages = WireRundown::pages(scene_->timelineRevision, scene_->name, rows);
    if (!pages) {
        // Marks the test as failed but lets the session go on without a rundown.
        ADD_FAILURE() << "the simulated phone's scene cannot be paged";
        return;
    }
    for (WireRundownPage& page : *pages) send({WireFrame::Rundown{std::move(page)}}, out);
}

void SimulatedPhoneWireSession::send(WireFrame frame, Bytes& out) {
    // Encoded first, so a refused frame is neither written nor recorded and sentFrames matches the
    // bytes returned.
    auto bytes = WireCodec::encodeFramed(frame);
    if (!bytes) {
        ADD_FAILURE() << "the simulated phone wrote a " << rawValue(frame.type()) << " frame the codec refuses";
        return;
    }
    out.insert(out.end(), bytes->begin(), bytes->end());
    sent_.push_back(std::move(frame));
}

// Writes nothing to the wire. The loop in receive sees the phase and stops, and later calls to
// open or receive return no bytes.
void SimulatedPhoneWireSession::close(std::string reason) {
    phase_ = Phase::closed;
    closeReason_ = std::move(reason);
}

}  // namespace vesk
