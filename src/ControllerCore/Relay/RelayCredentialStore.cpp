/*
 * Keeps a relay credential either as one JSON item in a trust storage or in memory. For the stored
 * form the checked calls do the work: they join the JSON conversion to a storage read or write and
 * sort failures into storage and decoding errors. The plain load and save go through them and drop
 * the error. The in-memory form runs the other way, with saveChecked calling save.
 */
#include "ControllerCore/Relay/RelayCredentialStore.hpp"

#include "Foundation/Overloaded.hpp"
#include "OperatorTrust/KeychainTrustStorage.hpp"

namespace vesk {

std::string RelayCredentialStoreError::description() const {
    return std::visit(Overloaded{
                          [](const Storage& storage) { return "storage(" + storage.error.description() + ")"; },
                          [](const Decoding& decoding) { return "decoding(" + decoding.reason + ")"; },
                      },
                      reason);
}

KeychainRelayCredentialStore::KeychainRelayCredentialStore(std::shared_ptr<TrustStorage> storage, std::string key)
    : storage_(std::move(storage)), key_(std::move(key)) {}

KeychainRelayCredentialStore::KeychainRelayCredentialStore(std::string service, std::string key)
    : KeychainRelayCredentialStore(std::make_shared<KeychainTrustStorage>(std::move(service)), std::move(key)) {}

std::unique_ptr<KeychainRelayCredentialStore> KeychainRelayCredentialStore::forController() {
    return std::make_unique<KeychainRelayCredentialStore>(std::string(controllerService),
                                                          std::string(controllerAccount));
}

// There are three outcomes: an error, a value holding nothing when the key has no item, and a
// value holding the claim. Callers must test both layers, since a result that is not an error can
// still be empty.
Expected<std::optional<RelayCredential>, RelayCredentialStoreError> KeychainRelayCredentialStore::loadChecked() {
    auto stored = storage_->read(key_);
    if (!stored) return Unexpected(RelayCredentialStoreError{RelayCredentialStoreError::Storage{stored.error()}});
    if (!*stored) return std::optional<RelayCredential>();
    // The first dereference takes the optional out of the Expected, the second the bytes out of
    // the optional; the two checks above make both valid.
    auto credential = RelayCredential::fromJSON(**stored);
    if (!credential) {
        return Unexpected(RelayCredentialStoreError{RelayCredentialStoreError::Decoding{credential.error()}});
    }
    return std::optional<RelayCredential>(std::move(*credential));
}

std::optional<RelayCredential> KeychainRelayCredentialStore::load() {
    auto credential = loadChecked();
    if (!credential) return std::nullopt;
    return std::move(*credential);
}

Expected<void, RelayCredentialStoreError> KeychainRelayCredentialStore::saveChecked(
    const RelayCredential& credential) {
    // Only the Storage case can arise here; Decoding comes from reading.
    auto written = storage_->write(credential.toJSON(), key_);
    if (!written) return Unexpected(RelayCredentialStoreError{RelayCredentialStoreError::Storage{written.error()}});
    return {};
}

void KeychainRelayCredentialStore::save(const RelayCredential& credential) {
    (void)saveChecked(credential);
}

void KeychainRelayCredentialStore::clear() {
    (void)storage_->remove(key_);
}

void InMemoryRelayCredentialStore::save(const RelayCredential& credential) {
    credential_ = credential;
    ++saves_;
}

void InMemoryRelayCredentialStore::clear() {
    credential_.reset();
    ++clears_;
}

Expected<void, RelayCredentialStoreError> InMemoryRelayCredentialStore::saveChecked(
    const RelayCredential& credential) {
    // Goes through save() so that checked saves are counted too.
    save(credential);
    return {};
}

}  // namespace vesk
