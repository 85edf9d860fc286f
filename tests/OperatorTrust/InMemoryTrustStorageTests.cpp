/*
 * Pins down how the in-memory storage behaves, so that tests built on it can rely on it. Each test
 * seeds a storage through the constructor or write(), acts on one account, then checks both the
 * returned result and what read() or snapshot() shows afterwards. Failures are armed on the
 * storage beforehand and used up by a later call, so the order of the calls is part of what is
 * tested.
 */
#include "OperatorTrust/InMemoryTrustStorage.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

const TrustStoreError injected = TrustStoreError::storageFailure(-1);
constexpr std::string_view account = "account";

TEST(InMemoryTrustStorage, ReadsWritesAndRemoves) {
    InMemoryTrustStorage storage({{"other", bytesOf("kept")}});
    EXPECT_EQ(storage.read(account).value(), std::optional<Bytes>());
    // Removing an account that holds nothing counts as success, not as an error.
    EXPECT_TRUE(storage.remove(account));

    ASSERT_TRUE(storage.write(bytesOf("one"), account));
    ASSERT_TRUE(storage.write(bytesOf("two"), account));
    EXPECT_EQ(storage.read(account).value(), std::optional(bytesOf("two")));
    EXPECT_EQ(storage.snapshot(),
              (InMemoryTrustStorage::Values{{"account", bytesOf("two")}, {"other", bytesOf("kept")}}));

    ASSERT_TRUE(storage.remove(account));
    EXPECT_EQ(storage.read(account).value(), std::optional<Bytes>());
    EXPECT_EQ(storage.read("other").value(), std::optional(bytesOf("kept")));
}

TEST(InMemoryTrustStorage, CompareAndSwapWritesOnlyOnAMatch) {
    struct Case {
        const char* name;
        std::optional<Bytes> stored;
        std::optional<Bytes> expected;
        bool swaps;
    };
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, true},
        {"absent expected, value present", bytesOf("old"), std::nullopt, false},
        {"value expected, account empty", std::nullopt, bytesOf("old"), false},
        {"same value", bytesOf("old"), bytesOf("old"), true},
        {"other value", bytesOf("old"), bytesOf("olD"), false},
        {"empty value expected, value present", bytesOf("old"), Bytes(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryTrustStorage storage;
        if (c.stored) {
            ASSERT_TRUE(storage.write(*c.stored, account));
        }
        EXPECT_EQ(storage.compareAndSwap(c.expected, bytesOf("new"), account), c.swaps);
        EXPECT_EQ(storage.read(account).value(), c.swaps ? std::optional(bytesOf("new")) : c.stored);
        // The seeding write counts too: "same value" gives 1 + 1 = 2, "other value" gives 1 + 0 =
        // 1. A refused swap adds nothing.
        EXPECT_EQ(storage.successfulWriteCount(), (c.stored ? 1 : 0) + (c.swaps ? 1 : 0));
    }
}

TEST(InMemoryTrustStorage, WritesBeforeFailureCountsDownToOneFailure) {
    InMemoryTrustStorage storage;
    // Writes and successful swaps draw on the same allowance: the write of "1" and the swap to "2"
    // use it up, "3" fails and leaves "2" stored, and "4" succeeds again. That makes three
    // successful writes.
    storage.setWritesBeforeFailure(2);
    EXPECT_TRUE(storage.write(bytesOf("1"), account));
    EXPECT_EQ(storage.compareAndSwap(bytesOf("1"), bytesOf("2"), account), true);
    EXPECT_EQ(storage.write(bytesOf("3"), account), Unexpected(injected));
    EXPECT_EQ(storage.read(account).value(), std::optional(bytesOf("2")));
    EXPECT_TRUE(storage.write(bytesOf("4"), account));
    EXPECT_EQ(storage.successfulWriteCount(), 3);

    // A negative count means that no failure is pending.
    storage.setWritesBeforeFailure(-1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(storage.write(bytesOf("5"), account));
}

TEST(InMemoryTrustStorage, InjectedFailuresComeBeforeTheComparisonAndHappenOnce) {
    InMemoryTrustStorage storage({{"account", bytesOf("old")}});
    storage.setFailNextWrite(true);
    EXPECT_EQ(storage.compareAndSwap(bytesOf("no match"), bytesOf("new"), account), Unexpected(injected));
    // The same call again now gets as far as the comparison and reports a mismatch, which is false
    // and not an error.
    EXPECT_EQ(storage.compareAndSwap(bytesOf("no match"), bytesOf("new"), account), false);

    storage.setFailNextRemove(true);
    EXPECT_EQ(storage.remove(account), Unexpected(injected));
    EXPECT_EQ(storage.read(account).value(), std::optional(bytesOf("old")));
    EXPECT_TRUE(storage.remove(account));
    EXPECT_EQ(storage.read(account).value(), std::optional<Bytes>());
    // The value given to the constructor is not counted as a write.
    EXPECT_EQ(storage.successfulWriteCount(), 0);
}

}  // namespace
}  // namespace vesk
