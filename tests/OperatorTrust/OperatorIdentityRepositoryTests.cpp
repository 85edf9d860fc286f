/*
 * Checks how the operator and target identities are created on the first load and read back on
 * later ones. A repository gets a storage and a source of randomness; scripted draws make the
 * created key and identifier predictable and show when something was drawn that should not have
 * been. The tests then compare the returned identity with the envelope left in the storage.
 * Further tests cover stored values that cannot be read, failures halfway through creation, and
 * creators racing for the same account, where the stored identity must win over the one just made.
 */
#include "OperatorTrust/OperatorIdentityRepository.hpp"

#include "OperatorTrust/InMemoryTrustStorage.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <latch>
#include <thread>

namespace vesk {
namespace {

const Uuid firstID = *Uuid::parse("6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
const std::string operatorAccount(OperatorIdentityRepository::account);
const std::string targetAccount(TargetIdentityRepository::account);

// Gives a 32-byte private key that differs from its siblings only in the last byte. The leading
// 0x11 keeps it above zero and below the curve order, so it is usable whatever the last byte is.
Bytes key(std::uint8_t last) {
    Bytes raw(32, 0x11);
    raw.back() = last;
    return raw;
}

// "rawPrivateKey" of key(0x42).
constexpr const char* storedKeyText = "EREREREREREREREREREREREREREREREREREREREREUI=";

std::shared_ptr<DeterministicTrustRandomness> randomness(std::vector<Bytes> chunks, std::vector<Uuid> uuids) {
    return std::make_shared<DeterministicTrustRandomness>(std::move(chunks), std::move(uuids));
}

TEST(OperatorIdentityRepository, FirstLoadCreatesAndStoresTheSecondReadsItBack) {
    auto storage = std::make_shared<InMemoryTrustStorage>();
    // One key more than needed is scripted, so that a second draw would be noticed: key(0x43) must
    // still be there after the creation.
    auto draws = randomness({key(0x42), key(0x43)}, {firstID});
    const OperatorIdentityRepository repository(storage, draws);

    const auto created = repository.loadOrCreate("Stage left");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->operatorID, firstID);
    EXPECT_EQ(created->installationName, "Stage left");
    EXPECT_TRUE(created->signer.rawPrivateKey() == key(0x42));
    // One key chunk and the one identifier were drawn.
    EXPECT_EQ(draws->randomUUID(), Unexpected(TrustStoreError::randomnessExhausted()));
    EXPECT_TRUE(draws->randomBytes(32).value() == key(0x43));

    const auto values = storage->snapshot();
    // Key, name and identifier share one account, so a single write stores the whole identity and
    // no reader can find half of one.
    ASSERT_EQ(values.size(), 1u);
    const auto envelope = nlohmann::json::parse(values.at(operatorAccount));
    EXPECT_EQ(envelope.size(), 3u);
    // The identifier was parsed from lower case but is stored in upper case.
    EXPECT_EQ(envelope.at("operatorID"), "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(envelope.at("installationName"), "Stage left");
    EXPECT_TRUE(envelope.at("rawPrivateKey") == storedKeyText);

    // The randomness is now spent: a second load must not draw from it.
    const auto loaded = repository.loadOrCreate("Another name");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->operatorID, firstID);
    EXPECT_EQ(loaded->installationName, "Stage left");
    EXPECT_EQ(loaded->publicKeyX963(), created->publicKeyX963());
    // Still the single write of the creation: loading neither rewrites the envelope nor takes over
    // the new name.
    EXPECT_EQ(storage->successfulWriteCount(), 1);

    const Bytes data = bytesOf("proof");
    // Signing with the loaded key and verifying with the created one shows that both hold the same
    // key pair, beyond their public keys comparing equal.
    EXPECT_TRUE(created->isValidSignature(loaded->sign(data).value(), data));
}

TEST(OperatorIdentityRepository, ReadsEnvelopesOfEitherCaseAnyOrderAndWithExtraKeys) {
    // Differs from what the repository writes itself in every way that must not matter: the order
    // of the members, an unknown member, a lower-case identifier and an escaped slash, which JSON
    // reads as a plain one.
    const std::string stored = std::string(R"({"rawPrivateKey":")") + storedKeyText +
                               R"(","extra":[1,2],"installationName":"Desk \/ B","operatorID":")" +
                               firstID.lowerText() + "\"}";
    const OperatorIdentityRepository repository(
        std::make_shared<InMemoryTrustStorage>(InMemoryTrustStorage::Values{{operatorAccount, bytesOf(stored)}}),
        std::make_shared<FailingTrustRandomness>());
    const auto identity = repository.loadOrCreate("ignored");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->operatorID, firstID);
    EXPECT_EQ(identity->installationName, "Desk / B");
    EXPECT_TRUE(identity->signer.rawPrivateKey() == key(0x42));
}

TEST(OperatorIdentityRepository, UnreadableStoredValuesFailAndStayStored) {
    const std::string id = firstID.upperText();
    // Varies only the key text and keeps the other two members valid, so that a failure can come
    // from nothing but the key.
    const auto envelope = [&](const std::string& keyText) {
        return R"({"operatorID":")" + id + R"(","installationName":"n","rawPrivateKey":")" + keyText + "\"}";
    };
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"empty object", "{}"},
        {"not JSON", "operator"},
        {"empty bytes", ""},
        {"array", "[]"},
        {"no operatorID", R"({"installationName":"n","rawPrivateKey":")" + std::string(storedKeyText) + "\"}"},
        {"no installationName", R"({"operatorID":")" + id + R"(","rawPrivateKey":")" + storedKeyText + "\"}"},
        {"no rawPrivateKey", R"({"operatorID":")" + id + R"(","installationName":"n"})"},
        {"operatorID not a UUID",
         R"({"operatorID":"x","installationName":"n","rawPrivateKey":")" + std::string(storedKeyText) + "\"}"},
        {"installationName a number",
         R"({"operatorID":")" + id + R"(","installationName":7,"rawPrivateKey":")" + storedKeyText + "\"}"},
        {"key of 31 bytes", envelope("ERERERERERERERERERERERERERERERERERERERERQg==")},
        {"key of 33 bytes", envelope("ERERERERERERERERERERERERERERERERERERERERERFC")},
        {"key without padding", envelope("EREREREREREREREREREREREREREREREREREREREREUI")},
        {"key with a space", envelope("EREREREREREREREREREREREREREREREREREREREREU =")},
        {"key not base64", envelope("EREREREREREREREREREREREREREREREREREREREREU*=")},
        {"key zero", envelope("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")},
        {"key the curve order", envelope("/////wAAAAD//////////7zm+q2nF56E87nKwvxjJVE=")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage =
            std::make_shared<InMemoryTrustStorage>(InMemoryTrustStorage::Values{{operatorAccount, bytesOf(c.stored)}});
        // The randomness could supply a complete new identity. A repository that took an
        // unreadable value for a missing one would therefore succeed here and replace the
        // operator's key, and the checks below would catch it.
        const OperatorIdentityRepository repository(storage, randomness({key(1)}, {firstID}));
        const auto identity = repository.loadOrCreate("n");
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error(), TrustStoreError::invalidStoredValue());
        // The stored bytes must survive unchanged, since overwriting them would lose the old
        // identity for good.
        EXPECT_TRUE(storage->read(operatorAccount).value() == bytesOf(c.stored));
        EXPECT_EQ(storage->successfulWriteCount(), 0);
    }
}

TEST(OperatorIdentityRepository, FailuresWhileCreatingStoreNothing) {
    // Each row stops the creation at a different step: drawing the identifier, finding a usable
    // key, and storing. With sixteen zero keys the error is invalidPrivateKey rather than
    // randomnessExhausted, so no seventeenth key was asked for.
    const struct {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Uuid> uuids;
        bool failNextWrite;
        TrustStoreError error;
    } cases[] = {
        {"key drawn but no identifier", {key(1)}, {}, false, TrustStoreError::randomnessExhausted()},
        {"sixteen zero scalars",
         std::vector<Bytes>(16, Bytes(32, 0)),
         {firstID},
         false,
         TrustStoreError::invalidPrivateKey()},
        {"the storage refuses the write", {key(1)}, {firstID}, true, TrustStoreError::storageFailure(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = std::make_shared<InMemoryTrustStorage>();
        // Armed before the load, so the failure hits the first attempt to store the new envelope.
        storage->setFailNextWrite(c.failNextWrite);
        const OperatorIdentityRepository repository(storage, randomness(c.chunks, c.uuids));
        const auto identity = repository.loadOrCreate("n");
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error(), c.error);
        // Nothing may be left behind, or the next load would find an envelope for an identity that
        // was never handed out.
        EXPECT_TRUE(storage->snapshot().empty());
    }
}

TEST(OperatorIdentityRepository, AZeroFirstDrawIsSkipped) {
    auto storage = std::make_shared<InMemoryTrustStorage>();
    // The only identifier is still available after the skipped key, so a rejected key must not use
    // one up.
    const OperatorIdentityRepository repository(storage, randomness({Bytes(32, 0), key(9)}, {firstID}));
    const auto identity = repository.loadOrCreate("n");
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->signer.rawPrivateKey() == key(9));
}

// A storage that another writer beats to every compare-and-swap: its first read still sees the account empty,
// then the winner's value (or nothing, when the winner's value is gone again) is there.
class LosingStorage final : public TrustStorage {
public:
    explicit LosingStorage(std::optional<Bytes> winner) : winner_(std::move(winner)) {}

    // The counter is compared before it goes up: call one reports an empty account, and from call
    // two on the winner's value is returned.
    Expected<std::optional<Bytes>, TrustStoreError> read(std::string_view) override {
        return reads_++ == 0 ? std::nullopt : winner_;
    }
    // Claims success without keeping anything. A repository that stored through write() would
    // return its own identity, and the race test would fail.
    Expected<void, TrustStoreError> write(ByteView, std::string_view) override { return {}; }
    Expected<void, TrustStoreError> remove(std::string_view) override { return {}; }
    // False is the answer of a swap whose expected value was not there, as opposed to a storage
    // error.
    Expected<bool, TrustStoreError> compareAndSwap(const std::optional<Bytes>&, ByteView, std::string_view) override {
        return false;
    }

private:
    std::optional<Bytes> winner_;
    int reads_ = 0;
};

TEST(OperatorIdentityRepository, LosingTheRaceReturnsTheWinnersIdentity) {
    auto winnerStorage = std::make_shared<InMemoryTrustStorage>();
    // A real creation produces the winner's envelope, so the loser later reads exactly what a
    // repository writes.
    const auto winner =
        OperatorIdentityRepository(winnerStorage, randomness({key(1)}, {firstID})).loadOrCreate("winner");
    ASSERT_TRUE(winner);

    // The loser sees an empty account, draws key(2) and a random identifier, and is refused by the
    // swap. It must then drop both and read the account again.
    const OperatorIdentityRepository loser(
        std::make_shared<LosingStorage>(winnerStorage->snapshot().at(operatorAccount)),
        randomness({key(2)}, {Uuid::random()}));
    const auto identity = loser.loadOrCreate("loser");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->operatorID, firstID);
    EXPECT_EQ(identity->installationName, "winner");
    EXPECT_EQ(identity->publicKeyX963(), winner->publicKeyX963());

    // Here the second read finds nothing either, so there is no identity to adopt. The caller gets
    // concurrentModification, not the identity that was never stored.
    const OperatorIdentityRepository vanished(std::make_shared<LosingStorage>(std::nullopt),
                                              randomness({key(2)}, {firstID}));
    EXPECT_EQ(vanished.loadOrCreate("n").error(), TrustStoreError::concurrentModification());
}

TEST(OperatorIdentityRepository, ConcurrentCreatorsEndWithOneIdentity) {
    constexpr int creatorCount = 8;
    auto storage = std::make_shared<InMemoryTrustStorage>();
    // Sized before the threads start: each thread writes only its own element and the vector never
    // reallocates, so no lock is needed. An element left empty marks a failed load.
    std::vector<std::optional<OperatorIdentity>> results(creatorCount);
    std::latch start(creatorCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < creatorCount; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own repository and randomness, so the shared storage is the only
            // place where the creators can agree.
            const OperatorIdentityRepository repository(storage, std::make_shared<SystemTrustRandomness>());
            // Holds every thread until all eight have arrived, which makes it likely that several
            // find the account empty together.
            start.arrive_and_wait();
            auto identity = repository.loadOrCreate("creator " + std::to_string(i));
            if (identity) results[i] = *std::move(identity);
        });
    }
    // The results may be read only after the joins, which also make the threads' writes visible
    // here.
    for (auto& thread : threads) thread.join();

    // One swap won. The creators pass different names, so equal names below show that the others
    // returned the stored identity and not their own.
    EXPECT_EQ(storage->successfulWriteCount(), 1);
    // Checked first because the loop dereferences this element for each comparison.
    ASSERT_TRUE(results[0]);
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->operatorID, results[0]->operatorID);
        EXPECT_EQ(result->installationName, results[0]->installationName);
        EXPECT_EQ(result->publicKeyX963(), results[0]->publicKeyX963());
    }
}

TEST(TargetIdentityRepository, CreatesOnceWithoutAnIdentifierAndRefusesBadEnvelopes) {
    auto storage = std::make_shared<InMemoryTrustStorage>();
    // With no identifier scripted, asking for one would fail the creation. With a single key
    // scripted, the second load has to come from the storage.
    const TargetIdentityRepository repository(storage, randomness({key(0x42)}, {}));
    const auto created = repository.loadOrCreate();
    ASSERT_TRUE(created);
    const auto loaded = repository.loadOrCreate();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->publicKeyX963(), created->publicKeyX963());
    const auto values = storage->snapshot();
    ASSERT_EQ(values.size(), 1u);
    // Compares the exact bytes: the target's envelope has the key as its only member.
    EXPECT_TRUE(values.at(targetAccount) == bytesOf(std::string(R"({"rawPrivateKey":")") + storedKeyText + "\"}"));

    // No key at all, a key that decodes to three bytes instead of 32, and a key that is not a
    // string.
    for (const char* stored : {"{}", R"({"rawPrivateKey":"AAAA"})", R"({"rawPrivateKey":1})"}) {
        auto bad =
            std::make_shared<InMemoryTrustStorage>(InMemoryTrustStorage::Values{{targetAccount, bytesOf(stored)}});
        EXPECT_EQ(TargetIdentityRepository(bad, randomness({key(1)}, {})).loadOrCreate().error(),
                  TrustStoreError::invalidStoredValue())
            << stored;
        // As with the operator, a usable key was on offer and still must not replace the bad
        // envelope.
        EXPECT_EQ(bad->successfulWriteCount(), 0);
    }
}

}  // namespace
}  // namespace vesk
