/*
 * Checks the byte form of the nearby authorization frames and the field rules that apply both when
 * writing and when reading. A frame is a four-byte big-endian length, a two-byte version, a
 * one-byte kind and a JSON payload, and the length counts everything after itself. One test takes
 * fixed frames through encode and decode, others damage good frames and check which error comes
 * back, and the last runs a table through validate() with no bytes involved. Samples such as
 * hello() come from a shared header, and cases alter their own copies.
 */
#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSamples.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

using namespace NearbySamples;
using Error = NearbyAuthorizationError;

// Takes the left side by value, so the caller's bytes stay as they were.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A frame with its expected bytes in two parts: the seven header bytes as hex, and the payload as
// readable text.
struct Fixture {
    NearbyAuthorizationFrame frame;
    const char* headerHex;  // length, version, kind
    const char* json;
};

// The JSON texts were written independently of our writer (keys in byte
// order, no whitespace, padded base64, "/" unescaped).
const Fixture& fixture(std::size_t i) {
    // The rows must stand in the order of nearbyAuthorizationFrameKindAllCases, since the test
    // pairs the two by index, and i is not checked here. The length field is the payload size plus
    // three for the version and kind: the cancel frame has 101 bytes of JSON, which gives 104 or
    // 0x68.
    static const Fixture
        fixtures
            [] =
                {
                    {hello(), "0000016b000101",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","capability":"command","installationName":"Stage/Left","operatorID":"8D3B6A2E-1C4F-4E5A-9B7D-0A1B2C3D4E5F","operatorNonce":"ERERERERERERERERERERERERERERERERERERERERERE=","operatorPublicKey":"//////////////////////////////////////////////////////////////////////////////////////8=","routeAttemptGeneration":7})"},
                    {challenge(), "000001aa000102",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","expiresAtMilliseconds":1700000000000,"routeAttemptGeneration":7,"targetDeviceID":"phone-A","targetNonce":"WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlo=","targetPublicKey":"BAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0A=","targetSignature":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIg=="})"},
                    {proof(), "000000b9000103",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","routeAttemptGeneration":7,"signature":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIg=="})"},
                    {cancel(), "00000068000109",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","reason":"superseded","routeAttemptGeneration":7})"},
                    {acceptedResult(), "0000011900010a",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","outcome":{"commandSessionGeneration":3,"commandSessionID":"session-1","type":"accepted"},"routeAttemptGeneration":7,"targetSignature":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIg=="})"},
                    {videoHello(), "000000f9000120",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","capability":"video","commandSessionID":"session-1","operatorID":"8D3B6A2E-1C4F-4E5A-9B7D-0A1B2C3D4E5F","operatorNonce":"ERERERERERERERERERERERERERERERERERERERERERE=","routeAttemptGeneration":7})"},
                    {videoChallenge(),
                     "000001e6000121", R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","commandSessionGeneration":3,"commandSessionID":"session-1","expiresAtMilliseconds":1700000000000,"routeAttemptGeneration":7,"targetDeviceID":"phone-A","targetNonce":"WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlo=","targetPublicKey":"BAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0A=","targetSignature":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIg=="})"},
                    {videoProof(), "000000b9000122",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","routeAttemptGeneration":7,"signature":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIg=="})"},
                    {rejectedVideoResult(), "000000fb000123",
                     R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","outcome":{"reason":"sessionUnavailable","type":"rejected"},"routeAttemptGeneration":7,"targetSignature":"IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIg=="})"},
                };
    return fixtures[i];
}

TEST(NearbyAuthorizationCodec, EachKindMatchesItsByteFixtureBothWays) {
    // Has to stop the test, not just record a failure: the loop indexes the fixtures by position
    // in this list, and a longer list would read past the table.
    ASSERT_EQ(nearbyAuthorizationFrameKindAllCases.size(), 9u);
    for (std::size_t i = 0; i < nearbyAuthorizationFrameKindAllCases.size(); ++i) {
        const Fixture& f = fixture(i);
        SCOPED_TRACE(std::string(nameOf(f.frame.kind())));
        EXPECT_EQ(f.frame.kind(), nearbyAuthorizationFrameKindAllCases[i]);
        // Put together from the fixture alone, so the encoder is measured against bytes it did not
        // make.
        const Bytes wire = concat(fromHex(f.headerHex), bytesOf(f.json));

        const auto encoded = NearbyAuthorizationCodec::encode(f.frame);
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a good result.
        ASSERT_TRUE(encoded) << encoded.error().description();
        // Skips the seven header bytes, so a difference in the payload shows up as text. The next
        // check covers the header as well.
        EXPECT_EQ(textOf(*encoded).substr(7), f.json);
        EXPECT_EQ(*encoded, wire);

        // Bytes after the frame are left alone.
        const auto decoded = NearbyAuthorizationCodec::decode(concat(wire, bytesOf("next")));
        ASSERT_TRUE(decoded) << decoded.error().description();
        EXPECT_EQ(decoded->frame, f.frame);
        // Tells a caller where the next frame begins. For the cancel frame it is 108, four length
        // bytes and the 104 they announce, without the four bytes of "next".
        EXPECT_EQ(decoded->consumedByteCount, static_cast<std::int64_t>(wire.size()));
    }
}

TEST(NearbyAuthorizationCodec, DecodeRefusesBrokenFrames) {
    // The local variable hides the sample function of the same name, hence the qualified call.
    const Bytes hello = *NearbyAuthorizationCodec::encode(NearbySamples::hello());
    // Keeps the payload of a good hello and swaps only its seven header bytes, so each case breaks
    // one thing. The headers passed in repeat the hello's true length, 0x16b, and must follow if
    // that sample ever changes size.
    const auto withHeader = [&](const char* headerHex) {
        return concat(fromHex(headerHex), Bytes(hello.begin() + 7, hello.end()));
    };
    // The expected error carries its numbers, so a case checks the reported sizes and values too,
    // not just the type of error.
    struct Case {
        const char* name;
        Bytes bytes;
        Error error;
    };
    // A truncation error gives the bytes needed, then the bytes present: length 100 needs 104 with
    // its own four, and 7 plus 43 make 50. Length 2 cannot even hold the version and kind. Length
    // 65537 is refused as too large although only seven bytes are there, so the limit is checked
    // before the size of the input, while 65536 passes the limit and fails only for missing bytes.
    // The length one short cuts off the closing brace.
    const Case cases[] = {
        {"three bytes", fromHex("000000"), Error::truncatedFrame(4, 3)},
        {"length 100, 50 present", concat(fromHex("00000064000101"), repeated('x', 43)),
         Error::truncatedFrame(104, 50)},
        {"length 2", fromHex("00000002000101"), Error::invalidFrameLength(2)},
        {"length 65537", fromHex("00010001000101"), Error::frameTooLarge(65537)},
        {"largest length is only too short", concat(fromHex("00010000000101"), repeated('x', 100)),
         Error::truncatedFrame(65540, 107)},
        {"empty payload", fromHex("00000003000101"), Error::malformedPayload()},
        {"version 2", withHeader("0000016b000201"), Error::unsupportedVersion(2)},
        {"version 0x0100", withHeader("0000016b010001"), Error::unsupportedVersion(256)},
        {"kind 4", withHeader("0000016b000104"), Error::unknownKind(4)},
        {"kind 0", withHeader("0000016b000100"), Error::unknownKind(0)},
        {"hello read as a challenge", withHeader("0000016b000102"), Error::malformedPayload()},
        {"length one short", withHeader("0000016a000101"), Error::malformedPayload()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearbyAuthorizationCodec::decode(c.bytes), Unexpected(c.error)) << c.name;
    }
}

// A cancel padded with an ignored key to fill a payload of the given size.
Bytes paddedCancelFrame(std::size_t payloadSize) {
    // The fixed text takes 108 bytes, and payloadSize must not be smaller: the subtraction below
    // is unsigned and would wrap round to a huge count. For 65533 it leaves 65425 bytes of
    // padding.
    const std::string head = R"({"attemptID":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff","pad":")";
    const std::string tail = R"(","reason":"shutdown","routeAttemptGeneration":7})";
    const std::string json = head + std::string(payloadSize - head.size() - tail.size(), 'p') + tail;
    // The three extra bytes are the version and the kind, which the length counts along with the
    // payload.
    const std::uint32_t length = static_cast<std::uint32_t>(json.size() + 3);
    // Writes the highest byte first, each cast keeping the low eight bits: 65536 becomes 00 01 00
    // 00. Version 1 and the kind of a cancel, 9, follow.
    Bytes frame{static_cast<std::uint8_t>(length >> 24),
                static_cast<std::uint8_t>(length >> 16),
                static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length),
                0x00,
                0x01,
                0x09};
    return concat(frame, bytesOf(json));
}

TEST(NearbyAuthorizationCodec, LargestFrameLengthIsAcceptedAndOneMoreIsNot) {
    // 65533 bytes of payload and three of version and kind make 65536, the largest length allowed.
    // With the four length bytes the whole frame is 65540.
    const auto largest = NearbyAuthorizationCodec::decode(paddedCancelFrame(65533));
    ASSERT_TRUE(largest) << largest.error().description();
    EXPECT_EQ(largest->consumedByteCount, 65540);
    EXPECT_EQ(largest->frame.get<NearbyAuthorizationCancel>()->reason, NearbyAuthorizationCancellationReason::shutdown);

    // One more byte of payload makes the length 65537. The frame is complete, so its size is the
    // only reason to refuse it.
    EXPECT_EQ(NearbyAuthorizationCodec::decode(paddedCancelFrame(65534)), Unexpected(Error::frameTooLarge(65537)));
}

TEST(NearbyAuthorizationCodec, EncodeChecksFieldsBeforeWriting) {
    NearbyOperatorHello shortKey = hello();
    // One byte short is enough: encode() returns the error and no bytes.
    shortKey.operatorPublicKey.pop_back();
    EXPECT_EQ(NearbyAuthorizationCodec::encode(shortKey), Unexpected(Error::invalidField("operatorPublicKey")));

    // A decoded frame passes the same checks: a well-formed payload with a
    // zero generation is refused after reading.
    Bytes zeroGeneration = *NearbyAuthorizationCodec::encode(cancel());
    const std::string text(textOf(zeroGeneration));
    // The payload ends in "7}", where 7 is the generation. Swapping the digit for 0 keeps the
    // size, so the length in the header still holds and the JSON still parses, which leaves the
    // field check as the only thing to fail.
    const std::string patched = text.substr(0, text.size() - 2) + "0}";
    EXPECT_EQ(NearbyAuthorizationCodec::decode(bytesOf(patched)),
              Unexpected(Error::invalidField("routeAttemptGeneration")));
}

TEST(NearbyAuthorizationFrame, FieldChecksNameTheFirstFailingField) {
    const auto text = [](std::size_t n) { return std::string(n, 'a'); };
    const Uuid zero;
    // Names the field that must be reported, so a frame refused for some other field does not
    // pass.
    struct Case {
        const char* name;
        NearbyAuthorizationFrame frame;
        const char* field;  // nullptr: passes
    };
    // The lambdas are called on the spot, so each change to a sample stays inside its own row.
    // Rows with two bad fields pin down the order of the checks, because only the first failure is
    // reported. Moving a check in validate() can therefore break a row even though the same frames
    // are refused.
    const Case cases[] = {
        {"zero attempt",
         [&] {
             auto r = hello();
             r.attemptID = {zero};
             return r;
         }(),
         "attemptID"},
        {"zero attempt before zero generation",
         [&] {
             auto r = cancel();
             // Both the attempt ID and the generation are bad here, and the attempt ID is checked
             // first.
             r.attemptID = {zero};
             r.routeAttemptGeneration = 0;
             return r;
         }(),
         "attemptID"},
        {"zero generation",
         [&] {
             auto r = proof();
             r.routeAttemptGeneration = 0;
             return r;
         }(),
         "routeAttemptGeneration"},
        {"name of 128 bytes",
         [&] {
             auto r = hello();
             // The longest name allowed. One byte more, or no name at all, is refused.
             r.installationName = text(128);
             return r;
         }(),
         nullptr},
        {"name of 129 bytes",
         [&] {
             auto r = hello();
             r.installationName = text(129);
             return r;
         }(),
         "installationName"},
        {"name counted in UTF-8 bytes",
         [&] {
             auto r = hello();
             // The added letter takes two bytes in UTF-8: 126 and 2 make 128, just within the
             // limit.
             r.installationName = text(126) + "\xC3\xA9";
             return r;
         }(),
         nullptr},
        {"name one UTF-8 byte over",
         [&] {
             auto r = hello();
             // This is 128 characters but 129 bytes, so a limit counted in characters would let it
             // through.
             r.installationName = text(127) + "\xC3\xA9";
             return r;
         }(),
         "installationName"},
        {"empty name",
         [&] {
             auto r = hello();
             r.installationName = "";
             return r;
         }(),
         "installationName"},
        {"empty name before short key",
         [&] {
             auto r = hello();
             r.installationName = "";
             // Clearing the key as well shows that the name is checked before it.
             r.operatorPublicKey.clear();
             return r;
         }(),
         "installationName"},
        {"hello nonce",
         [&] {
             auto r = hello();
             // A byte too many fails like a byte too few, so the nonce must have its exact size.
             // The same goes for keys and signatures, which other rows cut or extend.
             r.operatorNonce.push_back(0);
             return r;
         }(),
         "operatorNonce"},
        {"hello asking for video",
         [&] {
             auto r = hello();
             // The kind of hello fixes the capability: this one may ask for command only, and the
             // video hello further down for video only.
             r.capability = NearbyAuthorizationCapability::video;
             return r;
         }(),
         "capability"},
        {"device ID of 256 bytes",
         [&] {
             auto r = challenge();
             // Device IDs may be 256 bytes long, twice the limit for names and session IDs.
             r.targetDeviceID = text(256);
             return r;
         }(),
         nullptr},
        {"device ID of 257 bytes",
         [&] {
             auto r = challenge();
             r.targetDeviceID = text(257);
             return r;
         }(),
         "targetDeviceID"},
        {"challenge key",
         [&] {
             auto r = challenge();
             r.targetPublicKey.pop_back();
             return r;
         }(),
         "targetPublicKey"},
        {"challenge nonce",
         [&] {
             auto r = challenge();
             r.targetNonce.clear();
             return r;
         }(),
         "targetNonce"},
        {"challenge signature",
         [&] {
             auto r = challenge();
             r.targetSignature.push_back(1);
             return r;
         }(),
         "targetSignature"},
        {"challenge expiry",
         [&] {
             auto r = challenge();
             // Zero is refused without asking a clock, since validate() is given no time. The
             // error says "expiry", not the name of the struct's field.
             r.expiresAtMilliseconds = 0;
             return r;
         }(),
         "expiry"},
        {"proof signature",
         [&] {
             auto r = proof();
             // The field and its JSON key are both "signature", but the error calls it
             // "operatorSignature", which sets it apart from the target's signature. The video
             // proof is reported the same way.
             r.signature.pop_back();
             return r;
         }(),
         "operatorSignature"},
        {"video proof signature",
         [&] {
             auto r = videoProof();
             r.signature.clear();
             return r;
         }(),
         "operatorSignature"},
        {"rejected result needs no session", rejectedResult(), nullptr},
        {"result signature",
         [&] {
             // A rejection carries no session, yet it must still be signed.
             auto r = rejectedResult();
             r.targetSignature.clear();
             return r;
         }(),
         "targetSignature"},
        {"accepted with generation 0",
         [&] {
             auto r = acceptedResult();
             // The session is checked only when the outcome is accepted: its ID must not be empty
             // and its generation must not be zero.
             r.outcome = NearbyCommandAuthorizationOutcome::accepted("s", 0);
             return r;
         }(),
         "commandSessionGeneration"},
        {"accepted with empty session",
         [&] {
             auto r = acceptedResult();
             r.outcome = NearbyCommandAuthorizationOutcome::accepted("", 1);
             return r;
         }(),
         "commandSessionID"},
        {"accepted video with session of 129 bytes",
         [&] {
             auto r = acceptedVideoResult();
             // Session IDs share the 128-byte limit of names. The same limit holds in the video
             // challenge.
             r.outcome = NearbyVideoAuthorizationOutcome::accepted(text(129), 1);
             return r;
         }(),
         "commandSessionID"},
        {"video hello session",
         [&] {
             auto r = videoHello();
             r.commandSessionID = "";
             return r;
         }(),
         "commandSessionID"},
        {"video hello asking for command",
         [&] {
             auto r = videoHello();
             r.capability = NearbyAuthorizationCapability::command;
             return r;
         }(),
         "capability"},
        {"video challenge session",
         [&] {
             auto r = videoChallenge();
             r.commandSessionID = text(129);
             return r;
         }(),
         "commandSessionID"},
        {"video challenge generation",
         [&] {
             auto r = videoChallenge();
             r.commandSessionGeneration = 0;
             return r;
         }(),
         "commandSessionGeneration"},
        {"video challenge generation before expiry",
         [&] {
             auto r = videoChallenge();
             // The expiry is bad as well, so this row fixes that the session generation is checked
             // before it.
             r.commandSessionGeneration = 0;
             r.expiresAtMilliseconds = 0;
             return r;
         }(),
         "commandSessionGeneration"},
        {"video challenge expiry",
         [&] {
             auto r = videoChallenge();
             r.expiresAtMilliseconds = 0;
             return r;
         }(),
         "expiry"},
    };
    for (const Case& c : cases) {
        const auto checked = c.frame.validate();
        // A null field marks a row that must pass. These rows sit at a limit or leave something
        // out that is optional, and so guard against checks that are too strict.
        if (c.field) {
            EXPECT_EQ(checked, Unexpected(Error::invalidField(c.field))) << c.name;
        } else {
            EXPECT_TRUE(checked) << c.name << ": " << checked.error().description();
        }
    }
}

}  // namespace
}  // namespace vesk
