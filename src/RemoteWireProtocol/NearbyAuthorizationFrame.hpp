#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameKind.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// One handshake message; its kind is the kind of the record it carries.
struct NearbyAuthorizationFrame {
    // In the order of nearbyAuthorizationFrameKindAllCases: a record's kind is
    // the case at its index.
    using Record = std::variant<NearbyOperatorHello, NearbyTargetChallenge, NearbyOperatorProof,
                                NearbyAuthorizationCancel, NearbyAuthorizationResult, NearbyVideoHello,
                                NearbyVideoChallenge, NearbyVideoProof, NearbyVideoAuthorizationResult>;

    Record record;

    template <typename R, std::enable_if_t<std::is_constructible_v<Record, R&&> &&
                                               !std::is_same_v<std::remove_cvref_t<R>, NearbyAuthorizationFrame>,
                                           int> = 0>
    NearbyAuthorizationFrame(R&& r) : record(std::forward<R>(r)) {}

    NearbyAuthorizationFrameKind kind() const;

    // The field checks every frame passes before it is written and after it
    // is read: identifiers not zero, byte lengths, text bounds, capability.
    Expected<void, NearbyAuthorizationError> validate() const;

    template <typename R>
    const R* get() const {
        return std::get_if<R>(&record);
    }

    friend bool operator==(const NearbyAuthorizationFrame&, const NearbyAuthorizationFrame&) = default;
};

}  // namespace vesk
