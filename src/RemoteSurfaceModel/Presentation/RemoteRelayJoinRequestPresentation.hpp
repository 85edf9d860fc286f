#pragma once

#include "ControllerCore/Relay/RelayRoomCode.hpp"

#include <string>
#include <string_view>

namespace vesk {

// The texts of a relay join approval, each naming the label the joining phone
// shows for itself so that the operator can compare the two.
namespace RemoteRelayJoinRequestPresentation {

inline std::string approvalHint(std::string_view label) {
    return "Approve only if the device shows \u201C" + std::string(label) + "\u201D";
}
inline std::string approveTitle(std::string_view label) {
    return "Approve " + std::string(label);
}
inline std::string denyTitle(std::string_view label) {
    return "Deny " + std::string(label);
}

}  // namespace RemoteRelayJoinRequestPresentation

// How the surface shows a relay room code: in groups of four when it is a
// code the relay issues, else as given.
namespace RemoteRelayCode {

inline std::string displayText(std::string_view code) {
    return RelayRoomCode::displayText(code);
}

}  // namespace RemoteRelayCode
}  // namespace vesk
