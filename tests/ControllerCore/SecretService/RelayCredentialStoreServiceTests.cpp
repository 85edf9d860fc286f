/*
 * Saves, replaces and clears a relay claim in the real Secret Service and reads it back in three
 * ways: through the same store, through a second store and through another process.
 */
#include "ControllerCore/Relay/RelayCredentialStore.hpp"

#include "OperatorTrust/KeychainTrustStorage.hpp"
#include "support/ProgramRun.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(KeychainRelayCredentialStoreService, ClaimRoundTripsThroughTheSecretService) {
    const auto store = KeychainRelayCredentialStore::forController();
    // The test needs an empty item to start from. `value()` also throws if the store cannot be
    // read, so an error does not pass as absence.
    ASSERT_EQ(store->loadChecked().value(), std::nullopt);

    const RelayCredential claim{"K7Q2M9", "controller-peer-1", "bearer-secret",
                                RelayCredential::Date(978307200s + 800000000s), std::nullopt, std::nullopt};
    ASSERT_TRUE(store->saveChecked(claim));
    EXPECT_EQ(store->load(), claim);

    // The item sits under the controller's service and account, where another process of ours finds it.
    const ProgramRun lookup = ProgramRun::run(
        {"secret-tool", "lookup", "service", "com.trellimond.veskcontroller.relay", "account", "room-claim"});
    EXPECT_EQ(lookup.exitStatus, 0);
    EXPECT_EQ(RelayCredential::fromJSON(bytesOf(lookup.standardOutput)), claim);

    RelayCredential ending = claim;
    ending.endRequested = true;
    // Saved under the same service and account, so it replaces the first claim.
    store->save(ending);
    EXPECT_EQ(KeychainRelayCredentialStore(std::string(KeychainRelayCredentialStore::controllerService), "room-claim")
                  .load(),
              ending);

    store->clear();
    EXPECT_EQ(store->loadChecked().value(), std::nullopt);
}

}  // namespace
}  // namespace vesk
