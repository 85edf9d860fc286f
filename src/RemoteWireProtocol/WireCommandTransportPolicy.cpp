/*
 * Decides whether a command must be refused because it would go over the relay. Built-in kinds are
 * classed by a switch and extensions by their descriptor, and both end in the same check.
 */
#include "RemoteWireProtocol/WireCommandTransportPolicy.hpp"

namespace vesk::WireCommandTransportPolicy {
namespace {

std::optional<WireRejection> refusal(bool nearbyOnly, bool overRelay) {
    if (!overRelay || !nearbyOnly) return std::nullopt;
    return WireRejection::make(WireRejection::Code::unauthorized, nearbyOnlyText);
}

}  // namespace

bool isNearbyOnlyKind(WireCommandKind kind) {
    switch (kind) {
        case WireCommandKind::keyboard:
        case WireCommandKind::touch:
        case WireCommandKind::streamStart:
        case WireCommandKind::streamStop:
        case WireCommandKind::streamQuality:
            return true;
        // A kind not listed above may use the relay, so a new nearby-only kind must be added
        // there.
        default:
            return false;
    }
}

std::optional<WireRejection> refusalForKind(WireCommandKind kind, bool overRelay) {
    return refusal(isNearbyOnlyKind(kind), overRelay);
}

std::optional<WireRejection> refusalForExtension(const WireVariantDescriptor& descriptor, bool overRelay) {
    return refusal(descriptor.lanOnly, overRelay);
}

}  // namespace vesk::WireCommandTransportPolicy
