#pragma once

#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"

#include <memory>
#include <string>

namespace vesk {

// The running application's one authorization client: the operator identity
// in the keychain under the given service, the system clocks, proof deadlines
// on the Qt main thread and the system's random source. Attempts start on Qt's
// shared worker pool, because the first one loads (or makes and stores) the
// identity over D-Bus, which must not hold up the main thread; building reads
// nothing from the keychain. Copies share the client.
struct OperatorAuthorizationComposition {
    OperatorAuthorizationComposition(std::string keychainService, std::string installationName);

    std::shared_ptr<NearbyOperatorAuthorizationClient> client;
};

}  // namespace vesk
