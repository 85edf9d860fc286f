/*
 * Keeps copies of values in a map keyed by account, with one mutex held for the whole of each
 * operation. Writes and compare-and-swaps go through the same failure check before they touch the
 * map, so they use up the same injected failures; removes have a switch of their own, and reads
 * never fail.
 */
#include "OperatorTrust/InMemoryTrustStorage.hpp"

namespace vesk {
namespace {

constexpr std::int32_t injectedFailureStatus = -1;

}  // namespace

InMemoryTrustStorage::InMemoryTrustStorage(Values values) : values_(std::move(values)) {}

Expected<std::optional<Bytes>, TrustStoreError> InMemoryTrustStorage::read(std::string_view account) {
    std::lock_guard guard(lock_);
    const auto found = values_.find(account);
    if (found == values_.end()) return std::optional<Bytes>();
    return std::optional<Bytes>(found->second);
}

Expected<void, TrustStoreError> InMemoryTrustStorage::write(ByteView bytes, std::string_view account) {
    std::lock_guard guard(lock_);
    if (auto check = checkWriteFailure(); !check) return check;
    values_.insert_or_assign(std::string(account), Bytes(bytes.begin(), bytes.end()));
    ++successfulWriteCount_;
    return {};
}

Expected<void, TrustStoreError> InMemoryTrustStorage::remove(std::string_view account) {
    std::lock_guard guard(lock_);
    if (failNextRemove_) {
        failNextRemove_ = false;
        return Unexpected(TrustStoreError::storageFailure(injectedFailureStatus));
    }
    // Removing an account that is not there succeeds too.
    if (const auto found = values_.find(account); found != values_.end()) values_.erase(found);
    return {};
}

Expected<bool, TrustStoreError> InMemoryTrustStorage::compareAndSwap(const std::optional<Bytes>& expected,
                                                                     ByteView replacement, std::string_view account) {
    std::lock_guard guard(lock_);
    // Runs before the comparison, so a swap that then finds a mismatch has still used up one of
    // the allowed writes.
    if (auto check = checkWriteFailure(); !check) return Unexpected(check.error());
    const auto found = values_.find(account);
    // An absent account matches only an absent expectation; a stored empty value counts as
    // present, so expecting nothing there gives false.
    const bool matches = found == values_.end() ? !expected.has_value() : expected && *expected == found->second;
    if (!matches) return false;
    values_.insert_or_assign(std::string(account), Bytes(replacement.begin(), replacement.end()));
    ++successfulWriteCount_;
    return true;
}

void InMemoryTrustStorage::setFailNextWrite(bool fail) {
    std::lock_guard guard(lock_);
    failNextWrite_ = fail;
}

void InMemoryTrustStorage::setWritesBeforeFailure(std::optional<int> count) {
    std::lock_guard guard(lock_);
    writesBeforeFailure_ = count;
}

void InMemoryTrustStorage::setFailNextRemove(bool fail) {
    std::lock_guard guard(lock_);
    failNextRemove_ = fail;
}

int InMemoryTrustStorage::successfulWriteCount() const {
    std::lock_guard guard(lock_);
    return successfulWriteCount_;
}

InMemoryTrustStorage::Values InMemoryTrustStorage::snapshot() const {
    std::lock_guard guard(lock_);
    return values_;
}

// The caller must already hold the lock, which is not recursive. The one-time failure goes first
// and leaves the count alone. With a count of 2, two calls pass (2 to 1, 1 to 0), the third fails
// and clears the count, and the fourth passes.
Expected<void, TrustStoreError> InMemoryTrustStorage::checkWriteFailure() {
    if (failNextWrite_) {
        failNextWrite_ = false;
        return Unexpected(TrustStoreError::storageFailure(injectedFailureStatus));
    }
    if (writesBeforeFailure_) {
        if (*writesBeforeFailure_ == 0) {
            writesBeforeFailure_.reset();
            return Unexpected(TrustStoreError::storageFailure(injectedFailureStatus));
        }
        // A negative count never runs out; leaving it as it is also keeps it from overflowing.
        if (*writesBeforeFailure_ > 0) --*writesBeforeFailure_;
    }
    return {};
}

}  // namespace vesk
