/*
 * Checks how device keys are pinned, forgotten and reloaded through a trust storage held in
 * memory. Each test hands a shared storage to a repository, acts through pin and forget, then
 * judges the outcome by load. All pins lie in one JSON document under a single account, so some
 * tests plant that document directly to start from a damaged or a full store. The storage also
 * counts its writes and can be told to fail one, which shows what the repository does to it.
 */
#include "OperatorTrust/PinnedTargetKeyRepository.hpp"

#include "OperatorTrust/InMemoryTrustStorage.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

const std::string pinAccount(PinnedTargetKeyRepository::account);

// 65 bytes led by 0x04 is the layout of an uncompressed X9.63 point on a 256-bit curve. The fill
// byte tells one test key from another.
Bytes pinTestKey(std::uint8_t fill) {
    Bytes key(65, fill);
    key[0] = 0x04;
    return key;
}

Bytes pinTestText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(PinnedTargetKeyRepository, PinsSurviveANewRepositoryOverTheSameStorage) {
    auto storage = std::make_shared<InMemoryTrustStorage>();
    const PinnedTargetKeyRepository first(storage);
    EXPECT_EQ(first.load().value(), PinnedTargetKeyRepository::Pins{}) << "nothing stored is no pin";

    ASSERT_TRUE(first.pin("PHONE-A", pinTestKey(1)));
    ASSERT_TRUE(first.pin("PHONE-B", pinTestKey(2)));
    ASSERT_TRUE(first.pin("PHONE-A", pinTestKey(3)));
    // Taken after PHONE-A was pinned again with a new key, so the comparison below covers just the
    // pin that changes nothing.
    const int writes = storage->successfulWriteCount();
    ASSERT_TRUE(first.pin("PHONE-A", pinTestKey(3)));
    EXPECT_EQ(storage->successfulWriteCount(), writes) << "the same pin again writes nothing";

    // Shares nothing with the first repository but the storage. Later the first one sees what this
    // one forgot, so load has to read the storage each time.
    const PinnedTargetKeyRepository second(storage);
    EXPECT_EQ(second.load().value(),
              (PinnedTargetKeyRepository::Pins{{"PHONE-A", pinTestKey(3)}, {"PHONE-B", pinTestKey(2)}}));

    ASSERT_TRUE(second.forget("PHONE-A"));
    ASSERT_TRUE(second.forget("PHONE-Z")) << "no pin is no error";
    EXPECT_EQ(first.load().value(), (PinnedTargetKeyRepository::Pins{{"PHONE-B", pinTestKey(2)}}));
    EXPECT_TRUE(storage->snapshot().contains(pinAccount));
}

TEST(PinnedTargetKeyRepository, UnreadableStoreIsAnErrorThatTheNextPinReplaces) {
    // One fault each: no JSON at all, another version, a key that is not base64, an empty key, and
    // pins as an object instead of an array.
    for (const std::string stored : {
             "not json",
             R"({"version":2,"pins":[]})",
             R"({"version":1,"pins":[{"deviceId":"A","key":"!!"}]})",
             R"({"version":1,"pins":[{"deviceId":"A","key":""}]})",
             R"({"version":1,"pins":{"A":"BAE="}})",
         }) {
        auto storage = std::make_shared<InMemoryTrustStorage>(InMemoryTrustStorage::Values{{pinAccount, pinTestText(stored)}});
        const PinnedTargetKeyRepository repository(storage);
        const auto loaded = repository.load();
        ASSERT_FALSE(loaded) << stored;
        EXPECT_EQ(loaded.error(), TrustStoreError::invalidStoredValue()) << stored;
        // Pinning starts from an empty set when the old document can't be read, so B is the sole
        // pin afterwards.
        ASSERT_TRUE(repository.pin("B", pinTestKey(9))) << stored;
        EXPECT_EQ(repository.load().value(), (PinnedTargetKeyRepository::Pins{{"B", pinTestKey(9)}})) << stored;
    }
}

TEST(PinnedTargetKeyRepository, StorageFailuresAreReportedAndChangeNothing) {
    auto storage = std::make_shared<InMemoryTrustStorage>();
    const PinnedTargetKeyRepository repository(storage);
    ASSERT_TRUE(repository.pin("A", pinTestKey(1)));
    storage->setFailNextWrite(true);
    const auto failed = repository.pin("B", pinTestKey(2));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), TrustStoreError::storageFailure(-1));
    // Set again because forget needs a failing write of its own; A must still be pinned after both
    // failures.
    storage->setFailNextWrite(true);
    EXPECT_FALSE(repository.forget("A"));
    EXPECT_EQ(repository.load().value(), (PinnedTargetKeyRepository::Pins{{"A", pinTestKey(1)}}));
}

TEST(PinnedTargetKeyRepository, OldestPinsGiveWayBeyondTheLimit) {
    // A full store, written as a repository writes it, oldest first.
    std::string full = R"({"pins":[)";
    for (std::size_t n = 0; n < PinnedTargetKeyRepository::maximumPins; ++n) {
        if (n > 0) full += ",";
        full += R"({"deviceId":"D)" + std::to_string(n) + R"(","key":"BAE="})";
    }
    full += R"(],"version":1})";
    auto storage =
        std::make_shared<InMemoryTrustStorage>(InMemoryTrustStorage::Values{{pinAccount, pinTestText(full)}});
    const PinnedTargetKeyRepository repository(storage);
    ASSERT_EQ(repository.load().value().size(), PinnedTargetKeyRepository::maximumPins);

    // Pinning again moves a device to the newest end.
    ASSERT_TRUE(repository.pin("D0", pinTestKey(8)));
    // D0 has moved behind the others, so D1 is now the oldest. EXTRA takes the count one past the
    // limit, and D1 is dropped while D2 stays.
    ASSERT_TRUE(repository.pin("EXTRA", pinTestKey(7)));
    const auto pins = repository.load().value();
    EXPECT_EQ(pins.size(), PinnedTargetKeyRepository::maximumPins);
    EXPECT_FALSE(pins.contains("D1"));
    EXPECT_TRUE(pins.contains("D2"));
    EXPECT_EQ(pins.at("D0"), pinTestKey(8));
    EXPECT_TRUE(pins.contains("EXTRA"));
}

}  // namespace
}  // namespace vesk
