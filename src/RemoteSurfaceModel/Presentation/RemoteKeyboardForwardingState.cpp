#include "RemoteSurfaceModel/Presentation/RemoteKeyboardForwardingState.hpp"

namespace vesk {

void RemoteKeyboardForwardingState::setEnabled(bool enabled, const std::optional<std::string>& deviceID) {
    isEnabled = enabled && deviceID.has_value();
    targetID = isEnabled ? deviceID : std::nullopt;
}

void RemoteKeyboardForwardingState::retarget(const std::optional<std::string>& deviceID) {
    if (deviceID == targetID) return;
    isEnabled = false;
    targetID.reset();
}

void RemoteKeyboardForwardingState::targetRemoved(const std::string& deviceID) {
    if (targetID != deviceID) return;
    isEnabled = false;
    targetID.reset();
}

}  // namespace vesk
