// Brightness holds: a pressed level stands for each target until the device
// reports it, or at most a few seconds, so the control does not jump back to
// the old report while the command travels.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteWireProtocol/WireClamping.hpp"

#include <QPointer>

#include <cmath>

namespace vesk {

namespace {

// Later than the hold limit, so every hold of the latest press has aged out when it runs.
constexpr double remoteBrightnessReleaseDelay = 3.1;

// The result points into the given vector and holds only while that vector is unchanged; it is
// null when no peer has the id.
const RemotePeer* remoteBrightnessFirstPeer(const std::vector<RemotePeer>& peers, const std::string& id) {
    for (const RemotePeer& peer : peers) {
        if (peer.id == id) return &peer;
    }
    return nullptr;
}

}  // namespace

double RemoteControllerSurfaceModel::clampedBrightnessLevel(double level) {
    return WireClamping::clamp(level, 0, 1, 0);
}

void RemoteControllerSurfaceModel::setBrightness(double level) {
    perform(OperatorIntent::brightness(level));
}

void RemoteControllerSurfaceModel::recordBrightnessHolds(const std::vector<PhoneID>& targets, double level) {
    // Held as the wire sends it: a level the wire would carry as 0 is held as 0.
    const double held = clampedBrightnessLevel(level);
    const ControllerInstant now = core_->clock().now();
    for (const PhoneID& phone : targets) {
        // A repeated press replaces both level and time, so the hold's age restarts. The key is
        // the phone's description, which is later matched against peer.id.
        brightnessHolds_.insert_or_assign(phone.description(), BrightnessHold{held, now});
    }
    // One timer serves all holds and restarts with each press: presses at 0 s and 2 s lead to a
    // single release at 5.1 s.
    if (brightnessHoldReleaseTask_) brightnessHoldReleaseTask_->cancel();
    brightnessHoldReleaseTask_ =
        scheduler_->schedule(remoteBrightnessReleaseDelay, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
            if (!model) return;
            model->brightnessHoldReleaseTask_.reset();
            model->pruneBrightnessHolds(model->peers_.value());
            // Dropping a hold can change brightnessReadout without any new device report, so the
            // change is announced here.
            model->noteChanged();
        });
}

// A hold is pending while the reported level is still away from it and it is young enough. Both
// comparisons are strict: a gap equal to the tolerance counts as confirmed, and an age equal to
// the limit has expired. A peer that is unlisted or has no state has no pending hold.
bool RemoteControllerSurfaceModel::isBrightnessHoldPending(const std::string& id, double level, ControllerInstant at,
                                                           const std::vector<RemotePeer>& peers,
                                                           ControllerInstant now) {
    const RemotePeer* peer = remoteBrightnessFirstPeer(peers, id);
    if (!peer || !peer->state) return false;
    return std::abs(peer->state->brightness - level) > brightnessHoldTolerance &&
           now.difference(at) < brightnessHoldLimit;
}

void RemoteControllerSurfaceModel::pruneBrightnessHolds(const std::vector<RemotePeer>& peers) {
    if (brightnessHolds_.empty()) return;
    const ControllerInstant now = core_->clock().now();
    std::erase_if(brightnessHolds_, [&](const auto& entry) {
        return !isBrightnessHoldPending(entry.first, entry.second.level, entry.second.at, peers, now);
    });
}

// The hold wins over the report, which may still carry the level from before the press. Nothing is
// returned when there is neither.
std::optional<double> RemoteControllerSurfaceModel::heldOrReportedBrightness(const RemotePeer& peer) const {
    if (const auto hold = brightnessHolds_.find(peer.id); hold != brightnessHolds_.end()) return hold->second.level;
    if (peer.state) return peer.state->brightness;
    return std::nullopt;
}

RemoteBrightnessReadout RemoteControllerSurfaceModel::brightnessReadout() const {
    std::vector<double> levels;
    for (const RemotePeer& peer : connectedControlledPeers()) {
        // A peer with neither hold nor report is left out, so it cannot make the readout mixed.
        if (const auto level = heldOrReportedBrightness(peer)) levels.push_back(*level);
    }
    // With no level among the connected controlled peers, the selected peer's level is shown, or
    // 1.0 when that is unknown too.
    if (levels.empty()) {
        const auto selected = selectedPeer();
        const auto level = selected ? heldOrReportedBrightness(*selected) : std::nullopt;
        return RemoteBrightnessReadout{.level = level.value_or(1.0), .mixed = false};
    }
    bool mixed = false;
    // Each level is compared with the first, not with its neighbour: 0.5 and 0.5004 read as equal,
    // 0.5 and 0.51 as mixed.
    for (const double level : levels) mixed = mixed || std::abs(level - levels.front()) > 0.0005;
    return RemoteBrightnessReadout{.level = levels.front(), .mixed = mixed};
}

// Points into peers_, so it must not be kept across a change of the peer list.
const WireState* RemoteControllerSurfaceModel::reportedState(const std::string& id) const {
    const RemotePeer* peer = remoteBrightnessFirstPeer(peers_.value(), id);
    return peer && peer->state ? &*peer->state : nullptr;
}

// An empty result means the device has reported no state, which differs from a reported false.
std::optional<bool> RemoteControllerSurfaceModel::peerBlackScreenFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    return state ? std::optional<bool>(state->isBlackScreen) : std::nullopt;
}
std::optional<bool> RemoteControllerSurfaceModel::peerVFXModeFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    return state ? std::optional<bool>(state->isVFXMode) : std::nullopt;
}
std::optional<bool> RemoteControllerSurfaceModel::peerMutedFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    return state ? std::optional<bool>(state->isMuted) : std::nullopt;
}
std::optional<bool> RemoteControllerSurfaceModel::peerKeyboardClicksFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    // The reported value is itself optional, so this is also empty when a state arrived without
    // it.
    return state ? state->keyboardClicks : std::nullopt;
}

}  // namespace vesk
