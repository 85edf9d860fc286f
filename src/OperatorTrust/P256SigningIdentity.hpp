#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "OperatorTrust/TrustStoreError.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// Signing failed inside OpenSSL; the code is OpenSSL's packed error code, 0 when it left none.
struct P256SigningError {
    unsigned long openSSLError;
    // A diagnostic rendering, e.g. `p256SigningFailed(openSSLError: 0x1c800066)`; never parsed.
    std::string description() const;
    friend bool operator==(const P256SigningError&, const P256SigningError&) = default;
};

// A P-256 private key. Keys travel as 32-byte big-endian scalars, public keys as 65-byte uncompressed X9.63
// points, signatures as 64 bytes of r then s; signing is ECDSA over the SHA-256 digest of the data. Copies
// share one immutable key.
class P256SigningIdentity {
public:
    static constexpr std::size_t rawPrivateKeySize = 32;
    static constexpr std::size_t publicKeyX963Size = 65;
    static constexpr std::size_t rawSignatureSize = 64;

    // The identity over a raw scalar, or nothing when it is not 32 bytes or not between 1 and n - 1.
    static std::optional<P256SigningIdentity> fromRawPrivateKey(ByteView rawPrivateKey);

    // A new key drawn from the randomness: up to 16 draws of 32 bytes, the first valid scalar wins. A failing
    // draw ends it at once with that error; 16 unusable draws fail with invalidPrivateKey.
    static Expected<P256SigningIdentity, TrustStoreError> generate(TrustRandomness& randomness);

    const Bytes& publicKeyX963() const;
    Expected<Bytes, P256SigningError> sign(ByteView data) const;
    bool isValidSignature(ByteView signature, ByteView data) const;

    // The 32-byte scalar, for keeping the key in its stored envelope. It is the secret itself: it never goes
    // into a log, an error text or printed output.
    Bytes rawPrivateKey() const;

private:
    struct Key;
    explicit P256SigningIdentity(std::shared_ptr<const Key> key);

    std::shared_ptr<const Key> key_;
};

// A peer's P-256 public key, imported once for the several signatures made with it (a handshake checks two).
// Copies share one immutable key; it may be used from any thread.
class P256PublicKey {
public:
    // The key of a 65-byte uncompressed X9.63 point on the curve, or nothing.
    static std::optional<P256PublicKey> fromX963(ByteView publicKeyX963);

    // True when the signature is 64 raw bytes that verify over the SHA-256 digest of the data; false for every
    // malformed signature, never an error.
    bool isValidSignature(ByteView signature, ByteView data) const;

private:
    struct Key;
    explicit P256PublicKey(std::shared_ptr<const Key> key);

    std::shared_ptr<const Key> key_;
};

// True when the signature is 64 raw bytes that verify over the SHA-256 digest of the data with the public key in
// X9.63 form; false for every malformed input, never an error.
bool isValidP256Signature(ByteView signature, ByteView data, ByteView publicKeyX963);

}  // namespace vesk
