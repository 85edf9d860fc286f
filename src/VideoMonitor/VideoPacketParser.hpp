#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "VideoMonitor/VideoPacket.hpp"

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace vesk {

struct VideoPacketParserError {
    // A length field of 0 or above the packet limit.
    struct InvalidPacketLength {
        std::uint32_t length = 0;
        friend bool operator==(const InvalidPacketLength&, const InvalidPacketLength&) = default;
    };
    // A configuration or frame packet too short for its fixed fields.
    struct MalformedPacket {
        std::uint8_t type = 0;
        friend bool operator==(const MalformedPacket&, const MalformedPacket&) = default;
    };
    struct BufferLimitExceeded {
        friend bool operator==(const BufferLimitExceeded&, const BufferLimitExceeded&) = default;
    };

    std::variant<InvalidPacketLength, MalformedPacket, BufferLimitExceeded> value;

    friend bool operator==(const VideoPacketParserError&, const VideoPacketParserError&) = default;
};

// Turns the bytes of a video connection, in chunks of any size, into packets:
// each a 4-byte big-endian length of 1 to 10 MiB, a type byte (1 configuration,
// 2 frame, anything else skipped) and the payload.
//
// Memory is bounded by the two limits. Packets are taken off by moving a read
// offset; the consumed front is dropped once it is at least as long as what is
// left, so a buffer of many small packets is never shifted once per packet.
class VideoPacketParser {
public:
    using Error = VideoPacketParserError;

    static constexpr std::uint32_t maximumPacketLength = 10'485'760;
    // The most bytes held after appending a chunk; exactly this many is allowed.
    static constexpr std::size_t maximumBufferLength = 52'428'800;

    // Every packet the chunk completes, in stream order. On an error the
    // packets completed earlier in the same call are lost with it; the buffer
    // is emptied, except after a malformed packet, which alone is removed.
    Expected<std::vector<VideoPacket>, Error> append(ByteView chunk);
    void reset();

    // Bytes received and not yet taken off as packets.
    std::size_t bufferedByteCount() const { return buffer_.size() - offset_; }

private:
    void compact();

    Bytes buffer_;
    std::size_t offset_ = 0;
};

}  // namespace vesk
