/*
 * Judges a peer's hello through ordered checks in which the first mismatch decides the verdict.
 */
#include "RemoteWireProtocol/WireHandshake.hpp"

namespace vesk::WireHandshake {

Verdict verdict(const WireHello& hello, WireRole expectedRole, std::string_view expectedDeviceId,
                std::int64_t localProtocolVersion, std::int64_t localMinProtocolVersion) {
    if (hello.deviceId != expectedDeviceId) return {Verdict::IdentityMismatch{}};
    // Each side's version must reach the other's minimum. With a local minimum of 3, a peer at 2
    // is told to update, even if its own minimum also rules out this device.
    if (hello.protocolVersion < localMinProtocolVersion) {
        return {Verdict::Incompatible{hello.protocolVersion, Update::peer}};
    }
    if (localProtocolVersion < hello.minProtocolVersion) {
        return {Verdict::Incompatible{hello.protocolVersion, Update::thisDevice}};
    }
    if (hello.role != expectedRole) return {Verdict::WrongRole{hello.role}};
    return {Verdict::Accepted{}};
}

}  // namespace vesk::WireHandshake
