/*
 * Drives the incremental frame parser with encoded sample frames and checks what each call
 * returns, what stays in its buffer and when it stops. The codec turns frames into bytes; the
 * parser takes those bytes in pieces, together with a hand-off rule and the current time as plain
 * numbers, so no test waits on a real clock. Once the awaited accepted result is decoded, the
 * parser gives back the bytes behind it and refuses further calls. On the wire a frame is a
 * four-byte big-endian length, which does not count itself, followed by the bytes it announces.
 */
#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameParser.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSamples.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace vesk {
namespace {

using namespace NearbySamples;
using Error = NearbyAuthorizationError;
using Handoff = NearbyAuthorizationHandoff;

// Well above zero, so that start - 1 is a real earlier time and does not wrap around.
constexpr std::uint64_t start = 1'000'000;

// Accepts times from start up to, but not including, start + 30000. The result of make is
// dereferenced directly because these two values give a window that is neither empty nor
// overflowing.
NearbyAuthorizationFrameParser makeParser() {
    return *NearbyAuthorizationFrameParser::make(start, 30000);
}

// Joins the frames without separators, as they follow each other on a stream: only the length
// prefix tells where one ends. The frames must be encodable, since the result of encode is
// dereferenced directly.
Bytes encoded(const std::vector<NearbyAuthorizationFrame>& frames) {
    Bytes out;
    for (const auto& frame : frames) {
        const Bytes bytes = *NearbyAuthorizationCodec::encode(frame);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// One conversation: the frames are encoded in order, the raw bytes of after are appended, and
// handoff goes into every feed.
struct Stream {
    const char* name;
    std::vector<NearbyAuthorizationFrame> frames;
    Handoff handoff;
    Bytes after;  // what the next protocol sends right behind the result
};

// Cuts each stream at random points, so a cut can fall inside a length, inside a payload or
// between frames. Whatever the cuts, the gathered frames must equal the encoded ones, and no byte
// may be lost or repeated at the hand-off.
TEST(NearbyAuthorizationFrameParser, AnyChunkingYieldsTheSameFramesAndHandOffRemainder) {
    // A wire frame (length-prefixed JSON) and a video packet header follow.
    const Stream streams[] = {
        {"command",
         {hello(), challenge(), proof(), acceptedResult()},
         Handoff::acceptedCommandResult,
         fromHex("0000000f7b2274797065223a2268656c6c6f227d")},
        {"video",
         {videoHello(), videoChallenge(), videoProof(), acceptedVideoResult()},
         Handoff::acceptedVideoResult,
         fromHex("01000000100000000000000000")},
        {"command, nothing after",
         {hello(), challenge(), proof(), acceptedResult()},
         Handoff::acceptedCommandResult,
         {}},
        // An accepted result for the other socket kind is no hand-off point.
        {"no hand-off",
         {hello(), cancel(), acceptedVideoResult(), rejectedResult()},
         Handoff::acceptedCommandResult,
         {}},
    };
    for (const Stream& stream : streams) {
        Bytes wire = encoded(stream.frames);
        const std::size_t handshakeSize = wire.size();
        wire.insert(wire.end(), stream.after.begin(), stream.after.end());

        for (std::uint32_t seed = 0; seed < 64; ++seed) {
            SCOPED_TRACE(std::string(stream.name) + ", seed " + std::to_string(seed));
            // Seeding with the loop counter makes a failure repeatable: the trace names the seed
            // that produced the chunk sizes.
            std::mt19937 random(seed);
            // Mostly small chunks, sometimes the whole rest at once.
            std::uniform_int_distribution<std::size_t> chunkSize(1, seed % 4 == 0 ? wire.size() : 40);

            auto parser = makeParser();
            std::vector<NearbyAuthorizationFrame> frames;
            Bytes remainder;
            std::size_t fed = 0;
            // The clock moves one millisecond per feed, so a stream may take at most 30000 feeds;
            // the next one would carry start + 30000 and hit the deadline.
            std::uint64_t now = start;
            // Feeding has to stop at the hand-off even with bytes left, because a parser that has
            // handed off answers any further feed with an error.
            while (fed < wire.size() && !parser.didHandOff()) {
                const std::size_t n = std::min(chunkSize(random), wire.size() - fed);
                const auto result = parser.feed(ByteView(wire).subspan(fed, n), stream.handoff, now++);
                ASSERT_TRUE(result) << result.error().description();
                fed += n;
                frames.insert(frames.end(), result->frames.begin(), result->frames.end());
                // Until the hand-off, the bytes of an unfinished frame stay in the parser's buffer
                // and are not returned. That is why overwriting remainder on each round loses
                // nothing.
                if (!parser.didHandOff()) {
                    EXPECT_TRUE(result->unconsumedSuffix.empty());
                }
                remainder = result->unconsumedSuffix;
            }
            // The chunk that completes the result may already hold the first bytes of the next
            // protocol, while later ones were never fed. If five came in with that chunk, the
            // suffix holds those five and the wire still holds the rest; joined in this order they
            // must equal after.
            remainder.insert(remainder.end(), wire.begin() + static_cast<std::ptrdiff_t>(fed), wire.end());

            EXPECT_EQ(frames, stream.frames);
            // Only the last frame decides. In the fourth stream an accepted video result comes
            // earlier, and the parser must read on past it while a command result is awaited.
            const bool handsOff = stream.handoff != Handoff::never && matches(stream.handoff, stream.frames.back());
            EXPECT_EQ(parser.didHandOff(), handsOff);
            if (handsOff) {
                EXPECT_EQ(remainder, stream.after);
                EXPECT_TRUE(parser.buffer().empty());
            } else {
                EXPECT_EQ(fed, handshakeSize);
            }
        }
    }
}

// A frame has to come out of the very call that brings its last byte. Were it held until the next
// feed, a peer that waits for an answer before sending more would never get one.
TEST(NearbyAuthorizationFrameParser, AFrameFedByteByByteAppearsWithItsLastByte) {
    const Bytes wire = encoded({challenge()});
    auto parser = makeParser();
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto result = parser.feed(ByteView(wire).subspan(i, 1), Handoff::acceptedCommandResult, start);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->frames.size(), i + 1 == wire.size() ? 1u : 0u) << "byte " << i;
    }
    EXPECT_TRUE(parser.buffer().empty());
}

// Checks the matches predicate and the parser's own decision against one table, so that the two
// cannot drift apart.
TEST(NearbyAuthorizationFrameParser, OnlyTheAwaitedAcceptedResultHandsOff) {
    struct Case {
        Handoff handoff;
        NearbyAuthorizationFrame frame;
        bool handsOff;
    };
    const Case cases[] = {
        {Handoff::acceptedCommandResult, acceptedResult(), true},
        {Handoff::acceptedCommandResult, rejectedResult(), false},
        {Handoff::acceptedCommandResult, acceptedVideoResult(), false},
        {Handoff::acceptedVideoResult, acceptedVideoResult(), true},
        {Handoff::acceptedVideoResult, rejectedVideoResult(), false},
        {Handoff::acceptedVideoResult, acceptedResult(), false},
        {Handoff::never, acceptedResult(), false},
        {Handoff::never, acceptedVideoResult(), false},
    };
    // The start of a further frame, so that a parser that does not hand off waits for it.
    const Bytes tenMore = fromHex("00000020000109abcdef");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.frame.kind())) + " with hand-off " +
                     std::to_string(static_cast<int>(c.handoff)));
        EXPECT_EQ(matches(c.handoff, c.frame), c.handsOff);

        // The wire holds the result, a whole cancel and ten bytes of a third frame, whose length
        // 0x20 announces 32 bytes, 36 with the prefix. A parser that reads on therefore decodes
        // the cancel and keeps exactly those ten bytes.
        Bytes wire = encoded({c.frame, cancel()});
        wire.insert(wire.end(), tenMore.begin(), tenMore.end());
        auto parser = makeParser();
        const auto result = parser.feed(wire, c.handoff, start);
        ASSERT_TRUE(result);
        EXPECT_EQ(parser.didHandOff(), c.handsOff);
        if (c.handsOff) {
            // The cancel behind the result is not decoded: it belongs to the next protocol.
            EXPECT_EQ(result->frames, std::vector<NearbyAuthorizationFrame>{c.frame});
            Bytes suffix = encoded({cancel()});
            suffix.insert(suffix.end(), tenMore.begin(), tenMore.end());
            EXPECT_EQ(result->unconsumedSuffix, suffix);
            // A hand-off is final: an empty feed and finish are both refused, although the time
            // window is still open.
            EXPECT_EQ(parser.feed({}, c.handoff, start), Unexpected(Error::parserAlreadyHandedOff()));
            EXPECT_EQ(parser.finish(start), Unexpected(Error::parserAlreadyHandedOff()));
        } else {
            EXPECT_EQ(result->frames, (std::vector<NearbyAuthorizationFrame>{c.frame, cancel()}));
            EXPECT_TRUE(result->unconsumedSuffix.empty());
            EXPECT_EQ(parser.buffer(), tenMore);
        }
    }
}

// With 30000 milliseconds, offset 29999 is the last one accepted. A time before the start is
// reported as an invalid field, not as a missed deadline.
TEST(NearbyAuthorizationFrameParser, TimeWindowIsHalfOpen) {
    struct Case {
        std::uint64_t now;
        std::optional<Error> error;
    };
    const Case cases[] = {
        {start - 1, Error::invalidField("nowMilliseconds")},
        {start, std::nullopt},
        {start + 29999, std::nullopt},
        {start + 30000, Error::prefaceDeadlineExceeded()},
        {std::numeric_limits<std::uint64_t>::max(), Error::prefaceDeadlineExceeded()},
    };
    const Bytes frame = encoded({hello()});
    for (const Case& c : cases) {
        // For start - 1 the unsigned difference wraps, so the trace shows 18446744073709551615 and
        // not -1.
        SCOPED_TRACE(c.now - start);
        // With no bytes and with a whole frame alike: the clock is judged first.
        for (const Bytes& bytes : {Bytes{}, frame}) {
            auto parser = makeParser();
            const auto fed = parser.feed(bytes, Handoff::acceptedCommandResult, c.now);
            const auto finished = parser.finish(c.now);
            if (c.error) {
                EXPECT_EQ(fed, Unexpected(*c.error));
                EXPECT_EQ(finished, Unexpected(*c.error));
                // A whole frame that arrives outside the window is not stored either.
                EXPECT_TRUE(parser.buffer().empty());
            } else {
                ASSERT_TRUE(fed);
                EXPECT_EQ(fed->frames.size(), bytes.empty() ? 0u : 1u);
                EXPECT_TRUE(finished);
            }
        }
    }
}

TEST(NearbyAuthorizationFrameParser, CreationRefusesAnEmptyOrOverflowingWindow) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(NearbyAuthorizationFrameParser::make(start, 0).error(),
              Error::invalidField("deadlineDurationMilliseconds"));
    // The sum max - 29999 + 30000 is one past the largest value and would wrap to 0, a deadline
    // before the start. One millisecond less, as in the next case, puts the deadline exactly on
    // max, which is allowed.
    EXPECT_EQ(NearbyAuthorizationFrameParser::make(max - 29999, 30000).error(),
              Error::invalidField("deadlineAtMilliseconds"));
    const auto edge = NearbyAuthorizationFrameParser::make(max - 30000, 30000);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->deadlineAtMilliseconds(), max);
    EXPECT_EQ(edge->startedAtMilliseconds(), max - 30000);
    EXPECT_FALSE(edge->didHandOff());
}

// A length is judged as soon as its four bytes are there, without waiting for the body it
// announces. 65536 is the largest length accepted and 65537 the first one too large.
TEST(NearbyAuthorizationFrameParser, BadLengthsFailOnTheirFourBytesAndKeepTheFailingFrame) {
    const Bytes good = encoded({hello()});
    struct Case {
        Bytes lengthBytes;
        Error error;
        // What the end-of-input check then reports: the frame that length announced.
        std::int64_t announcedFrameSize;
    };
    const Case cases[] = {
        {fromHex("00000002"), Error::invalidFrameLength(2), 6},
        {fromHex("00000000"), Error::invalidFrameLength(0), 4},
        {fromHex("00010001"), Error::frameTooLarge(65537), 65541},
        {fromHex("ffffffff"), Error::frameTooLarge(4294967295), 4294967299},
    };
    for (const Case& c : cases) {
        auto parser = makeParser();
        Bytes wire = good;
        wire.insert(wire.end(), c.lengthBytes.begin(), c.lengthBytes.end());
        // The good frame before it is decoded but lost with the failure; the
        // buffer keeps the bytes from the failing frame on.
        EXPECT_EQ(parser.feed(wire, Handoff::acceptedCommandResult, start), Unexpected(c.error));
        EXPECT_EQ(parser.buffer(), c.lengthBytes);
        // The failure is no hand-off, so finish still answers, with the announced length plus the
        // four prefix bytes. For ffffffff that is 4294967295 + 4 = 4294967299, which no longer
        // fits in 32 bits.
        EXPECT_EQ(parser.finish(start), Unexpected(Error::truncatedFrame(c.announcedFrameSize, 4)));
    }

    // A largest-length frame is waited for, not refused.
    auto parser = makeParser();
    // 00010000 is 65536, so the frame takes 65540 bytes, of which seven are here.
    const auto waiting = parser.feed(fromHex("00010000000109"), Handoff::acceptedCommandResult, start);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->frames.empty());
    EXPECT_EQ(parser.finish(start), Unexpected(Error::truncatedFrame(65540, 7)));
}

TEST(NearbyAuthorizationFrameParser, DecodeErrorsPassThroughTheFeed) {
    Bytes badKind = encoded({cancel()});
    // The kind is at offset 6, behind the four length bytes and two more, and the payload starts
    // at offset 7. Changing one byte in place keeps the length right, so the failure comes from
    // decoding and not from framing.
    badKind[6] = 0x04;
    Bytes badPayload = encoded({cancel()});
    badPayload[7] = '[';
    auto parser = makeParser();
    EXPECT_EQ(parser.feed(badKind, Handoff::never, start), Unexpected(Error::unknownKind(4)));
    // A fresh parser, so that nothing left over from the first failure can affect the second case.
    parser = makeParser();
    EXPECT_EQ(parser.feed(badPayload, Handoff::never, start), Unexpected(Error::malformedPayload()));
}

// With fewer than four bytes the frame size is still unknown, so finish asks for the 4 of the
// prefix: 3 buffered gives (4, 3). From the fourth byte on it reports the full size of the frame.
TEST(NearbyAuthorizationFrameParser, FinishReportsAPartialFrame) {
    const Bytes frame = encoded({proof()});
    struct Case {
        std::size_t buffered;
        std::optional<Error> error;
    };
    const Case cases[] = {
        {0, std::nullopt},
        {3, Error::truncatedFrame(4, 3)},
        {4, Error::truncatedFrame(static_cast<std::int64_t>(frame.size()), 4)},
        {frame.size() - 1,
         Error::truncatedFrame(static_cast<std::int64_t>(frame.size()), static_cast<std::int64_t>(frame.size() - 1))},
        {frame.size(), std::nullopt},
    };
    for (const Case& c : cases) {
        auto parser = makeParser();
        ASSERT_TRUE(parser.feed(ByteView(frame).first(c.buffered), Handoff::never, start));
        const auto finished = parser.finish(start + 1);
        if (c.error) {
            EXPECT_EQ(finished, Unexpected(*c.error)) << c.buffered;
        } else {
            // Empty even after a whole frame, because feed has already returned that frame and
            // finish does not repeat it.
            EXPECT_EQ(finished, NearbyAuthorizationParseResult{}) << c.buffered;
        }
    }
}

}  // namespace
}  // namespace vesk
