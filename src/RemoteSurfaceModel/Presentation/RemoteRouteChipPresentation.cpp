#include "RemoteSurfaceModel/Presentation/RemoteRouteChipPresentation.hpp"

namespace vesk {

RemoteRouteChipPresentation RemoteRouteChipPresentation::make(RemotePeer::ConnectionKind kind) {
    if (kind == RemotePeer::ConnectionKind::relay) return {"RELAY", "Relay", true};
    return {"NEARBY", "Nearby", false};
}

}  // namespace vesk
