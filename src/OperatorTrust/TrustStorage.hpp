#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "OperatorTrust/TrustStoreError.hpp"

#include <optional>
#include <string_view>

namespace vesk {

// Small secrets, each a byte string under an account name.
class TrustStorage {
public:
    virtual ~TrustStorage() = default;

    // The bytes stored for the account, or nothing when there are none.
    virtual Expected<std::optional<Bytes>, TrustStoreError> read(std::string_view account) = 0;
    // Stores the bytes, replacing any earlier value.
    virtual Expected<void, TrustStoreError> write(ByteView bytes, std::string_view account) = 0;
    // Deletes the value; an absent value is no error.
    virtual Expected<void, TrustStoreError> remove(std::string_view account) = 0;
    // Stores the replacement and returns true when the stored value equals the expected one (both absent counts
    // as equal); otherwise stores nothing and returns false.
    virtual Expected<bool, TrustStoreError> compareAndSwap(const std::optional<Bytes>& expected, ByteView replacement,
                                                           std::string_view account) = 0;
};

}  // namespace vesk
