/*
 * Turns video packets into the bytes a phone would send, with no phone needed. Each packet becomes
 * a four-byte length, a type byte and a payload; the config and frame writers lay out their
 * payloads and hand them to one shared framing function. Nothing is kept between calls.
 */
#pragma once

#include "Foundation/Bytes.hpp"
#include "VideoMonitor/VideoPacket.hpp"
#include "support/TestingNamespace.hpp"

#include <bit>
#include <cstdint>

namespace vesk::testing {

// The phone's side of the video packet stream, for tests, benchmarks and fuzz seeds.
inline void appendBigEndian(Bytes& out, std::uint64_t value, int byteCount) {
    // The highest byte goes first: 0x0102 in two bytes shifts by 8, then by 0, giving 01 02.
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A packet of any type byte around the payload, with its length field.
inline Bytes videoPacketBytes(std::uint8_t type, ByteView payload) {
    Bytes out;
    // The length counts the type byte but not its own four bytes, so a 3-byte payload writes 4.
    appendBigEndian(out, payload.size() + 1, 4);
    out.push_back(type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes configPacketBytes(const VideoConfigPacket& packet) {
    Bytes payload;
    payload.push_back(packet.codec == VideoCodec::hevc ? 0 : 1);
    appendBigEndian(payload, static_cast<std::uint64_t>(packet.width), 2);
    appendBigEndian(payload, static_cast<std::uint64_t>(packet.height), 2);
    payload.insert(payload.end(), packet.parameterSets.begin(), packet.parameterSets.end());
    return videoPacketBytes(1, payload);
}

inline Bytes framePacketBytes(const VideoFramePacket& packet) {
    Bytes payload;
    appendBigEndian(payload, packet.sequenceNumber, 8);
    // Sends the double's bit pattern, so the time comes back without rounding.
    appendBigEndian(payload, std::bit_cast<std::uint64_t>(packet.timestamp), 8);
    payload.push_back(packet.isKeyframe ? 1 : 0);
    payload.insert(payload.end(), packet.data.begin(), packet.data.end());
    return videoPacketBytes(2, payload);
}

inline Bytes videoPacketBytes(const VideoPacket& packet) {
    if (const auto* config = packet.configPacket()) return configPacketBytes(*config);
    return framePacketBytes(*packet.framePacket());
}

}  // namespace vesk::testing
