/*
 * Keeps the brightness the operator pressed in front of the device's report until the two agree or
 * the hold ages out. A press records a clamped level and time per target, pruning tests each hold
 * against the current peers, and the readout prefers a hold to a report. Reading does not expire
 * anything, so the owner must call prune for old holds to go.
 */
#include "RemoteSurfaceModel/Model/RemoteBrightnessHolds.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"

#include <cmath>

namespace vesk {

double RemoteBrightnessHolds::clampedLevel(double level) {
    return WireClamping::clamp(level, 0, 1, 0);
}

bool RemoteBrightnessHolds::isPending(const std::string& id, double level, ControllerInstant at,
                                      const std::vector<RemotePeer>& peers, ControllerInstant now) {
    const RemotePeer* peer = nullptr;
    for (const RemotePeer& candidate : peers) {
        if (candidate.id == id) {
            peer = &candidate;
            break;
        }
    }
    // A device that left the list or has no state has nothing to compare with, so its hold ends at
    // once.
    if (!peer || !peer->state) return false;
    // With 0.5 held, a report of 0.5004 counts as taken, while 0.4 keeps the hold until 3 seconds
    // have passed.
    return std::abs(peer->state->brightness - level) > tolerance && now.difference(at) < limit;
}

void RemoteBrightnessHolds::record(const std::vector<PhoneID>& targets, double level, ControllerInstant now) {
    // Held as the wire sends it: a level the wire would carry as 0 is held as 0.
    const double held = clampedLevel(level);
    // A second press replaces the level and restarts the time limit.
    for (const PhoneID& phone : targets) holds_.insert_or_assign(phone.description(), Hold{held, now});
}

void RemoteBrightnessHolds::prune(const std::vector<RemotePeer>& peers, ControllerInstant now) {
    if (holds_.empty()) return;
    std::erase_if(holds_, [&](const auto& entry) {
        return !isPending(entry.first, entry.second.level, entry.second.at, peers, now);
    });
}

std::optional<double> RemoteBrightnessHolds::heldOrReported(const RemotePeer& peer) const {
    if (const auto hold = holds_.find(peer.id); hold != holds_.end()) return hold->second.level;
    if (peer.state) return peer.state->brightness;
    return std::nullopt;
}

RemoteBrightnessReadout RemoteBrightnessHolds::readout(const std::vector<RemotePeer>& targets,
                                                       const std::optional<RemotePeer>& selected) const {
    std::vector<double> levels;
    for (const RemotePeer& peer : targets) {
        if (const auto level = heldOrReported(peer)) levels.push_back(*level);
    }
    if (levels.empty()) {
        const auto level = selected ? heldOrReported(*selected) : std::nullopt;
        return RemoteBrightnessReadout{.level = level.value_or(1.0), .mixed = false};
    }
    bool mixed = false;
    // Levels are compared with the first one: 0.5 and 0.5003 read as equal, 0.5 and 0.6 as mixed.
    for (const double level : levels) mixed = mixed || std::abs(level - levels.front()) > 0.0005;
    return RemoteBrightnessReadout{.level = levels.front(), .mixed = mixed};
}

}  // namespace vesk
