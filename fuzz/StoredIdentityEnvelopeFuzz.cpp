// Stored identity envelopes as another program sharing the keyring could have written them.
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "OperatorTrust/StoredIdentityEnvelope.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const ByteView stored(data, size);
    if (const auto envelope = StoredOperatorIdentityEnvelope::decode(stored)) {
        (void)P256SigningIdentity::fromRawPrivateKey(envelope->rawPrivateKey);
        // What was read is written back so that it reads the same again.
        const auto again = StoredOperatorIdentityEnvelope::decode(envelope->encoded());
        if (!again || again->operatorID != envelope->operatorID ||
            again->installationName != envelope->installationName || again->rawPrivateKey != envelope->rawPrivateKey) {
            std::abort();
        }
    }
    if (const auto envelope = StoredTargetIdentityEnvelope::decode(stored)) {
        const auto again = StoredTargetIdentityEnvelope::decode(envelope->encoded());
        if (!again || again->rawPrivateKey != envelope->rawPrivateKey) std::abort();
    }
    return 0;
}
