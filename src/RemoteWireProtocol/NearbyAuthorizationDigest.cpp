#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace vesk::NearbyAuthorizationDigest {

namespace {

struct NearbyAuthorizationDigestFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// SHA-256 fetched from the default provider once: a handshake takes several
// digests, and EVP_sha256() would have each of them look the implementation
// up by name again. A fetched digest is immutable and reference-counted, so
// every thread may use it.
const EVP_MD* nearbyAuthorizationSHA256() {
    static const std::unique_ptr<EVP_MD, NearbyAuthorizationDigestFree> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return md.get();
}

}  // namespace

Bytes sha256(ByteView bytes) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    const EVP_MD* md = nearbyAuthorizationSHA256();
    if (md == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md, nullptr) != 1) {
        // Only an OpenSSL without its default provider fails here; no
        // handshake can be checked or signed without it.
        std::abort();
    }
    digest.resize(length);
    return digest;
}

}  // namespace vesk::NearbyAuthorizationDigest
