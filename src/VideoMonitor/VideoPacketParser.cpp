/*
 * Reassembles length-prefixed packets from a byte stream cut at arbitrary points. append adds a
 * chunk to the buffer, takes off each complete packet by advancing offset_, and leaves an
 * incomplete tail for a later call. The type byte chooses the function that reads the payload's
 * fixed fields and copies the rest, so returned packets do not point into the buffer.
 */
#include "VideoMonitor/VideoPacketParser.hpp"

#include <bit>
#include <cstring>
#include <utility>

namespace vesk {

namespace {

constexpr std::uint8_t videoParserConfigType = 1;
constexpr std::uint8_t videoParserFrameType = 2;
constexpr std::size_t videoParserConfigFixedLength = 5;
// Eight bytes of sequence number, eight of timestamp and one keyframe flag.
constexpr std::size_t videoParserFrameFixedLength = 17;

// The first byte ends up most significant: 0x01 0x02 gives 258. A count above 8 would shift the
// leading bytes out of the result.
std::uint64_t videoParserBigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < count; ++index) value = (value << 8) | bytes[index];
    return value;
}

Expected<VideoConfigPacket, VideoPacketParserError> videoParserConfig(ByteView payload) {
    if (payload.size() < videoParserConfigFixedLength) {
        return Unexpected(VideoPacketParserError{VideoPacketParserError::MalformedPacket{videoParserConfigType}});
    }
    VideoConfigPacket packet;
    packet.codec = payload[0] == 0 ? VideoCodec::hevc : VideoCodec::h264;
    packet.width = static_cast<std::int64_t>(videoParserBigEndian(&payload[1], 2));
    packet.height = static_cast<std::int64_t>(videoParserBigEndian(&payload[3], 2));
    packet.parameterSets.assign(payload.begin() + videoParserConfigFixedLength, payload.end());
    return packet;
}

Expected<VideoFramePacket, VideoPacketParserError> videoParserFrame(ByteView payload) {
    if (payload.size() < videoParserFrameFixedLength) {
        return Unexpected(VideoPacketParserError{VideoPacketParserError::MalformedPacket{videoParserFrameType}});
    }
    VideoFramePacket packet;
    packet.sequenceNumber = videoParserBigEndian(&payload[0], 8);
    // The phone sends the double's bit pattern, not a count.
    packet.timestamp = std::bit_cast<double>(videoParserBigEndian(&payload[8], 8));
    packet.isKeyframe = payload[16] == 1;
    packet.data.assign(payload.begin() + videoParserFrameFixedLength, payload.end());
    return packet;
}

}  // namespace

Expected<std::vector<VideoPacket>, VideoPacketParserError> VideoPacketParser::append(ByteView chunk) {
    // Judged before appending, so a refused chunk never grows the buffer.
    if (chunk.size() > maximumBufferLength - bufferedByteCount()) {
        reset();
        return Unexpected(VideoPacketParserError{VideoPacketParserError::BufferLimitExceeded{}});
    }
    compact();
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());

    std::vector<VideoPacket> packets;
    while (bufferedByteCount() >= 4) {
        const std::uint8_t* start = buffer_.data() + offset_;
        const auto length = static_cast<std::uint32_t>(videoParserBigEndian(start, 4));
        // A length of 0 wraps to 4,294,967,295 when 1 is subtracted, so one comparison refuses
        // both 0 and anything above the limit.
        if (length - 1u > maximumPacketLength - 1u) {
            reset();
            return Unexpected(VideoPacketParserError{VideoPacketParserError::InvalidPacketLength{length}});
        }
        if (bufferedByteCount() - 4 < length) break;
        const std::uint8_t type = start[4];
        const ByteView payload(start + 5, length - 1);
        // Moved on before the payload is decoded, so a malformed or unknown packet is already
        // behind the offset and the next read starts at its successor. A length of 6 advances 10
        // bytes.
        offset_ += std::size_t{length} + 4;
        if (type == videoParserFrameType) {
            auto frame = videoParserFrame(payload);
            if (!frame) return Unexpected(std::move(frame).error());
            packets.push_back(VideoPacket::frame(std::move(*frame)));
        } else if (type == videoParserConfigType) {
            auto config = videoParserConfig(payload);
            if (!config) return Unexpected(std::move(config).error());
            packets.push_back(VideoPacket::config(std::move(*config)));
        }
    }
    return packets;
}

void VideoPacketParser::reset() {
    // Gives the storage back: a connection that ends keeps nothing of its peak.
    Bytes().swap(buffer_);
    offset_ = 0;
}

void VideoPacketParser::compact() {
    if (offset_ == 0) return;
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
        return;
    }
    // Moving what is left costs no more than what was consumed since the last
    // move, and the storage never holds more than twice the buffer limit.
    if (offset_ < bufferedByteCount()) return;
    // Reached only once at least half the buffer is consumed: with 200 of 400 bytes read, the
    // other 200 move to the front; with 100 read, nothing moves yet.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
}

}  // namespace vesk
