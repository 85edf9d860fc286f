#pragma once

#include "Foundation/Bytes.hpp"

namespace vesk::NearbyAuthorizationDigest {

// SHA-256 of the bytes: 32 bytes.
Bytes sha256(ByteView bytes);

}  // namespace vesk::NearbyAuthorizationDigest
