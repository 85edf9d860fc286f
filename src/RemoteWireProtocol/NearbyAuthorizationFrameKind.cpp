#include "RemoteWireProtocol/NearbyAuthorizationFrameKind.hpp"

namespace vesk {

std::string_view nameOf(NearbyAuthorizationFrameKind kind) {
    switch (kind) {
        case NearbyAuthorizationFrameKind::operatorHello:
            return "operatorHello";
        case NearbyAuthorizationFrameKind::targetChallenge:
            return "targetChallenge";
        case NearbyAuthorizationFrameKind::operatorProof:
            return "operatorProof";
        case NearbyAuthorizationFrameKind::authorizationCancel:
            return "authorizationCancel";
        case NearbyAuthorizationFrameKind::authorizationResult:
            return "authorizationResult";
        case NearbyAuthorizationFrameKind::videoHello:
            return "videoHello";
        case NearbyAuthorizationFrameKind::videoChallenge:
            return "videoChallenge";
        case NearbyAuthorizationFrameKind::videoProof:
            return "videoProof";
        case NearbyAuthorizationFrameKind::videoAuthorizationResult:
            return "videoAuthorizationResult";
    }
    return "unknown";
}

}  // namespace vesk
