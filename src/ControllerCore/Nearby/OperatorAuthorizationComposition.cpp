#include "ControllerCore/Nearby/OperatorAuthorizationComposition.hpp"

#include "ControllerCore/MainThread.hpp"
#include "OperatorAuthorization/OperatorIdentityProviding.hpp"
#include "OperatorAuthorization/SystemNearbyAuthorizationClock.hpp"
#include "OperatorAuthorization/SystemNearbyAuthorizationScheduler.hpp"
#include "OperatorTrust/KeychainTrustStorage.hpp"
#include "OperatorTrust/OperatorIdentityRepository.hpp"
#include "OperatorTrust/TrustRandomness.hpp"

#include <utility>

namespace vesk {

OperatorAuthorizationComposition::OperatorAuthorizationComposition(std::string keychainService,
                                                                   std::string installationName) {
    auto storage = std::make_shared<KeychainTrustStorage>(std::move(keychainService));
    OperatorIdentityRepository repository(std::move(storage), std::make_shared<SystemTrustRandomness>());
    auto provider =
        std::make_shared<RepositoryOperatorIdentityProvider>(std::move(repository), std::move(installationName));
    client = NearbyOperatorAuthorizationClient::make(
        std::move(provider), std::make_shared<SystemNearbyAuthorizationClock>(),
        std::make_shared<SystemNearbyAuthorizationScheduler>(), std::make_shared<SystemTrustRandomness>(),
        [](std::function<void()> start) {
            // Loading or creating the identity may block on the Secret Service, so it runs on a worker. A new
            // identity draws key material on that worker; release its generator afterwards so that no pool
            // thread holds crypto state past the library's cleanup at exit.
            startOnThreadPool([start = std::move(start)] {
                start();
                releaseThreadRandomnessState();
            });
        },
        [](std::function<void()> step) {
            // Ahead of the identity lookups still queued: a phone that has answered is waiting on this step, while
            // the attempts behind a lookup have not reached the phone yet. Signing a proof draws nonces from the
            // thread's generator, released as after a start.
            startOnThreadPool(
                [step = std::move(step)] {
                    step();
                    releaseThreadRandomnessState();
                },
                1);
        });
}

}  // namespace vesk
