#include "OperatorTrust/KeychainTrustStorage.hpp"

#include "OperatorTrust/OperatorIdentityRepository.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk {
namespace {

bool isStorageFailure(const TrustStoreError& error) {
    return std::holds_alternative<TrustStoreError::StorageFailure>(error.reason);
}

// Runs against a session bus address where nothing listens, so it never reaches a real keyring; the calls must
// fail at once rather than wait (a hang would run into the test's time-out). The Secret Service itself is tested
// by KeychainTrustStorageServiceTests.
TEST(KeychainTrustStorage, UnreachableSecretServiceIsAStorageFailure) {
    const TemporaryFolder folder;
    const std::string address = "unix:path=" + (folder.path() / "no-bus").string();
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1), 0);

    auto storage = std::make_shared<KeychainTrustStorage>("com.trellimond.test.unreachable");
    const auto read = storage->read("account");
    ASSERT_FALSE(read);
    EXPECT_TRUE(isStorageFailure(read.error()));
    EXPECT_TRUE(isStorageFailure(storage->write(bytesOf("value"), "account").error()));
    EXPECT_TRUE(isStorageFailure(storage->remove("account").error()));
    EXPECT_TRUE(isStorageFailure(storage->compareAndSwap(std::nullopt, bytesOf("value"), "account").error()));
    EXPECT_TRUE(isStorageFailure(storage->removeAll().error()));

    const OperatorIdentityRepository repository(storage, std::make_shared<SystemTrustRandomness>());
    const auto identity = repository.loadOrCreate("n");
    ASSERT_FALSE(identity);
    EXPECT_TRUE(isStorageFailure(identity.error()));
}

}  // namespace
}  // namespace vesk
