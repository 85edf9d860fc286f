/*
 * Checks that two separately built compositions over the same stored service act as one operator
 * towards a phone. `authorize` runs one command authorization over a real connection to a scripted
 * phone and returns the granted session. The first run creates and stores the identity and the
 * second has to find it, so their order matters, and the store must hold no identity when the test
 * begins.
 */
#include "ControllerCore/Nearby/OperatorAuthorizationComposition.hpp"

#include "ControllerCore/Nearby/LANAuthorizationTransport.hpp"
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "OperatorTrust/KeychainTrustStorage.hpp"
#include "OperatorTrust/OperatorIdentityRepository.hpp"
#include "support/QtWait.hpp"
#include "support/ScriptedNearbyPhoneServer.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// One command authorization of the phone through the composition's client.
std::optional<NearbyOperatorCommandSession> authorize(const OperatorAuthorizationComposition& composition,
                                                      ScriptedNearbyPhoneServer& phone) {
    auto connection = NetworkLANConnection::make(phone.commandEndpoint());
    connection->start();
    const auto transport = LANAuthorizationTransport::make(connection);
    std::mutex mutex;
    std::optional<NearbyOperatorCommandAuthorizationOutcome> outcome;
    // The phone named here must be the one the scripted server plays.
    composition.client->authorizeCommand({"phone-A", 1, std::nullopt}, transport,
                                         [&](const NearbyOperatorCommandAuthorizationEvent& event) {
                                             // The callback and the waiting test share `outcome`,
                                             // so both take the mutex. The wait locks it anew for
                                             // each check, which lets the callback in between.
                                             std::lock_guard lock(mutex);
                                             // Empty for an event that does not finish the
                                             // authorization, so the wait goes on.
                                             outcome = event.finished;
                                         });
    const bool finished = waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return outcome.has_value();
        },
        30s);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(finished);
    if (!outcome) return std::nullopt;
    // The message is built only when the check fails, so the failure is not dereferenced when
    // there is a grant.
    EXPECT_NE(outcome->grant(), nullptr) << ::testing::PrintToString(*outcome->failure());
    // `EXPECT_NE` does not leave the function, so the missing grant is handled again here.
    if (!outcome->grant()) return std::nullopt;
    return outcome->grant()->session;
}

TEST(OperatorAuthorizationCompositionService, TwoCompositionsOverOneServiceProveOneStoredOperator) {
    ScriptedNearbyPhoneServer phone("phone-A");
    ASSERT_TRUE(phone.listen());
    const std::string service(KeychainTrustStorage::operatorTrustService);
    const OperatorAuthorizationComposition first(service, "Stage Left");
    const OperatorAuthorizationComposition second(service, "Stage Right");
    EXPECT_EQ(first.client->activeAttemptCount(), 0u);
    // A separate view of the same service, which shows what the compositions really stored.
    KeychainTrustStorage storage(service);
    // Building them read and stored nothing.
    EXPECT_EQ(storage.read(OperatorIdentityRepository::account).value(), std::nullopt);

    const auto fromFirst = authorize(first, phone);
    ASSERT_TRUE(fromFirst.has_value());
    EXPECT_NE(storage.read(OperatorIdentityRepository::account).value(), std::nullopt);
    const auto fromSecond = authorize(second, phone);
    ASSERT_TRUE(fromSecond.has_value());

    // The second proved itself with the identity the first stored: same identifier, same key.
    EXPECT_EQ(fromSecond->operatorID, fromFirst->operatorID);
    const OperatorIdentityRepository repository(std::make_shared<KeychainTrustStorage>(service),
                                                std::make_shared<SystemTrustRandomness>());
    // The name is used only when an identity has to be created. Getting "Stage Left" back shows
    // that the first composition's identity was loaded and that the second did not overwrite it.
    const OperatorIdentity stored = repository.loadOrCreate("unused").value();
    EXPECT_EQ(std::optional(stored.operatorID), fromFirst->operatorID);
    EXPECT_EQ(stored.installationName, "Stage Left");
    ASSERT_FALSE(phone.phone().grantedSessions().empty());
    // The last granted session is the second composition's, so this compares the key it presented
    // with the stored one.
    EXPECT_EQ(phone.phone().grantedSessions().back().operatorPublicKey, stored.publicKeyX963());
    // An attempt may still be counted for a moment after its outcome was delivered.
    EXPECT_TRUE(
        waitUntil([&] { return first.client->activeAttemptCount() + second.client->activeAttemptCount() == 0; }, 5s));
    // Delivers what is still queued while the compositions and the phone exist.
    QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace vesk
