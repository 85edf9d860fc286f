/*
 * Covers three sources of random bytes and UUIDs: the system's, a scripted one that hands out
 * prepared values in order, and one that refuses every request. They report trouble with the same
 * error, so the tests compare against it throughout. The scripted source gets the closest look, as
 * its chunks must be used once each, even when several threads draw at the same time.
 */
#include "OperatorTrust/TrustRandomness.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace vesk {
namespace {

Bytes filled(std::size_t count, std::uint8_t value) {
    return Bytes(count, value);
}

TEST(SystemTrustRandomness, GivesExactlyTheAskedCount) {
    SystemTrustRandomness randomness;
    // A negative count is refused, while zero is a valid request that gives no bytes.
    EXPECT_EQ(randomness.randomBytes(-1), Unexpected(TrustStoreError::randomnessExhausted()));
    EXPECT_EQ(randomness.randomBytes(0), Bytes());
    const auto first = randomness.randomBytes(32);
    const auto second = randomness.randomBytes(32);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 32u);
    EXPECT_NE(*first, *second);
}

TEST(SystemTrustRandomness, UuidsAreDistinctAndWriteCanonicalText) {
    SystemTrustRandomness randomness;
    std::set<Uuid> seen;
    for (int i = 0; i < 32; ++i) {
        const auto uuid = randomness.randomUUID();
        ASSERT_TRUE(uuid);
        // 32 hexadecimal digits and 4 hyphens make 36 characters.
        EXPECT_EQ(uuid->upperText().size(), 36u);
        EXPECT_EQ(Uuid::parse(uuid->lowerText()), *uuid);
        seen.insert(*uuid);
    }
    EXPECT_EQ(seen.size(), 32u);
}

TEST(DeterministicTrustRandomness, ChunkOfTheWrongLengthIsUsedUpAndRefused) {
    // The first request wants 32 bytes but meets the 16-byte chunk, which is spent all the same.
    // The second gets the 32-byte chunk and the third finds nothing left.
    DeterministicTrustRandomness randomness({filled(16, 1), filled(32, 2)}, {});
    EXPECT_EQ(randomness.randomBytes(32), Unexpected(TrustStoreError::randomnessExhausted()));
    EXPECT_EQ(randomness.randomBytes(32), filled(32, 2));
    EXPECT_EQ(randomness.randomBytes(32), Unexpected(TrustStoreError::randomnessExhausted()));
}

TEST(DeterministicTrustRandomness, UuidsAndBytesRunOutSeparately) {
    const Uuid first = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    DeterministicTrustRandomness randomness({filled(4, 7)}, {first});
    EXPECT_EQ(randomness.randomUUID(), first);
    EXPECT_EQ(randomness.randomUUID(), Unexpected(TrustStoreError::randomnessExhausted()));
    // The bytes are still there after the UUIDs have run out.
    EXPECT_EQ(randomness.randomBytes(4), filled(4, 7));
}

TEST(DeterministicTrustRandomness, ConcurrentCallersEachTakeADifferentChunk) {
    constexpr int threadCount = 8;
    constexpr int drawsPerThread = 64;
    std::vector<Bytes> chunks;
    for (int i = 0; i < threadCount * drawsPerThread; ++i) {
        // Two bytes hold the index, high byte first, because 8 * 64 = 512 chunks are too many for
        // one. Chunk 300 becomes 1, 44.
        chunks.push_back({static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
    }
    DeterministicTrustRandomness randomness(chunks, {});
    std::vector<std::vector<Bytes>> drawn(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Each thread appends to its own list, so the randomness source is the one object they
            // contend for.
            for (int i = 0; i < drawsPerThread; ++i) drawn[t].push_back(randomness.randomBytes(2).value());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<Bytes> all;
    for (const auto& perThread : drawn) all.insert(perThread.begin(), perThread.end());
    // 512 draws can match 512 distinct chunks only if none was handed out twice or lost.
    EXPECT_EQ(all, std::set<Bytes>(chunks.begin(), chunks.end()));
}

TEST(FailingTrustRandomness, FailsEverything) {
    FailingTrustRandomness randomness;
    // Even a request for no bytes fails here, unlike with the system source.
    EXPECT_EQ(randomness.randomBytes(0), Unexpected(TrustStoreError::randomnessExhausted()));
    EXPECT_EQ(randomness.randomUUID(), Unexpected(TrustStoreError::randomnessExhausted()));
}

}  // namespace
}  // namespace vesk
