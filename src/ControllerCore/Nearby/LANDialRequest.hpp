#pragma once

#include "ControllerCore/Nearby/LANAdvertisement.hpp"
#include "Foundation/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// One dial of a nearby phone.
struct LANDialRequest {
    // The phone's TXT "deviceId": the device the authorization must reach.
    std::string deviceID;
    // Its endpoint is dialled.
    LANAdvertisement advertisement;
    // The engine's dial generation; the authorization's route attempt generation.
    std::uint64_t generation = 0;
    // The key this device proved itself with before, when the engine knows one.
    // A device id is only advertised: without a known key, any host that
    // advertises it is granted a session.
    std::optional<Bytes> knownTargetPublicKey = std::nullopt;

    friend bool operator==(const LANDialRequest&, const LANDialRequest&) = default;
};

}  // namespace vesk
