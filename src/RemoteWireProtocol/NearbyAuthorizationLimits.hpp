/*
 * Compile-time bounds for the handshake's frame lengths, field sizes and duration; as inline
 * constants they can be included by several source files and still name one object each.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The handshake's fixed numbers, kept together.
namespace vesk::NearbyAuthorizationLimits {

inline constexpr std::uint32_t minimumFrameLength = 3;
inline constexpr std::uint32_t maximumFrameLength = 65536;
inline constexpr std::uint16_t protocolVersion = 1;
inline constexpr std::size_t publicKeyByteCount = 65;
inline constexpr std::size_t nonceByteCount = 32;
inline constexpr std::size_t signatureByteCount = 64;
inline constexpr std::size_t transcriptDigestByteCount = 32;
inline constexpr std::size_t maximumInstallationNameByteCount = 128;
inline constexpr std::size_t maximumCommandSessionIDByteCount = 128;
inline constexpr std::size_t maximumTargetDeviceIDByteCount = 256;
// Counted in milliseconds, so 30000 gives a handshake thirty seconds.
inline constexpr std::uint64_t handshakeDeadlineMilliseconds = 30000;

}  // namespace vesk::NearbyAuthorizationLimits
