/*
 * Asks the built-in relay endpoint afresh on each call, so no answer is cached.
 */
#include "RemoteSurfaceModel/Model/RemoteRelayReleasePolicy.hpp"

#include "ControllerCore/Relay/RelayEndpoint.hpp"

namespace vesk::RemoteRelayReleasePolicy {

bool isRelayAvailable() {
    return RelayEndpoint::standard().isAvailable();
}

}  // namespace vesk::RemoteRelayReleasePolicy
