#pragma once

#include "Foundation/Expected.hpp"
#include "OperatorTrust/OperatorIdentity.hpp"
#include "OperatorTrust/OperatorIdentityRepository.hpp"
#include "OperatorTrust/TrustStoreError.hpp"

#include <string>

namespace vesk {

// Where the authorization client gets the identity it proves itself with, once
// per attempt. May block (the keychain answers over D-Bus).
class OperatorIdentityProviding {
public:
    virtual ~OperatorIdentityProviding() = default;
    virtual Expected<OperatorIdentity, TrustStoreError> operatorIdentity() const = 0;
};

// The identity kept in a repository, made and stored on first use under the
// installation name.
class RepositoryOperatorIdentityProvider final : public OperatorIdentityProviding {
public:
    RepositoryOperatorIdentityProvider(OperatorIdentityRepository repository, std::string installationName);

    Expected<OperatorIdentity, TrustStoreError> operatorIdentity() const override;

private:
    OperatorIdentityRepository repository_;
    std::string installationName_;
};

// Always the one identity it was made with.
class StaticOperatorIdentityProvider final : public OperatorIdentityProviding {
public:
    explicit StaticOperatorIdentityProvider(OperatorIdentity identity);

    Expected<OperatorIdentity, TrustStoreError> operatorIdentity() const override;

private:
    OperatorIdentity identity_;
};

}  // namespace vesk
