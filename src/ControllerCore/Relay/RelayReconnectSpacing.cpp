#include "ControllerCore/Relay/RelayReconnectSpacing.hpp"

#include <algorithm>

namespace vesk {

void RelayReconnectSpacing::markLive(ControllerInstant now) {
    if (liveSince) return;
    liveSince = now;
    needsFloor = true;
}

bool RelayReconnectSpacing::settleIfStable(ControllerInstant now) {
    if (!needsFloor || !liveSince || now.difference(*liveSince) < stableSeconds) return false;
    needsFloor = false;
    return true;
}

void RelayReconnectSpacing::markDropped(ControllerInstant now) {
    settleIfStable(now);
    liveSince.reset();
}

double RelayReconnectSpacing::floored(double delay) const {
    // max() keeps a NaN delay as the floor (or 0) rather than passing it on.
    return needsFloor ? std::max(floorSeconds, delay) : std::max(0.0, delay);
}

}  // namespace vesk
