#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vesk {

// One phone's place in a room, as the relay lists it when the controller's
// socket connects.
struct RelaySeat {
    std::string peerId;
    // Whether the operator has admitted the phone.
    bool approved = false;
    // Whether the phone's socket is up now.
    bool connected = false;

    // The seat an element of a "phones" list describes, or none when its
    // "peerId" is not a string within the identifier bounds. A flag that is
    // missing or not a Boolean reads as false.
    static std::optional<RelaySeat> fromJSON(const nlohmann::json& object);

    friend bool operator==(const RelaySeat&, const RelaySeat&) = default;
};

}  // namespace vesk
