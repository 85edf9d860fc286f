#pragma once

#include "OperatorTrust/TrustStorage.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vesk {

// A trust storage held in memory, with failures a test can inject. Every operation runs under the instance's
// lock. Injected failures carry the status -1 and change nothing but the injection settings.
class InMemoryTrustStorage final : public TrustStorage {
public:
    using Values = std::map<std::string, Bytes, std::less<>>;

    explicit InMemoryTrustStorage(Values values = {});

    Expected<std::optional<Bytes>, TrustStoreError> read(std::string_view account) override;
    Expected<void, TrustStoreError> write(ByteView bytes, std::string_view account) override;
    Expected<void, TrustStoreError> remove(std::string_view account) override;
    Expected<bool, TrustStoreError> compareAndSwap(const std::optional<Bytes>& expected, ByteView replacement,
                                                   std::string_view account) override;

    // The next write or compare-and-swap fails once.
    void setFailNextWrite(bool fail);
    // When set, this many writes still succeed before one fails; the count is then cleared. A negative count
    // never runs out.
    void setWritesBeforeFailure(std::optional<int> count);
    // The next remove fails once.
    void setFailNextRemove(bool fail);

    // Writes and compare-and-swaps that stored a value.
    int successfulWriteCount() const;
    Values snapshot() const;

private:
    Expected<void, TrustStoreError> checkWriteFailure();

    mutable std::mutex lock_;
    Values values_;
    bool failNextWrite_ = false;
    std::optional<int> writesBeforeFailure_;
    bool failNextRemove_ = false;
    int successfulWriteCount_ = 0;
};

}  // namespace vesk
