#pragma once

#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireCommandDeduplicator.hpp"
#include "RemoteWireProtocol/WireCommandIngress.hpp"
#include "RemoteWireProtocol/WireFrame.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// One beat of a simulated phone's scene.
struct SimulatedPhoneBeat {
    std::string id;
    // The beat's kind in the rundown, and the name of the screen the phone
    // shows while the beat is current.
    std::string type = "message";
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> cueLabel = std::nullopt;
    bool isDisabled = false;
    // The phone declines to play the beat, and holds at it, until it is skipped.
    std::optional<WireDecline> decline = std::nullopt;
};

struct SimulatedPhoneScene {
    std::string name;
    std::string timelineRevision;
    std::vector<SimulatedPhoneBeat> beats;
};

// What the phone says about itself in its hello and state.
struct SimulatedPhoneProfile {
    std::string deviceId = "phone-1";
    std::string deviceName = "Phone 1";
    std::string platform = "ios";
    std::string appVersion = "1.0";
    // With "clock-sync-v1" the phone answers clock probes; without it every
    // pong is bare.
    std::vector<std::string> features{WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end()};
    std::int64_t protocolVersion = 1;
    std::int64_t minProtocolVersion = 1;
};

// A phone's side of the operator wire, for tests: length-prefixed frames in,
// length-prefixed frames out, written and read by the wire codec. It answers
// the controller's hello with its own, then sends its state and its rundown
// pages; it plays its scene on GO, Back, Skip, jump and reset, blacks its
// screen out and back, streams on the stream commands (the video itself is
// the owner's: see isStreaming), resends everything on resync, and answers every
// command with one receipt through the command ingress and its deduplicator
// (its new state first whenever the command changed it). Other command kinds
// are refused as unsupported. Pings get pongs, with clock readings when the
// phone offers clock sync.
//
// No network and no clock: `now` is the phone's clock in seconds, the time
// base into which a cue's pressedAt + phoneOffset maps a press. Frames that
// break the protocol close the session; a command request that fails to
// decode but names its id is answered instead. Not for use from several
// threads at once.
class SimulatedPhoneWireSession {
public:
    enum class Phase { awaitingHello, live, closed };

    explicit SimulatedPhoneWireSession(SimulatedPhoneProfile profile = {},
                                       std::optional<SimulatedPhoneScene> scene = std::nullopt);

    // The bytes a phone that speaks first writes as soon as the link opens:
    // its hello. The controller's hello is then answered with the state and
    // rundown alone.
    Bytes open();

    // Bytes the controller wrote, split anywhere; returns what the phone
    // writes back.
    Bytes receive(ByteView bytes, double now);

    Phase phase() const { return phase_; }
    // Why the session closed.
    const std::optional<std::string>& closeReason() const { return closeReason_; }

    const WireHello& hello() const { return hello_; }
    const std::optional<WireHello>& controllerHello() const { return controllerHello_; }
    // The phone's state as it would report it now.
    WireState state() const;
    // Between a streamStart and a streamStop; the settings of the last streamQuality.
    bool isStreaming() const { return isStreaming_; }
    const std::optional<WireCommand::StreamQuality>& streamSettings() const { return streamSettings_; }

    // Every frame the phone decoded and every frame it wrote, in order.
    const std::vector<WireFrame>& receivedFrames() const { return received_; }
    const std::vector<WireFrame>& sentFrames() const { return sent_; }

private:
    // What a command did: its outcome, and whether the phone must report its
    // state (and its rundown) before the receipt.
    struct Result {
        WireOutcome outcome;
        bool stateChanged = false;
        bool resendRundown = false;
    };

    void take(const WireFrame& frame, double now, Bytes& out);
    void takeHello(const WireHello& hello, Bytes& out);
    void takeCommand(const WireCommandRequest& request, double now, Bytes& out);
    Result run(const WireCommand& command);
    Result moveTo(const WireBeatTarget& target, WireCommandKind kind);
    Result reset(const std::string& timelineRevision);
    std::optional<WireOutcome> refusalOfTarget(const WireBeatTarget& target) const;
    WireBeatPosition position(std::optional<bool> didSkip) const;
    std::optional<std::size_t> nextPlayable(std::optional<std::size_t> after) const;
    std::optional<std::size_t> previousPlayable(std::size_t before) const;
    std::optional<std::size_t> indexOf(const std::string& beatID) const;

    void sendState(Bytes& out);
    void sendRundown(Bytes& out);
    void send(WireFrame frame, Bytes& out);
    void close(std::string reason);

    SimulatedPhoneProfile profile_;
    std::optional<SimulatedPhoneScene> scene_;
    WireHello hello_;
    WireCommandDeduplicator deduplicator_;
    Phase phase_ = Phase::awaitingHello;
    std::optional<std::string> closeReason_;
    bool saidHello_ = false;
    std::optional<WireHello> controllerHello_;
    Bytes buffer_;

    std::int64_t stateSeq_ = 0;
    std::int64_t step_ = 0;
    std::optional<std::size_t> current_;
    std::optional<std::size_t> next_;
    std::optional<std::size_t> held_;
    bool isBlackScreen_ = false;
    bool isStreaming_ = false;
    std::optional<WireCommand::StreamQuality> streamSettings_;

    std::vector<WireFrame> received_;
    std::vector<WireFrame> sent_;
};

}  // namespace vesk
