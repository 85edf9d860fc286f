#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace vesk::NearbyAuthorizationDigest {

Bytes sha256(ByteView bytes) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        // Only an OpenSSL without its default provider fails here; no
        // handshake can be checked or signed without it.
        std::abort();
    }
    digest.resize(length);
    return digest;
}

}  // namespace vesk::NearbyAuthorizationDigest
