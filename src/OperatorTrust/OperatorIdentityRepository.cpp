/*
 * Gets a lasting signing identity out of a trust storage, creating it on first use. Both
 * repositories supply a decode and a make function to one shared routine, which reads the account,
 * creates an identity only when the account is empty, and offers it with a compare-and-swap that
 * expects emptiness. Whoever loses that race returns the identity the winner stored, so callers
 * agree on one key. Buffers that carried the raw private key are wiped once they have been decoded
 * or encoded.
 */
#include "OperatorTrust/OperatorIdentityRepository.hpp"

#include "OperatorTrust/StoredIdentityEnvelope.hpp"

#include <openssl/crypto.h>

namespace vesk {
namespace {

// OPENSSL_cleanse is a write the compiler may not drop, as it could a plain memset before the
// buffer is freed. The size stays the same; only the contents are zeroed.
void wipe(Bytes& bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

// A freshly made identity and the bytes that store it.
template <typename Identity>
struct NewIdentity {
    Identity identity;
    // Holds the encoded private key, so loadOrCreateIdentity wipes it once the swap has been
    // tried.
    Bytes stored;
};

// Reads the account; when it is empty, makes an identity and stores it unless another writer got there first, in
// which case the winner's identity is read back. `decode` turns stored bytes into an identity or nothing; `make`
// draws a new identity with its stored form.
template <typename Identity, typename Decode, typename Make>
Expected<Identity, TrustStoreError> loadOrCreateIdentity(TrustStorage& storage, std::string_view account, Decode decode,
                                                         Make make) {
    // Three outcomes: an error, an empty optional for an account with nothing in it, or the
    // decoded identity. Only the empty one leads on to creation.
    const auto readBack = [&]() -> Expected<std::optional<Identity>, TrustStoreError> {
        auto stored = storage.read(account);
        if (!stored) return Unexpected(stored.error());
        if (!*stored) return std::optional<Identity>();
        std::optional<Identity> identity = decode(**stored);
        // Comes after decode, which still reads these bytes, and before the check, so that
        // undecodable bytes are cleared too.
        wipe(**stored);
        // Undecodable bytes are an error and not an empty account; otherwise a damaged entry would
        // pass for a first use.
        if (!identity) return Unexpected(TrustStoreError::invalidStoredValue());
        return identity;
    };

    auto existing = readBack();
    if (!existing) return Unexpected(existing.error());
    if (*existing) return **std::move(existing);

    Expected<NewIdentity<Identity>, TrustStoreError> created = make();
    if (!created) return Unexpected(created.error());
    // The nullopt is the expected old value: the write happens only while the account is still
    // empty. A false result means another writer filled it after the read above.
    const auto swapped = storage.compareAndSwap(std::nullopt, created->stored, account);
    wipe(created->stored);
    if (!swapped) return Unexpected(swapped.error());
    if (*swapped) return std::move(created->identity);

    // The identity made here is dropped, since the stored one is what later calls will load.
    auto winner = readBack();
    if (!winner) return Unexpected(winner.error());
    // The account was filled at the swap and is empty again now. This is reported instead of
    // starting another round.
    if (!*winner) return Unexpected(TrustStoreError::concurrentModification());
    return **std::move(winner);
}

}  // namespace

OperatorIdentityRepository::OperatorIdentityRepository(std::shared_ptr<TrustStorage> storage,
                                                       std::shared_ptr<TrustRandomness> randomness)
    : storage_(std::move(storage)), randomness_(std::move(randomness)) {}

Expected<OperatorIdentity, TrustStoreError> OperatorIdentityRepository::loadOrCreate(
    std::string_view installationName) const {
    const auto decode = [](ByteView stored) -> std::optional<OperatorIdentity> {
        std::optional<StoredOperatorIdentityEnvelope> envelope = StoredOperatorIdentityEnvelope::decode(stored);
        if (!envelope) return std::nullopt;
        std::optional<P256SigningIdentity> signer = P256SigningIdentity::fromRawPrivateKey(envelope->rawPrivateKey);
        // Wiped before the check, so a refused scalar is cleared as well; the signer keeps its own
        // copy.
        wipe(envelope->rawPrivateKey);
        if (!signer) return std::nullopt;
        return OperatorIdentity{envelope->operatorID, std::move(envelope->installationName), *std::move(signer)};
    };
    const auto make = [&]() -> Expected<NewIdentity<OperatorIdentity>, TrustStoreError> {
        // The key is drawn before the identifier.
        auto signer = P256SigningIdentity::generate(*randomness_);
        if (!signer) return Unexpected(signer.error());
        const auto operatorID = randomness_->randomUUID();
        if (!operatorID) return Unexpected(operatorID.error());
        StoredOperatorIdentityEnvelope envelope{*operatorID, std::string(installationName), signer->rawPrivateKey()};
        Bytes stored = envelope.encoded();
        // The envelope's copy of the scalar has served its purpose once encoded; the signer and
        // the stored bytes each hold their own.
        wipe(envelope.rawPrivateKey);
        return NewIdentity<OperatorIdentity>{
            OperatorIdentity{*operatorID, std::string(installationName), *std::move(signer)}, std::move(stored)};
    };
    return loadOrCreateIdentity<OperatorIdentity>(*storage_, account, decode, make);
}

TargetIdentityRepository::TargetIdentityRepository(std::shared_ptr<TrustStorage> storage,
                                                   std::shared_ptr<TrustRandomness> randomness)
    : storage_(std::move(storage)), randomness_(std::move(randomness)) {}

Expected<P256SigningIdentity, TrustStoreError> TargetIdentityRepository::loadOrCreate() const {
    const auto decode = [](ByteView stored) -> std::optional<P256SigningIdentity> {
        std::optional<StoredTargetIdentityEnvelope> envelope = StoredTargetIdentityEnvelope::decode(stored);
        if (!envelope) return std::nullopt;
        std::optional<P256SigningIdentity> identity = P256SigningIdentity::fromRawPrivateKey(envelope->rawPrivateKey);
        // The identity has copied the scalar by now, so clearing the envelope does not affect it.
        wipe(envelope->rawPrivateKey);
        return identity;
    };
    // Runs only when the account was empty, so loading an existing key draws no randomness.
    const auto make = [&]() -> Expected<NewIdentity<P256SigningIdentity>, TrustStoreError> {
        auto identity = P256SigningIdentity::generate(*randomness_);
        if (!identity) return Unexpected(identity.error());
        StoredTargetIdentityEnvelope envelope{identity->rawPrivateKey()};
        Bytes stored = envelope.encoded();
        wipe(envelope.rawPrivateKey);
        return NewIdentity<P256SigningIdentity>{*std::move(identity), std::move(stored)};
    };
    return loadOrCreateIdentity<P256SigningIdentity>(*storage_, account, decode, make);
}

}  // namespace vesk
