#pragma once

#include "Foundation/Uuid.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"

#include <string>

namespace vesk {

// The key and identifier this controller proves itself with.
struct OperatorIdentity {
    Uuid operatorID;
    std::string installationName;
    P256SigningIdentity signer;

    const Bytes& publicKeyX963() const { return signer.publicKeyX963(); }
    Expected<Bytes, P256SigningError> sign(ByteView data) const { return signer.sign(data); }
    bool isValidSignature(ByteView signature, ByteView data) const { return signer.isValidSignature(signature, data); }
};

}  // namespace vesk
