#pragma once

#include "Foundation/Bytes.hpp"

#include <optional>
#include <string>

namespace vesk {

// What the relay hands out for a new room: the room's code, the controller's
// own peer id in it, and the bearer token that opens the room socket. The
// token is a secret: it is never logged or shown.
struct RelayClaim {
    std::string code;
    std::string peerId;
    std::string token;

    // The body of the claim request: {"protocolVersion":1}, the wire protocol
    // version of this program, without whitespace.
    static Bytes requestBody();

    // The claim in the body of a 201 answer, or none when the body is not a
    // JSON object with a canonical "code", a "peerId" within the identifier
    // bounds and a non-empty "token". Other members are ignored. Never throws.
    static std::optional<RelayClaim> fromJSON(ByteView body);

    friend bool operator==(const RelayClaim&, const RelayClaim&) = default;
};

}  // namespace vesk
