#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Uuid.hpp"

#include <optional>
#include <string>

namespace vesk {

// The stored form of the operator identity: a JSON object of "operatorID" (upper-case UUID text; either case is
// read), "installationName" and "rawPrivateKey" (the 32-byte scalar in padded standard base64). Reading ignores
// unknown keys and requires the three. The key bytes are not judged here.
struct StoredOperatorIdentityEnvelope {
    Uuid operatorID;
    std::string installationName;
    Bytes rawPrivateKey;

    Bytes encoded() const;
    static std::optional<StoredOperatorIdentityEnvelope> decode(ByteView stored);
};

// The stored form of a target key: a JSON object with the one required key "rawPrivateKey".
struct StoredTargetIdentityEnvelope {
    Bytes rawPrivateKey;

    Bytes encoded() const;
    static std::optional<StoredTargetIdentityEnvelope> decode(ByteView stored);
};

}  // namespace vesk
