#pragma once

#include "Foundation/Scheduler.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"
#include "OperatorAuthorization/OperatorIdentityProviding.hpp"
#include "OperatorAuthorization/SystemNearbyAuthorizationClock.hpp"
#include "OperatorTrust/OperatorIdentity.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "OperatorTrust/TrustRandomness.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace vesk::testing {

// An operator with a freshly generated signing key.
inline OperatorIdentity newTestOperator(std::string installationName = "Stage Left") {
    SystemTrustRandomness randomness;
    return {Uuid::random(), std::move(installationName), P256SigningIdentity::generate(randomness).value()};
}

// The authorization client a nearby test proves the operator with: the
// system's clock and randomness, and each attempt started at once on the
// calling thread.
inline std::shared_ptr<NearbyOperatorAuthorizationClient> testAuthorizationClient(
    const OperatorIdentity& identity, std::shared_ptr<Scheduler> scheduler = std::make_shared<ManualScheduler>()) {
    return NearbyOperatorAuthorizationClient::make(
        std::make_shared<StaticOperatorIdentityProvider>(identity), std::make_shared<SystemNearbyAuthorizationClock>(),
        std::move(scheduler), std::make_shared<SystemTrustRandomness>(), [](std::function<void()> start) { start(); });
}

}  // namespace vesk::testing
