/*
 * Checks the wire codec in both directions: byte strings in, frames or refusals out, and frames
 * in, canonical JSON bytes or errors out. The decoding table feeds hand-built input to the
 * prefixed, prefixed-with-tables or bare entry point and folds the result into one Outcome that
 * can be compared. The round-trip test joins encoded frames into a stream per sender and walks it
 * by the byte counts the decoder reports. Other tests fix the length prefix, the exact text
 * written and the errors the encoder returns. The helpers at the top build bodies, prefixes and
 * expected errors without going through the codec.
 */
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/WireCommandSamples.hpp"
#include "support/WireExtensionSamples.hpp"
#include "support/WireFrameSamples.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk {
namespace {

// The left operand is taken by value, so a moved or temporary one has its buffer extended instead
// of copied.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the four-byte big-endian length by hand, so the expected bytes do not depend on the codec
// under test. Each cast keeps the low eight bits of the shifted length: a body of 258 bytes gets
// the prefix 0, 0, 1, 2.
Bytes withPrefix(std::string_view body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    return Bytes{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)} +
           bytesOf(body);
}

std::string codecText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A canonical body of exactly `length` bytes whose last member is a string
// "pad" of filler ("pad" sorts before "type", after everything else used).
std::string padded(std::string_view head, std::string_view type, std::size_t length) {
    // With the receipt head used below, start is 47 bytes and end is 26, so a length of 1025
    // leaves 952 bytes of filler.
    const std::string start = std::string(head) + R"("pad":")";
    const std::string end = R"(","type":")" + std::string(type) + R"("})";
    // The subtraction is unsigned, so length must be at least the size of start and end together;
    // a smaller one would wrap to a huge count.
    return start + std::string(length - start.size() - end.size(), 'p') + end;
}

// Leaving commandID out builds an error that names no request. The id takes part in the
// comparison, so a case must pass it exactly when the codec is expected to report it.
WireError schemaError(std::string path, std::string problem, std::optional<std::string> commandID = std::nullopt) {
    return WireError::Schema{WireSchemaViolation{std::move(path), std::move(problem)}, std::move(commandID)};
}

// Turns an error into text for failure messages. The cases that carry details print them, and the
// rest fall back to their index in the variant.
std::string describe(const WireError& error) {
    return std::visit(
        [](const auto& e) -> std::string {
            using Case = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Case, WireError::FrameTooLarge>) {
                return "frameTooLarge " + std::to_string(e.byteCount);
            } else if constexpr (std::is_same_v<Case, WireError::Schema>) {
                return "schema " + e.violation.text() + " id " + e.commandID.value_or("(none)");
            } else if constexpr (std::is_same_v<Case, WireError::WrongSender>) {
                return "wrongSender " + std::string(rawValue(e.frameType)) + " " + std::string(rawValue(e.role));
            } else {
                // Wrapping the value in the variant again recovers the index of its alternative,
                // which the visitor has lost by this point.
                return "error case " + std::to_string(WireError::Case(e).index());
            }
        },
        error.value);
}

// Canonical text: keys in sorted order with no space between tokens. It must describe the same
// values as helloFrame(), since the decoding table expects one to turn into the other.
constexpr std::string_view helloBody =
    R"({"appVersion":"1.0","deviceId":"phone-1","deviceName":"Hero","features":[],"minProtocolVersion":1,)"
    R"("platform":"ios","protocolVersion":1,"role":"phone","type":"hello"})";
// The text twin of statusFrame(). The object under "body" must match the payload bytes stored
// there, character for character.
constexpr std::string_view statusBody =
    R"({"body":{"angle":-90,"kind":"rigStatus","presets":["close","wide"]},"seq":3,"table":"camera-rig",)"
    R"("type":"extState"})";

WireFrame helloFrame() {
    return WireFrame{WireFrame::Hello{WireHello{.protocolVersion = 1,
                                                .minProtocolVersion = 1,
                                                .role = WireRole::phone,
                                                .deviceId = "phone-1",
                                                .deviceName = "Hero",
                                                .platform = "ios",
                                                .appVersion = "1.0",
                                                .features = {}}}};
}

// The payload is held as JSON bytes with the kind repeated beside it, so a change to the kind has
// to be made in both places and in statusBody.
WireFrame statusFrame() {
    return WireFrame{WireFrame::ExtState{WireExtensionState{
        .table = "camera-rig",
        .seq = 3,
        .body = WireExtensionCommand{"rigStatus",
                                     bytesOf(R"({"angle":-90,"kind":"rigStatus","presets":["close","wide"]})")},
    }}};
}

// Stands for a decode that succeeded but found no complete frame yet. It needs its own equality
// because comparing two Outcome variants compares the alternatives they hold.
struct NeedMore {
    friend bool operator==(NeedMore, NeedMore) = default;
};
using Outcome = std::variant<NeedMore, WireCodec::DecodedFrame, WireFrameDecodingError>;

// A decoded frame is shown by type and byte count alone, so two frames of one type that differ in
// their members print the same text although they compare unequal.
std::string describe(const Outcome& outcome) {
    if (std::holds_alternative<NeedMore>(outcome)) return "need more";
    if (const auto* decoded = std::get_if<WireCodec::DecodedFrame>(&outcome)) {
        return std::string(rawValue(decoded->frame.type())) + " frame of " + std::to_string(decoded->byteCount) +
               " bytes";
    }
    const auto& failure = std::get<WireFrameDecodingError>(outcome);
    if (const auto* error = std::get_if<WireError>(&failure)) return describe(*error);
    return "reading failure " + std::get<WireDecodingError>(failure).text();
}

TEST(WireCodec, DecodesByteStringsIntoFramesOrRefusals) {
    // Selects the entry point for a case: decodeFramed, decodeFramedWithTables or the prefixless
    // decode.
    enum class Input { framed, framedWithTables, body };
    struct Case {
        const char* what;
        Input input;
        Bytes bytes;
        WireRole sender;
        Outcome expected;
    };
    // byteCount is what the decoder should report as consumed. Framed cases pass four more than
    // the body size, for the prefix, while the bare body passes its size alone.
    const auto frameOf = [](WireFrame frame, std::size_t byteCount) {
        return Outcome(WireCodec::DecodedFrame{std::move(frame), byteCount});
    };
    const auto refused = [](WireError error) { return Outcome(WireFrameDecodingError(std::move(error))); };
    // An empty argument builds a ping without a clock reading, which is what a body with no sentAt
    // decodes to.
    const auto ping = [](std::optional<double> sentAt) {
        return WireFrame{WireFrame::Ping{sentAt ? std::optional(WireClockPing{*sentAt}) : std::nullopt}};
    };
    const std::string bare = R"({"type":"ping"})";
    const std::string probe = R"({"sentAt":12.5,"type":"ping"})";
    // Carries an undeclared "pad" member and is one byte over 1024. Expecting FrameTooLarge
    // instead of an unknown key proves that the receipt's size is judged before its members.
    const std::string receipt1025 = padded(R"({"id":"c1","outcome":{"kind":"applied"},)", "commandReceipt", 1025);
    // Valid except for "extra", so the refusal has a usable id to report and must name cmd-7.
    const std::string request = R"({"command":{"kind":"resync"},"extra":1,"id":"cmd-7","type":"commandRequest"})";
    // Two of the three pong readings. The expected result is a pong with no readings at all, not a
    // schema error.
    const std::string partialPong = R"({"receivedAt":2,"sentAt":1,"type":"pong"})";
    // The length itself is the fault in this id, so the expected error leaves the request unnamed.
    const std::string longID = std::string(65, 'a');
    using Role = WireRole;
    const Input framed = Input::framed;

    // Order of judgement matters as much as the verdict here. A length of 0x8000 (32768) waits for
    // its body, while 0x8001 (32769) is refused with no body present. The 60 braces are not valid
    // JSON, yet they only wait, because a body is not examined until it is complete. Bytes after a
    // complete frame are left alone: the two-frame input reports 19 bytes, 4 for the prefix and 15
    // for the first body.
    const Case cases[] = {
        // The prefix alone decides these.
        {"three bytes", framed, Bytes{0, 0, 0x80}, Role::controller, NeedMore{}},
        {"zero length", framed, Bytes{0, 0, 0, 0}, Role::controller, refused(WireError::EmptyFrame{})},
        {"one past the cap, no body yet", framed, Bytes{0, 0, 0x80, 0x01}, Role::controller,
         refused(WireError::FrameTooLarge{32769})},
        {"the largest length, no body yet", framed, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Role::phone,
         refused(WireError::FrameTooLarge{4294967295})},
        {"exactly the cap, waiting for the body", framed, Bytes{0, 0, 0x80, 0x00}, Role::controller, NeedMore{}},
        {"60 of 100 body bytes", framed, Bytes{0, 0, 0, 100} + Bytes(60, '{'), Role::controller, NeedMore{}},
        {"two frames", framed, withPrefix(bare) + withPrefix(probe), Role::controller,
         frameOf(ping({}), 4 + bare.size())},
        {"the probe, exactly", framed, withPrefix(probe) + Bytes{0, 0}, Role::controller,
         frameOf(ping(12.5), 4 + probe.size())},

        // Canonical form only.
        {"space after a comma", framed, withPrefix(R"({"sentAt":1, "type":"ping"})"), Role::controller,
         refused(WireError::NonCanonical{})},
        {"keys out of order", framed, withPrefix(R"({"type":"ping","sentAt":1})"), Role::controller,
         refused(WireError::NonCanonical{})},
        {"repeated key", framed, withPrefix(R"({"type":"ping","type":"ping"})"), Role::controller,
         refused(WireError::NonCanonical{})},
        {"bytes after the brace", framed, withPrefix(bare + " "), Role::controller, refused(WireError::NonCanonical{})},
        {"not an object", framed, withPrefix("[]"), Role::controller, refused(WireError::NotObject{})},

        // Who may send what, judged before the schema.
        {"ping from the phone", framed, withPrefix(bare), Role::phone,
         refused(WireError::WrongSender{WireFrameType::ping, Role::phone})},
        {"empty state from the controller", framed, withPrefix(R"({"type":"state"})"), Role::controller,
         refused(WireError::WrongSender{WireFrameType::state, Role::controller})},
        {"hello from the phone", framed, withPrefix(helloBody), Role::phone,
         frameOf(helloFrame(), 4 + helloBody.size())},
        {"hello from the controller", framed, withPrefix(helloBody), Role::controller,
         frameOf(helloFrame(), 4 + helloBody.size())},
        {"pong missing a reading", framed, withPrefix(partialPong), Role::phone,
         frameOf(WireFrame{WireFrame::Pong{}}, 4 + partialPong.size())},
        {"oversized receipt, before its members", framed, withPrefix(receipt1025), Role::phone,
         refused(WireError::FrameTooLarge{1025})},
        {"oversized receipt from the controller", framed, withPrefix(receipt1025), Role::controller,
         refused(WireError::WrongSender{WireFrameType::commandReceipt, Role::controller})},

        // Schema errors name the request when its id could be one.
        {"request with an undeclared member", framed, withPrefix(request), Role::controller,
         refused(schemaError("commandRequest.extra", "unknown key", "cmd-7"))},
        {"request with a 65-byte id", framed,
         withPrefix(R"({"command":{"kind":"resync"},"id":")" + longID + R"(","type":"commandRequest"})"),
         Role::controller, refused(schemaError("commandRequest.id", "length out of range"))},
        {"request with a space in its id", framed,
         withPrefix(R"({"command":{"kind":"resync"},"extra":1,"id":"cmd 7","type":"commandRequest"})"),
         Role::controller, refused(schemaError("commandRequest.extra", "unknown key"))},
        {"receipt never names one", framed,
         withPrefix(R"({"extra":1,"id":"cmd-7","outcome":{"kind":"applied"},"type":"commandReceipt"})"), Role::phone,
         refused(schemaError("commandReceipt.extra", "unknown key"))},
        {"extension request", Input::framedWithTables,
         withPrefix(R"({"command":{"angle":1,"kind":"rigPan","zoom":2},"id":"cmd-8","table":"camera-rig",)"
                    R"("type":"extCommandRequest"})"),
         Role::controller, refused(schemaError("extCommandRequest.payload.zoom", "unknown key", "cmd-8"))},

        // Extension frames need the tables.
        {"extension state without tables", framed, withPrefix(statusBody), Role::phone,
         refused(schemaError("frame", "unknown type"))},
        {"extension state with tables", Input::framedWithTables, withPrefix(statusBody), Role::phone,
         frameOf(statusFrame(), 4 + statusBody.size())},
        {"extension state from the controller", Input::framedWithTables, withPrefix(statusBody), Role::controller,
         refused(WireError::WrongSender{WireFrameType::extState, Role::controller})},

        // A bare body meets the same caps without a prefix.
        {"empty body", Input::body, Bytes{}, Role::phone, refused(WireError::EmptyFrame{})},
        {"body past the cap, even if not JSON", Input::body, Bytes(32769, ' '), Role::phone,
         refused(WireError::FrameTooLarge{32769})},
        {"bare body", Input::body, bytesOf(probe), Role::controller, frameOf(ping(12.5), probe.size())},
    };

    for (const Case& c : cases) {
        // Starting from NeedMore covers the one result no branch below assigns: a framed decode
        // that succeeds with an empty optional.
        Outcome actual = NeedMore{};
        if (c.input == Input::body) {
            auto frame = WireCodec::decode(c.bytes, c.sender);
            if (frame) {
                // The bare decode returns a frame without a count, so the input size is filled in
                // to fit the shared Outcome.
                actual = WireCodec::DecodedFrame{std::move(*frame), c.bytes.size()};
            } else {
                actual = std::move(frame).error();
            }
        } else {
            // Both framed calls return an optional inside an expected: the outer layer tells
            // refusal from success, the inner one tells a whole frame from one still arriving.
            auto decoded = c.input == Input::framed
                               ? WireCodec::decodeFramed(c.bytes, c.sender)
                               : WireCodec::decodeFramedWithTables(c.bytes, c.sender, testing::rigTableSet());
            if (!decoded) {
                actual = std::move(decoded).error();
            } else if (*decoded) {
                actual = std::move(**decoded);
            }
        }
        // Compares the complete outcomes, including error details and frame members; describe()
        // only supplies the message.
        EXPECT_TRUE(actual == c.expected)
            << c.what << ": got " << describe(actual) << ", expected " << describe(c.expected);
    }
}

// Fewer than four bytes give an empty optional, and bytes past the fourth are ignored: 0, 0, 1, 2,
// 0xFF reads as 1 * 256 + 2 = 258. The size cap applies here too, so 1 << 24 is an error and not a
// length.
TEST(WireCodec, ReadsTheLengthPrefixAloneBigEndian) {
    EXPECT_EQ(*WireCodec::readLengthPrefix(Bytes{0, 0, 0x80}), std::nullopt);
    EXPECT_EQ(*WireCodec::readLengthPrefix(Bytes{0, 0, 0x80, 0x00}), 32768);
    EXPECT_EQ(*WireCodec::readLengthPrefix(Bytes{0, 0, 0x01, 0x02, 0xFF}), 258);
    EXPECT_EQ(WireCodec::readLengthPrefix(Bytes{0x01, 0, 0, 0}).error(), WireError(WireError::FrameTooLarge{1 << 24}));
}

// Every frame written by one side reads back equal on the other, and a reader
// walking one buffer by offset finds each frame where the last one ended.
TEST(WireCodec, FramesRoundTripThroughOneBufferReadByOffset) {
    struct Sent {
        WireFrame frame;
        WireRole sender;
    };
    // The sender is stored beside the frame because decoding needs it: reading a frame back under
    // a role that may not send it would give WrongSender.
    std::vector<Sent> sent = {
        {testing::sampleCommandRequestFrame(), WireRole::controller},
        {testing::sampleReceiptFrame(), WireRole::phone},
        {testing::sampleStateFrame(), WireRole::phone},
        {testing::sampleRundownFrame(), WireRole::phone},
        {helloFrame(), WireRole::phone},
        {WireFrame{WireFrame::Ping{}}, WireRole::controller},
        {WireFrame{WireFrame::Ping{WireClockPing{0.25}}}, WireRole::controller},
        {WireFrame{WireFrame::Pong{WireClockPong{0.25, 100.5, 100.75}}}, WireRole::phone},
        {WireFrame{WireFrame::Pong{}}, WireRole::phone},
        {WireFrame{WireFrame::CommandReceipt{WireReceipt{
             "cmd-2", WireOutcome{WireOutcome::Declined{
                          "beat-4", WireDecline::make(WireDecline::Code::unreachable, "No signal \"here\"")}}}}},
         WireRole::phone},
        {WireFrame{WireFrame::CommandReceipt{
             WireReceipt{"cmd-3", WireOutcome{WireOutcome::Rejected{WireRejection::busy()}}}}},
         WireRole::phone},
        {statusFrame(), WireRole::phone},
        {WireFrame{WireFrame::ExtCommandRequest{WireExtensionCommandRequest{
             .table = "camera-rig",
             .id = "cmd-9",
             .command = WireExtensionCommand{"rigPan", bytesOf(R"({"angle":12.5,"kind":"rigPan"})")},
             .cueTiming = WireCueTiming{3.25, -12.5, 0.01}}}},
         WireRole::controller},
    };
    // Walking the enumeration brings a newly added command kind into the round trip without
    // editing the list above, provided sampleCommand() can build it.
    for (WireCommandKind kind : allCases<WireCommandKind>()) {
        WireCommandRequest request{.id = "cmd-" + std::string(rawValue(kind)), .command = testing::sampleCommand(kind)};
        // mapsSeek is the one kind sent with a target here, which also carries that optional
        // member through encoding and back.
        if (kind == WireCommandKind::mapsSeek) request.mapsTarget = WireMapsTarget{"rev:1", 7};
        sent.push_back({WireFrame{WireFrame::CommandRequest{std::move(request)}}, WireRole::controller});
    }

    // One stream per direction, as each end receives it.
    for (WireRole sender : allCases<WireRole>()) {
        Bytes stream;
        std::vector<WireFrame> expected;
        for (const Sent& s : sent) {
            if (s.sender != sender) continue;
            // The variant with tables is used throughout because the list mixes in extension
            // frames, which the plain encoder refuses as an unknown type.
            auto bytes = WireCodec::encodeFramedWithTables(s.frame, testing::rigTableSet());
            ASSERT_TRUE(bytes.has_value()) << rawValue(s.frame.type());
            // The framed bytes are the body behind its big-endian length.
            const auto body = WireCodec::encodeWithTables(s.frame, testing::rigTableSet());
            ASSERT_TRUE(body.has_value());
            // Ties the two encoders together: the framed output must equal the bare output behind
            // a prefix that this test computes itself.
            EXPECT_EQ(*bytes, withPrefix(text(*body))) << rawValue(s.frame.type());
            stream = std::move(stream) + *bytes;
            expected.push_back(s.frame);
        }
        // A frame cut short at the end waits for the rest.
        stream.push_back(0);

        // Position of the next unread prefix. It moves by reported byte counts alone, so a wrong
        // count makes the next decode start in the middle of a frame.
        std::size_t offset = 0;
        for (const WireFrame& frame : expected) {
            auto decoded =
                WireCodec::decodeFramedWithTables(ByteView(stream).subspan(offset), sender, testing::rigTableSet());
            // Must stop the test on failure, since the lines below dereference both layers and use
            // the count to find the next frame.
            ASSERT_TRUE(decoded.has_value() && decoded->has_value()) << "at offset " << offset;
            EXPECT_EQ((*decoded)->frame, frame) << rawValue(frame.type()) << " at offset " << offset;
            // byteCount includes the four prefix bytes, so adding it lands exactly on the
            // following prefix.
            offset += (*decoded)->byteCount;
        }
        // The difference of one is the lone zero byte appended above.
        EXPECT_EQ(offset, stream.size() - 1);
        const auto rest =
            WireCodec::decodeFramedWithTables(ByteView(stream).subspan(offset), sender, testing::rigTableSet());
        // Success with an empty optional is the required answer for the single byte left; an error
        // here would make a reader drop a stream that is merely incomplete.
        ASSERT_TRUE(rest.has_value());
        EXPECT_EQ(*rest, std::nullopt);
    }
}

// Compares literal text, which the round trip cannot replace: a writer and reader sharing the same
// mistake would still agree with each other.
TEST(WireCodec, WritesExactlyTheCanonicalBytes) {
    EXPECT_EQ(codecText(*WireCodec::encode(WireFrame{WireFrame::Ping{}})), R"({"type":"ping"})");
    EXPECT_EQ(codecText(*WireCodec::encode(WireFrame{WireFrame::Ping{WireClockPing{12.5}}})),
              R"({"sentAt":12.5,"type":"ping"})");
    EXPECT_EQ(codecText(*WireCodec::encode(WireFrame{WireFrame::Pong{}})), R"({"type":"pong"})");
    EXPECT_EQ(*WireCodec::encodeFramed(WireFrame{WireFrame::Ping{}}), withPrefix(R"({"type":"ping"})"));
    // Shows sorted keys at both levels, a slash left unescaped and a two-byte UTF-8 character
    // written as is. The expected text is an ordinary literal because a raw one would not turn
    // \xC3\xA9 into bytes.
    EXPECT_EQ(codecText(*WireCodec::encode(WireFrame{WireFrame::CommandRequest{
                  WireCommandRequest{.id = "c:1", .command = {WireCommand::SetDisplayName{"A/B \xC3\xA9"}}}}})),
              "{\"command\":{\"kind\":\"setDisplayName\",\"name\":\"A/B \xC3\xA9\"},\"id\":\"c:1\","
              "\"type\":\"commandRequest\"}");
}

TEST(WireCodec, RefusesFramesItMustNotSend) {
    using Error = WireFrameEncodingError;
    // The id has a default so that cases about the command stay short; the UTF-8 case replaces it
    // with an invalid byte.
    const auto request = [](WireCommand command, std::string id = "cmd-1") {
        return WireFrame{WireFrame::CommandRequest{WireCommandRequest{.id = std::move(id), .command = command}}};
    };
    // The payload is passed through as raw bytes without checks, which lets the cases below hold
    // an unknown table, broken JSON or excessive nesting.
    const auto pan = [](std::string payload, std::string table = "camera-rig") {
        return WireFrame{WireFrame::ExtCommandRequest{WireExtensionCommandRequest{
            .table = std::move(table), .id = "cmd-1", .command = WireExtensionCommand{"rigPan", bytesOf(payload)}}}};
    };
    WireState unclamped = WireState{.stateSeq = 1, .deviceName = "Hero", .surface = "home"};
    unclamped.brightness = std::numeric_limits<double>::quiet_NaN();
    // Seven levels inside the payload, which sits two levels into the frame.
    const std::string deep = R"({"angle":1,"kind":"rigPan","lens":[[[[[[[1]]]]]]]})";
    // Its members are wrong too, but the cap is judged first.
    const WireFrame overCap = pan(R"({"angle":1,"kind":"rigPan","note":")" + std::string(600, 'n') + R"("})");
    // The expected size is measured from the canonical form of the whole frame, not of the payload
    // alone, so the case needs no hand-counted number.
    const auto overCapLength =
        static_cast<std::int64_t>(WireCanonicalJSON::canonicalData(WireJSONValue(*overCap.toJSON()), 8)->size());

    // The expected error can be a wire error, a writer error or a decoding error, so a case fixes
    // the kind of failure as well as its details.
    struct Case {
        const char* what;
        WireFrame frame;
        bool withTables;
        Error expected;
    };
    // Writer errors name a bare member such as "brightness" or "id", for values that cannot be
    // written as JSON at all. Schema errors carry the full path from the frame type, as in
    // commandRequest.command.level, for values that can be written but that a receiver would
    // refuse.
    const Case cases[] = {
        {"a cancelled touch", request(WireCommand{WireCommand::Touch{WireGesture{WireGesture::Cancelled{}}}}), false,
         WireError(WireError::UnsentGesture{})},
        {"a number JSON cannot hold", WireFrame{WireFrame::State{unclamped}}, false,
         WireWriterError{"brightness", "not a finite number"}},
        {"text that is not UTF-8", request(WireCommand{WireCommand::Resync{}}, "cmd-\xFF"), false,
         WireWriterError{"id", "not UTF-8 text"}},
        {"a level the schema refuses, the request not named", request(WireCommand{WireCommand::SetBrightness{5}}),
         false, WireError(schemaError("commandRequest.command.level", "out of range"))},
        {"an extension frame without tables", statusFrame(), false, WireError(schemaError("frame", "unknown type"))},
        // Checked as its receiver checks it, so named as the receiver names it.
        {"an extension table not registered", pan(R"({"angle":1,"kind":"rigPan"})", "fog"), true,
         WireError(schemaError("extCommandRequest", "unknown variant", "cmd-1"))},
        {"an extension payload over its cap", overCap, true, WireError(WireError::FrameTooLarge{overCapLength})},
        {"an extension payload that is not JSON", pan("{"), true, WireDecodingError{"command", "expected JSON"}},
        {"nesting past the wire's bound", pan(deep), true, WireError(WireError::NonCanonical{})},
    };
    for (const Case& c : cases) {
        const auto bytes =
            c.withTables ? WireCodec::encodeWithTables(c.frame, testing::rigTableSet()) : WireCodec::encode(c.frame);
        // The error may be read only when encoding failed, so a frame that is wrongly accepted
        // ends the test here and the cases after it do not run.
        ASSERT_FALSE(bytes.has_value()) << c.what;
        EXPECT_TRUE(bytes.error() == c.expected) << c.what;
    }
}

}  // namespace
}  // namespace vesk
