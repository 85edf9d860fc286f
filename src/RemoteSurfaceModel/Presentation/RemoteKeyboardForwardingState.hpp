#pragma once

#include <optional>
#include <string>

namespace vesk {

// Whether typed keys go to a device, and to which. Forwarding is on only with
// a target: anything that would leave it on without one, or move it to
// another device, turns it off instead, so keys never follow a change of
// target the operator did not make.
struct RemoteKeyboardForwardingState {
    bool isEnabled = false;
    std::optional<std::string> targetID;

    void setEnabled(bool enabled, const std::optional<std::string>& deviceID);
    void retarget(const std::optional<std::string>& deviceID);
    void targetRemoved(const std::string& deviceID);

    friend bool operator==(const RemoteKeyboardForwardingState&, const RemoteKeyboardForwardingState&) = default;
};

}  // namespace vesk
