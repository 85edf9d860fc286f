// Signatures, public keys and signed data as a phone could send them.
#include "OperatorTrust/P256SigningIdentity.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    if (size < 2) return 0;
    const ByteView input(data + 2, size - 2);
    // The first two bytes choose where the signature and the key end; the rest is the signed data.
    const std::size_t signatureEnd = std::min<std::size_t>(data[0], input.size());
    const std::size_t keyEnd = std::min<std::size_t>(signatureEnd + data[1], input.size());
    const ByteView signature = input.subspan(0, signatureEnd);
    const ByteView key = input.subspan(signatureEnd, keyEnd - signatureEnd);
    const ByteView signed_ = input.subspan(keyEnd);

    (void)isValidP256Signature(signature, signed_, key);
    static const auto identity = P256SigningIdentity::fromRawPrivateKey(Bytes(32, 0x5A));
    (void)identity->isValidSignature(signature, signed_);
    return 0;
}
