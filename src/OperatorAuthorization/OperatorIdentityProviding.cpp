/*
 * Two sources of the operator's identity behind one interface: one asks its repository again on
 * every call and passes on whatever error that gives, while the other returns a copy of a fixed
 * identity and so never reports an error.
 */
#include "OperatorAuthorization/OperatorIdentityProviding.hpp"

#include <utility>

namespace vesk {

RepositoryOperatorIdentityProvider::RepositoryOperatorIdentityProvider(OperatorIdentityRepository repository,
                                                                       std::string installationName)
    : repository_(std::move(repository)), installationName_(std::move(installationName)) {}

Expected<OperatorIdentity, TrustStoreError> RepositoryOperatorIdentityProvider::operatorIdentity() const {
    return repository_.loadOrCreate(installationName_);
}

StaticOperatorIdentityProvider::StaticOperatorIdentityProvider(OperatorIdentity identity)
    : identity_(std::move(identity)) {}

Expected<OperatorIdentity, TrustStoreError> StaticOperatorIdentityProvider::operatorIdentity() const {
    return identity_;
}

}  // namespace vesk
