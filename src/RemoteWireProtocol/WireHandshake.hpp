#pragma once

#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireRole.hpp"

#include <cstdint>
#include <string_view>
#include <variant>

// How one side judges the hello the other side sent.
namespace vesk::WireHandshake {

// Which side must update after a version mismatch.
enum class Update { thisDevice, peer };

struct Verdict {
    struct Incompatible {
        // The peer's protocol version as it sent it.
        std::int64_t peerVersion = 0;
        Update update = Update::peer;
        friend bool operator==(const Incompatible&, const Incompatible&) = default;
    };
    // The peer claims a role other than the one expected of it.
    struct WrongRole {
        WireRole role = WireRole::controller;
        friend bool operator==(const WrongRole&, const WrongRole&) = default;
    };
    struct Accepted {
        friend bool operator==(const Accepted&, const Accepted&) = default;
    };
    // The hello comes from another device than the one the link was opened for.
    struct IdentityMismatch {
        friend bool operator==(const IdentityMismatch&, const IdentityMismatch&) = default;
    };

    std::variant<Incompatible, WrongRole, Accepted, IdentityMismatch> value;

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The identity is judged first, then the versions, then the role: a hello from
// another device is an identity mismatch whatever it says besides.
Verdict verdict(const WireHello& hello, WireRole expectedRole, std::string_view expectedDeviceId,
                std::int64_t localProtocolVersion, std::int64_t localMinProtocolVersion);

}  // namespace vesk::WireHandshake
