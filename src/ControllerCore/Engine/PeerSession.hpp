#pragma once

#include "ControllerCore/Engine/PeerSessionClose.hpp"
#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireFrame.hpp"
#include "RemoteWireProtocol/WireHeartbeat.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireReceipt.hpp"
#include "RemoteWireProtocol/WireRundown.hpp"
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireStateSequencer.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// Why the session asks the engine to have the phone send everything again.
enum class ResyncReason { rundownConflict };

// The conversation with one phone over one link, seen from the controller: a
// plain value with no clock and no I/O. Its owner hands it every frame from the
// phone and calls tick regularly, passing the time in, and carries out the
// returned effects in list order. Closed is final; a new link gets a new session.
//
// The phone's route changes four rules: a relay phone has a suspect stage
// before it is dead, frames before its hello are ignored instead of fatal,
// it may say hello again (the relay reconnected it), and its extension state
// must be of a variant the relay may carry.
class PeerSession {
public:
    // Seconds.
    static constexpr double pingInterval = WireHeartbeat::pingInterval;
    static constexpr double stateTimeout = 10;
    static constexpr double probeLifetime = 15;
    static constexpr double sampleFreshness = 15;
    static constexpr std::size_t samplesForEstimate = 3;
    static constexpr std::size_t samplesKept = 4;
    // Uncertainty added per second of a sample's age: the two clocks drift.
    static constexpr double driftAllowance = 0.0001;
    static constexpr double cueUncertaintyCap = WireCueTiming::maximumUncertainty;
    static constexpr std::string_view clockSyncFeature = "clock-sync-v1";

    struct Phase {
        struct Closed {
            PeerSessionClose reason;
            friend bool operator==(const Closed&, const Closed&) = default;
        };
        struct AwaitingHello {
            friend bool operator==(const AwaitingHello&, const AwaitingHello&) = default;
        };
        // Hello accepted, no state yet.
        struct Syncing {
            friend bool operator==(const Syncing&, const Syncing&) = default;
        };
        // Commands can be sent.
        struct Live {
            friend bool operator==(const Live&, const Live&) = default;
        };

        std::variant<Closed, AwaitingHello, Syncing, Live> value;

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    struct Effect {
        struct Send {
            WireFrame frame;
            friend bool operator==(const Send&, const Send&) = default;
        };
        // The session is now syncing.
        struct HelloAccepted {
            WireHello hello;
            friend bool operator==(const HelloAccepted&, const HelloAccepted&) = default;
        };
        struct ExtensionState {
            WireExtensionState state;
            friend bool operator==(const ExtensionState&, const ExtensionState&) = default;
        };
        struct StateChanged {
            WireState state;
            friend bool operator==(const StateChanged&, const StateChanged&) = default;
        };
        // A whole rundown was joined.
        struct RundownChanged {
            PhoneRundown rundown;
            friend bool operator==(const RundownChanged&, const RundownChanged&) = default;
        };
        struct Receipt {
            WireReceipt receipt;
            friend bool operator==(const Receipt&, const Receipt&) = default;
        };
        // Suspect (not responding) or alive again.
        struct LivenessChanged {
            WireHeartbeat::Liveness liveness = WireHeartbeat::Liveness::alive;
            friend bool operator==(const LivenessChanged&, const LivenessChanged&) = default;
        };
        // The session closed; the link must go. Always the last effect of a call.
        struct Close {
            PeerSessionClose reason;
            friend bool operator==(const Close&, const Close&) = default;
        };
        // The first state after a hello arrived.
        struct BecameOperable {
            friend bool operator==(const BecameOperable&, const BecameOperable&) = default;
        };
        // The rundown assembly was reset; the phone must be asked to resync.
        struct RequestResync {
            ResyncReason reason = ResyncReason::rundownConflict;
            friend bool operator==(const RequestResync&, const RequestResync&) = default;
        };

        std::variant<Send, HelloAccepted, ExtensionState, StateChanged, RundownChanged, Receipt, LivenessChanged, Close,
                     BecameOperable, RequestResync>
            value;

        friend bool operator==(const Effect&, const Effect&) = default;
    };
    using Effects = std::vector<Effect>;

    // One clock-sync measurement: phone clock minus controller clock, and how
    // far it may be off (half the round trip), taken at `at`.
    struct ClockReading {
        double offset = 0;
        double uncertainty = 0;
        ControllerInstant at;
        friend bool operator==(const ClockReading&, const ClockReading&) = default;
    };
    // The estimate as callers use it, its uncertainty grown by its age.
    struct ClockSample {
        double phoneOffset = 0;
        double uncertainty = 0;
        friend bool operator==(const ClockSample&, const ClockSample&) = default;
    };

    // rundown: what the engine still holds for this phone from an earlier link.
    PeerSession(PhoneID phone, WireHello localHello, std::optional<PhoneRundown> rundown, WireTableSet wireTables);

    // Sends the controller's hello; silence counts from here.
    Effects start(ControllerInstant now);
    Effects receive(const WireFrame& frame, ControllerInstant now);
    // Bytes of the phone wait unread at `now`: it spoke by then, however late
    // this process gets to read them. Counts as hearing from it, except from a
    // relay seat before the phone's hello (whatever reaches it is no proof).
    Effects heardUnread(ControllerInstant now);
    // Liveness, the state time-out and the ping; the engine calls it every half second.
    Effects tick(ControllerInstant now);
    // Closes with the reason unless already closed.
    Effects close(PeerSessionClose reason);

    // The best fresh sample once enough fresh ones exist: the smallest
    // uncertainty, the earliest of equals.
    std::optional<ClockReading> clockEstimate(ControllerInstant now) const;
    std::optional<ClockSample> clockSample(ControllerInstant now) const;
    // The timing a cue command carries. The uncertainty is capped and the
    // excess taken off the offset, so offset minus uncertainty (the earliest
    // the phone's clock may read at the press) stays what it was.
    std::optional<WireCueTiming> cueTiming(ControllerInstant pressedAt, ControllerInstant now) const;
    std::int64_t freshClockSampleCount(ControllerInstant now) const;

    // The rundown when it belongs to the scene the phone's state reports.
    std::optional<PhoneRundown> currentRundown() const;
    // The engine asks the phone to resync: pages of the old assembly must not mix in.
    void resetRundownAssembly() { assembler_.reset(); }

    bool isLive() const { return std::holds_alternative<Phase::Live>(phase_.value); }
    bool isClosed() const { return std::holds_alternative<Phase::Closed>(phase_.value); }

    const PhoneID& phone() const { return phone_; }
    const WireTableSet& wireTables() const { return wireTables_; }
    const std::map<std::string, std::int64_t>& extensionSequences() const { return extensionSequences_; }
    const WireHello& localHello() const { return localHello_; }
    const Phase& phase() const { return phase_; }
    const std::optional<WireHello>& peerHello() const { return peerHello_; }
    const std::optional<WireState>& state() const { return state_; }
    WireHeartbeat::Liveness liveness() const { return liveness_; }
    const std::optional<PhoneRundown>& rundown() const { return rundown_; }
    // Moves whenever the peer hello, the state or the rundown is replaced, so
    // that the engine refreshes a phone's row only when its session changed.
    std::uint64_t revision() const { return revision_; }
    const WireStateSequencer& sequencer() const { return sequencer_; }
    const WireRundown::Assembler& assembler() const { return assembler_; }
    ControllerInstant lastInboundAt() const { return lastInboundAt_; }
    ControllerInstant lastPingAt() const { return lastPingAt_; }
    ControllerInstant helloAt() const { return helloAt_; }
    const std::vector<ClockReading>& clockSamples() const { return clockSamples_; }
    const std::vector<ControllerInstant>& outstandingClockProbes() const { return outstandingClockProbes_; }

private:
    bool isRelay() const { return phone_.route == PhoneID::Route::relay; }
    bool peerOffersClockSync() const;

    // Closes and appends the close effect.
    void closeInto(Effects& effects, PeerSessionClose reason);
    void handleHello(const WireHello& hello, ControllerInstant now, Effects& effects);
    void handleState(const WireState& state, Effects& effects);
    void handleRundownPage(const WireRundownPage& page, Effects& effects);
    void handleExtensionState(const WireExtensionState& state, Effects& effects);
    void handleClockAnswer(const WireClockPong& answer, ControllerInstant now, Effects& effects);
    bool acceptsExtensionState(const WireExtensionState& state) const;
    void sendProbe(ControllerInstant now, Effects& effects);

    PhoneID phone_;
    WireTableSet wireTables_;
    std::map<std::string, std::int64_t> extensionSequences_;
    WireHello localHello_;
    Phase phase_{Phase::AwaitingHello{}};
    std::optional<WireHello> peerHello_;
    std::optional<WireState> state_;
    // Only alive or suspect: a dead phone's session is closed.
    WireHeartbeat::Liveness liveness_ = WireHeartbeat::Liveness::alive;
    std::optional<PhoneRundown> rundown_;
    std::uint64_t revision_ = 0;
    WireStateSequencer sequencer_;
    WireRundown::Assembler assembler_;
    ControllerInstant lastInboundAt_;
    ControllerInstant lastPingAt_;
    ControllerInstant helloAt_;
    // Oldest first.
    std::vector<ClockReading> clockSamples_;
    std::vector<ControllerInstant> outstandingClockProbes_;
};

}  // namespace vesk
