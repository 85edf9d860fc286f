#include "OperatorTrust/P256SigningIdentity.hpp"

#include "Foundation/Deleter.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>

namespace vesk {
namespace {

constexpr std::size_t coordinateSize = 32;
constexpr int maximumKeyDraws = 16;

using BigNumber = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using BigNumberContext = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using PublicOrPrivateKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;

// OpenSSL leaves the reasons of refused inputs in the thread's error queue; they mean nothing to the next caller.
struct ErrorQueueCleaner {
    ~ErrorQueueCleaner() { ERR_clear_error(); }
};

Group p256Group() {
    return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
}

using Digest = std::unique_ptr<EVP_MD, Deleter<EVP_MD_free>>;

// SHA-256, fetched from the default provider once instead of by name on every signature. A fetched digest is
// reference-counted and immutable: every thread may use it.
const EVP_MD* sha256() {
    static const Digest digest(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return digest.get();
}

// The SHA-256 of the data, which is what both ends sign.
std::optional<std::array<unsigned char, 32>> sha256Of(ByteView data) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    const EVP_MD* md = sha256();
    if (md == nullptr || EVP_Digest(data.data(), data.size(), digest.data(), &length, md, nullptr) != 1 ||
        length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

// A context bound to the EC key management, made once per thread: importing a key through it does not look the
// implementation up again. A context is not for two threads at once, hence one each.
EVP_PKEY_CTX* keyImportContext() {
    thread_local const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    return context.get();
}

// An EVP key from its parts: the public point always, the scalar when it is a key pair.
PublicOrPrivateKey keyFromParts(const BIGNUM* scalar, ByteView publicKey) {
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder) return nullptr;
    if (OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_X9_62_prime256v1, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(), publicKey.size()) !=
            1) {
        return nullptr;
    }
    if (scalar && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1) return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    EVP_PKEY_CTX* context = keyImportContext();
    if (!params || context == nullptr || EVP_PKEY_fromdata_init(context) != 1) return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context, &key, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return nullptr;
    }
    return PublicOrPrivateKey(key);
}

// A point given as 65 bytes: 0x04, X, Y, and on the curve. Importing the key decodes the point and refuses one
// off the curve (or with a coordinate beyond the field); the point at infinity has no 65-byte form.
PublicOrPrivateKey publicKeyFromX963(ByteView bytes) {
    if (bytes.size() != P256SigningIdentity::publicKeyX963Size || bytes[0] != POINT_CONVERSION_UNCOMPRESSED) {
        return nullptr;
    }
    return keyFromParts(nullptr, bytes);
}

// The order n of the P-256 group, big-endian: r and s of a signature lie between 1 and n - 1.
constexpr std::array<std::uint8_t, coordinateSize> groupOrder = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51,
};

// Whether 32 big-endian bytes hold a number from 1 to n - 1; byte order is numeric order at equal length.
bool isSignatureComponent(const std::uint8_t* bytes) {
    const bool zero = std::all_of(bytes, bytes + coordinateSize, [](std::uint8_t b) { return b == 0; });
    return !zero && std::memcmp(bytes, groupOrder.data(), coordinateSize) < 0;
}

// The DER form OpenSSL verifies, from 64 raw bytes whose r and s both lie between 1 and n - 1.
std::optional<Bytes> derFromRawSignature(ByteView raw) {
    if (raw.size() != P256SigningIdentity::rawSignatureSize) return std::nullopt;
    if (!isSignatureComponent(raw.data()) || !isSignatureComponent(raw.data() + coordinateSize)) return std::nullopt;
    BigNumber r(BN_bin2bn(raw.data(), coordinateSize, nullptr));
    BigNumber s(BN_bin2bn(raw.data() + coordinateSize, coordinateSize, nullptr));
    if (!r || !s) return std::nullopt;
    Signature signature(ECDSA_SIG_new());
    if (!signature || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1) return std::nullopt;
    r.release();
    s.release();
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(signature.get(), &der);
    if (length <= 0) return std::nullopt;
    Bytes out(der, der + length);
    OPENSSL_free(der);
    return out;
}

std::optional<Bytes> rawFromDERSignature(ByteView der) {
    const unsigned char* cursor = der.data();
    Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    if (!signature) return std::nullopt;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(signature.get(), &r, &s);
    Bytes raw(P256SigningIdentity::rawSignatureSize);
    if (BN_bn2binpad(r, raw.data(), coordinateSize) != static_cast<int>(coordinateSize) ||
        BN_bn2binpad(s, raw.data() + coordinateSize, coordinateSize) != static_cast<int>(coordinateSize)) {
        return std::nullopt;
    }
    return raw;
}

// ECDSA over the SHA-256 digest, the digest taken with the fetched implementation: the same check as a
// digest-verify, without looking SHA-256 up by name.
bool verify(EVP_PKEY* key, ByteView signature, ByteView data) {
    const std::optional<Bytes> der = derFromRawSignature(signature);
    if (!der) return false;
    const auto digest = sha256Of(data);
    if (!digest) return false;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    return context && EVP_PKEY_verify_init(context.get()) == 1 &&
           EVP_PKEY_verify(context.get(), der->data(), der->size(), digest->data(), digest->size()) == 1;
}

}  // namespace

struct P256SigningIdentity::Key {
    Key(PublicOrPrivateKey key, Bytes publicKeyX963, ByteView rawPrivateKey)
        : key(std::move(key)),
          publicKeyX963(std::move(publicKeyX963)),
          rawPrivateKey(rawPrivateKey.begin(), rawPrivateKey.end()) {}
    ~Key() { OPENSSL_cleanse(rawPrivateKey.data(), rawPrivateKey.size()); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    PublicOrPrivateKey key;
    Bytes publicKeyX963;
    Bytes rawPrivateKey;
};

P256SigningIdentity::P256SigningIdentity(std::shared_ptr<const Key> key) : key_(std::move(key)) {}

std::optional<P256SigningIdentity> P256SigningIdentity::fromRawPrivateKey(ByteView rawPrivateKey) {
    const ErrorQueueCleaner cleaner;
    if (rawPrivateKey.size() != rawPrivateKeySize) return std::nullopt;
    const Group group = p256Group();
    BigNumberContext context(BN_CTX_secure_new());
    BigNumber scalar(BN_secure_new());
    if (!group || !context || !scalar) return std::nullopt;
    BN_set_flags(scalar.get(), BN_FLG_CONSTTIME);
    if (!BN_bin2bn(rawPrivateKey.data(), static_cast<int>(rawPrivateKey.size()), scalar.get()) ||
        BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), EC_GROUP_get0_order(group.get())) >= 0) {
        return std::nullopt;
    }
    Point point(EC_POINT_new(group.get()));
    if (!point || EC_POINT_mul(group.get(), point.get(), scalar.get(), nullptr, nullptr, context.get()) != 1) {
        return std::nullopt;
    }
    Bytes publicKey(publicKeyX963Size);
    if (EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, publicKey.data(), publicKey.size(),
                           context.get()) != publicKeyX963Size) {
        return std::nullopt;
    }
    PublicOrPrivateKey key = keyFromParts(scalar.get(), publicKey);
    if (!key) return std::nullopt;
    return P256SigningIdentity(std::make_shared<const Key>(std::move(key), std::move(publicKey), rawPrivateKey));
}

Expected<P256SigningIdentity, TrustStoreError> P256SigningIdentity::generate(TrustRandomness& randomness) {
    for (int draw = 0; draw < maximumKeyDraws; ++draw) {
        auto bytes = randomness.randomBytes(static_cast<int>(rawPrivateKeySize));
        if (!bytes) return Unexpected(bytes.error());
        std::optional<P256SigningIdentity> identity = fromRawPrivateKey(*bytes);
        OPENSSL_cleanse(bytes->data(), bytes->size());
        if (identity) return *std::move(identity);
    }
    return Unexpected(TrustStoreError::invalidPrivateKey());
}

const Bytes& P256SigningIdentity::publicKeyX963() const {
    return key_->publicKeyX963;
}

Expected<Bytes, P256SigningError> P256SigningIdentity::sign(ByteView data) const {
    const ErrorQueueCleaner cleaner;
    const auto failure = [] { return Unexpected(P256SigningError{ERR_peek_last_error()}); };
    const auto digest = sha256Of(data);
    if (!digest) return failure();
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key_->key.get(), nullptr));
    std::size_t length = 0;
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &length, digest->data(), digest->size()) != 1) {
        return failure();
    }
    Bytes der(length);
    if (EVP_PKEY_sign(context.get(), der.data(), &length, digest->data(), digest->size()) != 1) return failure();
    der.resize(length);
    std::optional<Bytes> raw = rawFromDERSignature(der);
    if (!raw) return failure();
    return *std::move(raw);
}

bool P256SigningIdentity::isValidSignature(ByteView signature, ByteView data) const {
    const ErrorQueueCleaner cleaner;
    return verify(key_->key.get(), signature, data);
}

Bytes P256SigningIdentity::rawPrivateKey() const {
    return key_->rawPrivateKey;
}

std::string P256SigningError::description() const {
    std::array<char, 32> code{};
    std::snprintf(code.data(), code.size(), "0x%lx", openSSLError);
    return std::string("p256SigningFailed(openSSLError: ") + code.data() + ")";
}

struct P256PublicKey::Key {
    PublicOrPrivateKey key;
};

P256PublicKey::P256PublicKey(std::shared_ptr<const Key> key) : key_(std::move(key)) {}

std::optional<P256PublicKey> P256PublicKey::fromX963(ByteView publicKeyX963) {
    const ErrorQueueCleaner cleaner;
    PublicOrPrivateKey key = publicKeyFromX963(publicKeyX963);
    if (!key) return std::nullopt;
    return P256PublicKey(std::make_shared<const Key>(Key{std::move(key)}));
}

bool P256PublicKey::isValidSignature(ByteView signature, ByteView data) const {
    const ErrorQueueCleaner cleaner;
    return verify(key_->key.get(), signature, data);
}

bool isValidP256Signature(ByteView signature, ByteView data, ByteView publicKeyX963) {
    if (signature.size() != P256SigningIdentity::rawSignatureSize) return false;
    const std::optional<P256PublicKey> key = P256PublicKey::fromX963(publicKeyX963);
    return key && key->isValidSignature(signature, data);
}

}  // namespace vesk
