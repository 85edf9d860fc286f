#pragma once

#include "OperatorTrust/OperatorIdentity.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "OperatorTrust/TrustStorage.hpp"

#include <memory>
#include <string_view>

namespace vesk {

// Reads the operator identity from a trust storage, or makes and stores a new one exactly once. Holds no state of
// its own: every call goes to the storage, and two creators racing on one storage end with the one identity that
// its compare-and-swap let through.
class OperatorIdentityRepository {
public:
    static constexpr std::string_view account = "identity.operator.v1";

    OperatorIdentityRepository(std::shared_ptr<TrustStorage> storage, std::shared_ptr<TrustRandomness> randomness);

    // A stored identity keeps its own installation name; the argument names a newly made one.
    Expected<OperatorIdentity, TrustStoreError> loadOrCreate(std::string_view installationName) const;

private:
    std::shared_ptr<TrustStorage> storage_;
    std::shared_ptr<TrustRandomness> randomness_;
};

// The same pattern for a target's key, stored without identifier or name.
class TargetIdentityRepository {
public:
    static constexpr std::string_view account = "identity.target.v1";

    TargetIdentityRepository(std::shared_ptr<TrustStorage> storage, std::shared_ptr<TrustRandomness> randomness);

    Expected<P256SigningIdentity, TrustStoreError> loadOrCreate() const;

private:
    std::shared_ptr<TrustStorage> storage_;
    std::shared_ptr<TrustRandomness> randomness_;
};

}  // namespace vesk
