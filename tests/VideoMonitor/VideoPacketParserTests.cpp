/*
 * Checks how the video packet parser turns a byte stream, cut into chunks at arbitrary places,
 * into config and frame packets. Packet builders produce the wire bytes, the tests feed them to
 * append, and each call's result is compared along with bufferedByteCount, which shows what the
 * parser kept for the next call. On the wire a packet is a four-byte big-endian length, a type
 * byte and a payload, with the length covering the type byte and the payload. Two kinds of failure
 * are told apart: a malformed packet costs only the bytes up to its end, while a bad length or an
 * overfull buffer empties the buffer.
 */
#include "VideoMonitor/VideoPacketParser.hpp"

#include "support/VideoPacketWriter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {
namespace {

using testing::appendBigEndian;
using testing::configPacketBytes;
using testing::framePacketBytes;
using testing::videoPacketBytes;
using Error = VideoPacketParser::Error;

const VideoFramePacket keyframe{7, 1.5, true, {0, 0, 0, 1, 0x65, 0x88}};
const VideoFramePacket deltaFrame{8, 1.6, false, {0, 0, 1, 0x41, 0x9A}};
const VideoConfigPacket h264Config{VideoCodec::h264, 540, 1170, {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE}};

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Writes a bare length field, so that a test can announce a length without supplying the bytes it
// promises.
Bytes lengthField(std::uint32_t length) {
    Bytes out;
    appendBigEndian(out, length, 4);
    return out;
}

// Parses everything in one append. A parser error is recorded as a failure and gives an empty
// vector, so callers assert the packet count before they index into the result.
std::vector<VideoPacket> parsedWhole(ByteView bytes) {
    VideoPacketParser parser;
    auto packets = parser.append(bytes);
    EXPECT_TRUE(packets.has_value());
    return packets ? *packets : std::vector<VideoPacket>{};
}

TEST(VideoPacketParserTests, PacketsAreReturnedByTheChunkThatCompletesThemWhateverTheChunkSize) {
    const std::vector<Bytes> parts{configPacketBytes(h264Config), framePacketBytes(keyframe),
                                   videoPacketBytes(3, Bytes{1, 2, 3}), framePacketBytes(deltaFrame)};
    // The four packets take 21, 28, 8 and 27 bytes, so the stream is 84 bytes long and the
    // returned packets end at 21, 49 and 84.
    const Bytes stream = joined({parts[0], parts[1], parts[2], parts[3]});
    // Where each returned packet ends; the skipped type-3 packet returns nothing.
    const std::vector<std::size_t> packetEnds{parts[0].size(), parts[0].size() + parts[1].size(), stream.size()};
    const std::vector<VideoPacket> expected{VideoPacket::config(h264Config), VideoPacket::frame(keyframe),
                                            VideoPacket::frame(deltaFrame)};
    for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                        std::size_t{17}, stream.size()}) {
        SCOPED_TRACE(chunkSize);
        VideoPacketParser parser;
        std::vector<VideoPacket> packets;
        for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
            const auto chunk = ByteView(stream).subspan(at, std::min(chunkSize, stream.size() - at));
            auto result = parser.append(chunk);
            ASSERT_TRUE(result.has_value());
            packets.insert(packets.end(), result->begin(), result->end());
            // Counts the packets whose last byte has been delivered. With 17-byte chunks the
            // delivered totals are 17, 34, 51, 68 and 84, so 0, 1, 2, 2 and 3 packets must have
            // come back. A packet held until a later call would fail here even if the final list
            // were right.
            const auto complete = std::count_if(packetEnds.begin(), packetEnds.end(),
                                                [&](std::size_t end) { return end <= at + chunk.size(); });
            EXPECT_EQ(packets.size(), static_cast<std::size_t>(complete));
        }
        EXPECT_EQ(packets, expected);
        EXPECT_EQ(parser.bufferedByteCount(), 0u);
    }
}

TEST(VideoPacketParserTests, APacketSplitInsideItsLengthFieldWaitsAndKeepsItsBytes) {
    const Bytes frame = framePacketBytes(keyframe);
    VideoPacketParser parser;
    // Stops one byte short of the end, so each call leaves the packet incomplete, first inside the
    // length field and then inside the body. The byte held back completes it below.
    for (std::size_t at = 0; at + 1 < frame.size(); ++at) {
        auto packets = parser.append(ByteView(&frame[at], 1));
        ASSERT_TRUE(packets.has_value());
        EXPECT_TRUE(packets->empty());
        EXPECT_EQ(parser.bufferedByteCount(), at + 1);
    }
    auto last = parser.append(ByteView(&frame.back(), 1));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, std::vector<VideoPacket>{VideoPacket::frame(keyframe)});
}

TEST(VideoPacketParserTests, FieldsAreReadAsTheWireWritesThem) {
    // Codec byte 7 is H.264, 0 HEVC; keyframe byte 2 is not a keyframe; the
    // timestamp is a double's bit pattern.
    const Bytes config = videoPacketBytes(1, Bytes{7, 0x02, 0x1C, 0x04, 0x92});
    // Width and height are two big-endian bytes each: 0x021C is 540 and 0x0492 is 1170 in the
    // packet above, and both are 1 here. Whatever follows the five fixed bytes is the parameter
    // sets.
    const Bytes hevc = videoPacketBytes(1, Bytes{0, 0, 1, 0, 1, 0xAA});
    // Eight bytes of integer (0x0102 is 258), eight of timestamp (0x3FF0 followed by zeros is 1.0)
    // and the keyframe byte make 17 bytes, the shortest valid frame payload, which leaves the
    // picture data empty.
    Bytes framePayload{0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 2};
    const auto packets = parsedWhole(joined({config, hevc, videoPacketBytes(2, framePayload)}));
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(*packets[0].configPacket(), (VideoConfigPacket{VideoCodec::h264, 540, 1170, {}}));
    EXPECT_EQ(*packets[1].configPacket(), (VideoConfigPacket{VideoCodec::hevc, 1, 1, {0xAA}}));
    EXPECT_EQ(*packets[2].framePacket(), (VideoFramePacket{258, 1.0, false, {}}));
}

TEST(VideoPacketParserTests, ShortPacketsAreMalformedAndOnlyTheBadPacketIsDropped) {
    struct Case {
        std::uint8_t type;
        std::size_t payloadLength;
        // Empty when the packet must not cause an error, either because its payload just reaches
        // the minimum (5 bytes for type 1, 17 for type 2) or because its type is skipped whatever
        // its length.
        std::optional<Error> error;
    };
    const Case cases[] = {
        {1, 0, Error{Error::MalformedPacket{1}}},  {2, 0, Error{Error::MalformedPacket{2}}},
        {1, 4, Error{Error::MalformedPacket{1}}},  {2, 16, Error{Error::MalformedPacket{2}}},
        {1, 5, std::nullopt},                      {2, 17, std::nullopt},
        {3, 0, std::nullopt},                      {0, 2, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << int{test.type} << " payload " << test.payloadLength);
        VideoPacketParser parser;
        // Earlier packets of the failing call are lost; later bytes stay for the next call.
        const Bytes frame = framePacketBytes(keyframe);
        const Bytes stream = joined({frame, videoPacketBytes(test.type, Bytes(test.payloadLength, 1)), frame});
        // The last byte is withheld so that the trailing frame stays incomplete. After an error
        // the buffer must then hold exactly that frame's first bytes, which shows that only the
        // data up to the end of the bad packet was removed.
        auto result = parser.append(ByteView(stream).first(stream.size() - 1));
        if (test.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *test.error);
            EXPECT_EQ(parser.bufferedByteCount(), frame.size() - 1);
        } else {
            ASSERT_TRUE(result.has_value());
            // The leading frame is always returned; the packet under test adds a second one only
            // if its type is known.
            EXPECT_EQ(result->size(), test.type == 1 || test.type == 2 ? 2u : 1u);
        }
    }
}

TEST(VideoPacketParserTests, LengthFieldLimitsAreInclusiveAndOneMoreEmptiesTheBuffer) {
    VideoPacketParser parser;
    // Four length bytes and three body bytes arrive, so a packet of the largest length is merely
    // incomplete and all 7 bytes wait.
    auto atLimit = parser.append(joined({lengthField(VideoPacketParser::maximumPacketLength), {2, 0, 0}}));
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_TRUE(atLimit->empty());
    EXPECT_EQ(parser.bufferedByteCount(), 7u);

    // Zero is refused because the length must at least cover the type byte. The largest 32-bit
    // value would wrap around if header bytes were added to it in 32 bits.
    for (const std::uint32_t length : {VideoPacketParser::maximumPacketLength + 1, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        VideoPacketParser refusing;
        auto result = refusing.append(joined({framePacketBytes(keyframe), lengthField(length), {2}}));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), Error{Error::InvalidPacketLength{length}});
        EXPECT_EQ(refusing.bufferedByteCount(), 0u);
    }
}

TEST(VideoPacketParserTests, TheBufferMayHoldExactlyItsLimitAfterAnAppendAndNotOneByteMore) {
    // Back-to-back skipped packets of the largest length: every prefix parses, with an incomplete tail held.
    const std::uint32_t packetLength = VideoPacketParser::maximumPacketLength;
    Bytes stream(VideoPacketParser::maximumBufferLength + 1, 0);
    // A header is written only where its four length bytes and the type byte still fit. The
    // packets follow each other every packetLength + 4 bytes.
    for (std::size_t at = 0; at + 5 <= stream.size(); at += std::size_t{packetLength} + 4) {
        const Bytes field = lengthField(packetLength);
        std::copy(field.begin(), field.end(), stream.begin() + static_cast<std::ptrdiff_t>(at));
        stream[at + 4] = 9;
    }
    const ByteView bytes(stream);
    const std::size_t limit = VideoPacketParser::maximumBufferLength;
    const std::size_t head = 1000;

    // When first equals total the bytes go in with a single append. Otherwise first bytes are sent
    // ahead and the rest follows, so the bytes kept from the earlier call count towards the limit
    // too.
    struct Case {
        std::size_t first;
        std::size_t total;
        bool accepted;
    };
    for (const Case test : {Case{limit, limit, true}, Case{limit + 1, limit + 1, false}, Case{head, limit, true},
                            Case{head, limit + 1, false}}) {
        SCOPED_TRACE(::testing::Message() << test.first << " then up to " << test.total);
        VideoPacketParser parser;
        ASSERT_TRUE(test.first == test.total || parser.append(bytes.first(test.first)).has_value());
        auto result = parser.append(bytes.subspan(test.first == test.total ? 0 : test.first,
                                                  test.total - (test.first == test.total ? 0 : test.first)));
        if (test.accepted) {
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(result->empty());
            // Whole packets are consumed, so only the remainder after the last complete one stays
            // buffered.
            EXPECT_EQ(parser.bufferedByteCount(), test.total % (std::size_t{packetLength} + 4));
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), Error{Error::BufferLimitExceeded{}});
            EXPECT_EQ(parser.bufferedByteCount(), 0u);
        }
    }
}

}  // namespace
}  // namespace vesk
