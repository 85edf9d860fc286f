#include "ControllerCore/Engine/PeerSession.hpp"

#include "ControllerCore/Engine/PhoneOutsideText.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireHandshake.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace vesk {
namespace {

using Effect = PeerSession::Effect;

std::string peerSessionFrameWord(const WireFrame& frame) {
    return std::string(rawValue(frame.type()));
}

bool peerSessionListsFeature(const std::vector<std::string>& features, std::string_view feature) {
    return std::find(features.begin(), features.end(), feature) != features.end();
}

}  // namespace

PeerSession::PeerSession(PhoneID phone, WireHello localHello, std::optional<PhoneRundown> rundown,
                         WireTableSet wireTables)
    : phone_(std::move(phone)),
      wireTables_(std::move(wireTables)),
      localHello_(std::move(localHello)),
      rundown_(std::move(rundown)) {}

PeerSession::Effects PeerSession::start(ControllerInstant now) {
    lastInboundAt_ = now;
    lastPingAt_ = now;
    return {Effect{Effect::Send{WireFrame{WireFrame::Hello{localHello_}}}}};
}

bool PeerSession::peerOffersClockSync() const {
    return peerHello_ && peerSessionListsFeature(peerHello_->features, clockSyncFeature);
}

void PeerSession::closeInto(Effects& effects, PeerSessionClose reason) {
    phase_ = Phase{Phase::Closed{reason}};
    effects.push_back(Effect{Effect::Close{std::move(reason)}});
}

PeerSession::Effects PeerSession::close(PeerSessionClose reason) {
    Effects effects;
    if (!isClosed()) closeInto(effects, std::move(reason));
    return effects;
}

PeerSession::Effects PeerSession::receive(const WireFrame& received, ControllerInstant now) {
    // Whatever text a phone wrote, on any link, the engine keeps it cleaned.
    const std::optional<WireFrame> cleaned = PhoneOutsideText::cleaned(received);
    const WireFrame& frame = cleaned ? *cleaned : received;
    Effects effects;
    if (isClosed()) return effects;
    const bool awaitingHello = std::holds_alternative<Phase::AwaitingHello>(phase_.value);
    const auto* hello = std::get_if<WireFrame::Hello>(&frame.value);
    // Until a relay phone says hello, whatever else reaches its seat is not
    // proof that the phone itself is there.
    if (awaitingHello && isRelay() && hello == nullptr) return effects;

    lastInboundAt_ = std::max(lastInboundAt_, now);
    if (liveness_ != WireHeartbeat::Liveness::alive) {
        liveness_ = WireHeartbeat::Liveness::alive;
        effects.push_back(Effect{Effect::LivenessChanged{WireHeartbeat::Liveness::alive}});
    }

    if (awaitingHello) {
        if (hello != nullptr) {
            handleHello(hello->hello, now, effects);
        } else {
            closeInto(effects, PeerSessionClose::protocolViolation(peerSessionFrameWord(frame) + " before hello"));
        }
        return effects;
    }

    std::visit(
        [&](const auto& payload) {
            using F = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<F, WireFrame::Hello>) {
                if (isRelay()) {
                    handleHello(payload.hello, now, effects);
                } else {
                    closeInto(effects, PeerSessionClose::protocolViolation("a second hello"));
                }
            } else if constexpr (std::is_same_v<F, WireFrame::State>) {
                handleState(payload.state, effects);
            } else if constexpr (std::is_same_v<F, WireFrame::Rundown>) {
                handleRundownPage(payload.page, effects);
            } else if constexpr (std::is_same_v<F, WireFrame::CommandReceipt>) {
                effects.push_back(Effect{Effect::Receipt{payload.receipt}});
            } else if constexpr (std::is_same_v<F, WireFrame::ExtState>) {
                handleExtensionState(payload.state, effects);
            } else if constexpr (std::is_same_v<F, WireFrame::Pong>) {
                if (payload.answer) handleClockAnswer(*payload.answer, now, effects);
            } else {
                static_assert(std::is_same_v<F, WireFrame::Ping> || std::is_same_v<F, WireFrame::CommandRequest> ||
                              std::is_same_v<F, WireFrame::ExtCommandRequest>);
                closeInto(effects, PeerSessionClose::protocolViolation(peerSessionFrameWord(frame) + " from a device"));
            }
        },
        frame.value);
    return effects;
}

void PeerSession::handleHello(const WireHello& hello, ControllerInstant now, Effects& effects) {
    const WireHandshake::Verdict verdict = WireHandshake::verdict(
        hello, WireRole::phone, phone_.value, WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
    if (const auto* incompatible = std::get_if<WireHandshake::Verdict::Incompatible>(&verdict.value)) {
        closeInto(effects, PeerSessionClose::incompatible(incompatible->peerVersion, incompatible->update));
        return;
    }
    if (const auto* wrongRole = std::get_if<WireHandshake::Verdict::WrongRole>(&verdict.value)) {
        closeInto(effects, PeerSessionClose::wrongRole(wrongRole->role));
        return;
    }
    if (std::holds_alternative<WireHandshake::Verdict::IdentityMismatch>(verdict.value)) {
        closeInto(effects, PeerSessionClose::identityMismatch());
        return;
    }

    // State, rundown, liveness and clock samples outlive a relay phone's new
    // hello; the numbering of its frames starts again.
    peerHello_ = hello;
    ++revision_;
    phase_ = Phase{Phase::Syncing{}};
    helloAt_ = now;
    extensionSequences_.clear();
    sequencer_.lastSeq.reset();
    assembler_.reset();
    lastPingAt_ = now;
    effects.push_back(Effect{Effect::HelloAccepted{hello}});
    if (peerOffersClockSync()) {
        outstandingClockProbes_.clear();
        sendProbe(now, effects);
    }
}

void PeerSession::handleState(const WireState& state, Effects& effects) {
    if (!sequencer_.accept(state.stateSeq)) return;
    state_ = state;
    ++revision_;
    effects.push_back(Effect{Effect::StateChanged{state}});
    if (!isLive()) {
        phase_ = Phase{Phase::Live{}};
        effects.push_back(Effect{Effect::BecameOperable{}});
    }
}

void PeerSession::handleRundownPage(const WireRundownPage& page, Effects& effects) {
    WireRundown::Assembler::Result result = assembler_.accept(page);
    if (auto* complete = std::get_if<WireRundown::Assembler::Result::Complete>(&result.value)) {
        rundown_ = PhoneRundown{page.timelineRevision, page.sceneName, std::move(complete->beats)};
        ++revision_;
        effects.push_back(Effect{Effect::RundownChanged{*rundown_}});
    } else if (const auto* refused = std::get_if<WireRundown::Assembler::Result::Refused>(&result.value)) {
        if (refused->resetAssembly) effects.push_back(Effect{Effect::RequestResync{ResyncReason::rundownConflict}});
    }
}

bool PeerSession::acceptsExtensionState(const WireExtensionState& state) const {
    if (isRelay()) {
        const WireVariantDescriptor* variant = wireTables_.descriptor(state.table, state.body.kind, true);
        if (variant == nullptr || variant->lanOnly) return false;
    }
    static const std::vector<std::string> noFeatures;
    if (!wireTables_.isTableEnabled(state.table, localHello_.features,
                                    peerHello_ ? peerHello_->features : noFeatures)) {
        return false;
    }
    return WireCodec::encodeWithTables(WireFrame{WireFrame::ExtState{state}}, wireTables_).has_value();
}

void PeerSession::handleExtensionState(const WireExtensionState& state, Effects& effects) {
    if (!acceptsExtensionState(state)) {
        closeInto(effects, PeerSessionClose::protocolViolation("unsupported extension state"));
        return;
    }
    const auto last = extensionSequences_.find(state.table);
    if (last != extensionSequences_.end() && state.seq <= last->second) return;
    extensionSequences_[state.table] = state.seq;
    effects.push_back(Effect{Effect::ExtensionState{state}});
}

void PeerSession::sendProbe(ControllerInstant now, Effects& effects) {
    outstandingClockProbes_.push_back(now);
    effects.push_back(Effect{Effect::Send{WireFrame{WireFrame::Ping{WireClockPing{now.seconds()}}}}});
}

void PeerSession::handleClockAnswer(const WireClockPong& answer, ControllerInstant now, Effects& effects) {
    const auto probe = std::find_if(outstandingClockProbes_.begin(), outstandingClockProbes_.end(),
                                    [&](ControllerInstant sent) { return answer.answers(sent.seconds()); });
    if (probe == outstandingClockProbes_.end()) return;
    // Readings that run backwards, or an answer from before the probe left,
    // are no answer yet: the probe stays and may still be answered properly.
    if (!(answer.receivedAt <= answer.repliedAt) || now.seconds() < answer.sentAt) return;
    outstandingClockProbes_.erase(probe);

    // What measure refuses past the checks above is a negative round trip: the
    // phone claims to have held the probe longer than the whole trip took. The
    // probe is spent, but it gives no sample. An offset too large for a number
    // is no reading of any clock either.
    const std::optional<WireClockMeasurement> measured = answer.measure(now.seconds());
    if (measured && std::isfinite(measured->offset)) {
        if (clockSamples_.size() >= samplesKept) clockSamples_.erase(clockSamples_.begin());
        clockSamples_.push_back(ClockReading{measured->offset, measured->uncertainty, now});
    }

    // Right after a hello the probes go one at a time until the estimate has
    // enough fresh samples; after that they ride on the regular pings.
    if (outstandingClockProbes_.empty() && freshClockSampleCount(now) < static_cast<std::int64_t>(samplesForEstimate)) {
        lastPingAt_ = now;
        sendProbe(now, effects);
    }
}

PeerSession::Effects PeerSession::tick(ControllerInstant now) {
    Effects effects;
    if (isClosed()) return effects;
    const double silence = now.difference(lastInboundAt_);
    const WireHeartbeat::Liveness heard =
        WireHeartbeat::liveness(isRelay() ? WireHeartbeat::Transport::relay : WireHeartbeat::Transport::lan, silence);
    if (heard == WireHeartbeat::Liveness::dead) {
        closeInto(effects, PeerSessionClose::dead());
        return effects;
    }
    if (heard == WireHeartbeat::Liveness::suspect && liveness_ != WireHeartbeat::Liveness::suspect) {
        liveness_ = WireHeartbeat::Liveness::suspect;
        effects.push_back(Effect{Effect::LivenessChanged{WireHeartbeat::Liveness::suspect}});
    }

    if (std::holds_alternative<Phase::AwaitingHello>(phase_.value)) return effects;
    if (std::holds_alternative<Phase::Syncing>(phase_.value) && now.difference(helloAt_) >= stateTimeout) {
        closeInto(effects, PeerSessionClose::noState());
        return effects;
    }
    if (now.difference(lastPingAt_) >= pingInterval) {
        lastPingAt_ = now;
        if (peerOffersClockSync()) {
            std::erase_if(outstandingClockProbes_,
                          [&](ControllerInstant probe) { return now.difference(probe) > probeLifetime; });
            sendProbe(now, effects);
        } else {
            effects.push_back(Effect{Effect::Send{WireFrame{WireFrame::Ping{}}}});
        }
    }
    return effects;
}

std::int64_t PeerSession::freshClockSampleCount(ControllerInstant now) const {
    return std::count_if(clockSamples_.begin(), clockSamples_.end(),
                         [&](const ClockReading& sample) { return now.difference(sample.at) < sampleFreshness; });
}

std::optional<PeerSession::ClockReading> PeerSession::clockEstimate(ControllerInstant now) const {
    if (freshClockSampleCount(now) < static_cast<std::int64_t>(samplesForEstimate)) return std::nullopt;
    std::optional<ClockReading> best;
    for (const ClockReading& sample : clockSamples_) {
        if (!(now.difference(sample.at) < sampleFreshness)) continue;
        if (!best || sample.uncertainty < best->uncertainty) best = sample;
    }
    return best;
}

std::optional<PeerSession::ClockSample> PeerSession::clockSample(ControllerInstant now) const {
    const std::optional<ClockReading> estimate = clockEstimate(now);
    if (!estimate) return std::nullopt;
    return ClockSample{estimate->offset,
                       estimate->uncertainty + std::max(0.0, now.difference(estimate->at)) * driftAllowance};
}

std::optional<WireCueTiming> PeerSession::cueTiming(ControllerInstant pressedAt, ControllerInstant now) const {
    const std::optional<ClockReading> estimate = clockEstimate(now);
    if (!estimate) return std::nullopt;
    const double grown = estimate->uncertainty + std::max(0.0, now.difference(estimate->at)) * driftAllowance;
    const double lead = std::min(cueUncertaintyCap, grown);
    return WireCueTiming{
        .pressedAt = pressedAt.seconds(),
        .phoneOffset = estimate->offset - (grown - lead),
        .uncertainty = lead,
    };
}

std::optional<PhoneRundown> PeerSession::currentRundown() const {
    if (!state_ || !state_->timelineRevision || !rundown_) return std::nullopt;
    if (*state_->timelineRevision != rundown_->timelineRevision) return std::nullopt;
    return rundown_;
}

}  // namespace vesk
