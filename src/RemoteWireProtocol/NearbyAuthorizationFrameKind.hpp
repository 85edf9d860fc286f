#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// The kind byte of a handshake frame; it names the record the payload holds.
enum class NearbyAuthorizationFrameKind : std::uint8_t {
    operatorHello = 0x01,
    targetChallenge = 0x02,
    operatorProof = 0x03,
    authorizationCancel = 0x09,
    authorizationResult = 0x0A,
    videoHello = 0x20,
    videoChallenge = 0x21,
    videoProof = 0x22,
    videoAuthorizationResult = 0x23,
};

inline constexpr std::array<NearbyAuthorizationFrameKind, 9> nearbyAuthorizationFrameKindAllCases{
    NearbyAuthorizationFrameKind::operatorHello,
    NearbyAuthorizationFrameKind::targetChallenge,
    NearbyAuthorizationFrameKind::operatorProof,
    NearbyAuthorizationFrameKind::authorizationCancel,
    NearbyAuthorizationFrameKind::authorizationResult,
    NearbyAuthorizationFrameKind::videoHello,
    NearbyAuthorizationFrameKind::videoChallenge,
    NearbyAuthorizationFrameKind::videoProof,
    NearbyAuthorizationFrameKind::videoAuthorizationResult,
};

constexpr std::uint8_t rawValue(NearbyAuthorizationFrameKind kind) {
    return static_cast<std::uint8_t>(kind);
}

// Absent when the byte names no kind.
constexpr std::optional<NearbyAuthorizationFrameKind> nearbyAuthorizationFrameKind(std::uint8_t kindByte) {
    for (const NearbyAuthorizationFrameKind kind : nearbyAuthorizationFrameKindAllCases) {
        if (rawValue(kind) == kindByte) return kind;
    }
    return std::nullopt;
}

// The case's name, as diagnostics show it.
std::string_view nameOf(NearbyAuthorizationFrameKind kind);

}  // namespace vesk
