/*
 * Tests whether frame bodies are accepted or refused under a WireSchema, and with which path and
 * problem. Most cases take a valid body by name, apply JSON pointer edits and validate the result
 * against the shared schema; success gives the frame's type and failure a single violation. The
 * tables also fix which problem wins when a body has several. Cases that the shared schema cannot
 * produce go to lower levels: single values to validateValue, a hand-written schema with unknown
 * names, and member objects straight to runChecks. The last test covers the character rules by
 * themselves.
 */
#include "RemoteWireProtocol/WireSchema.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vesk {
namespace {

using Json = nlohmann::json;

// One valid body of each frame of the embedded schema.
Json validBody(std::string_view type) {
    // The raw string needs its json delimiter because the appVersion value contains a closing
    // parenthesis followed by a quote, which would end a plain one. Several values sit on a limit:
    // stateSeq on its highest, beatIndex and hueRotation on their lowest. The rundown is a second
    // page: 66 beats in total, less the 64 before its offset, leave the two rows shown. The entry
    // touch is no frame type but another commandRequest, kept for its nested gesture.
    const Json bodies = Json::parse(R"json({
        "hello": {"type": "hello", "appVersion": "1.0 (42)", "deviceId": "linux-3F2A", "deviceName": "Stage Left",
                  "features": ["clock-probe-v1", "text-size-readout-v1"], "minProtocolVersion": 1,
                  "platform": "linux", "protocolVersion": 1, "role": "controller"},
        "state": {"type": "state", "beatIndex": -1, "brightness": 0.5, "deviceName": "Prop phone",
                  "colorGrading": {"brightness": 0, "contrast": 0, "gamma": 1, "hueRotation": -180, "saturation": 0,
                                   "temperature": 0, "whitePoint": 1},
                  "isBlackOverlay": false, "isBlackScreen": false, "isMuted": true, "isVFXMode": false,
                  "stateSeq": 9007199254740991, "surface": "scene",
                  "heldDecline": {"beatId": "b1", "beatIndex": 0,
                                  "reason": {"code": "unreachable", "detail": "No signal"}},
                  "vfxSettings": {"backgroundColor": {"a": 1, "b": 0, "g": 1, "r": 0}, "backgroundPreset": "green",
                                  "markerColor": {"a": 1, "b": 1, "g": 1, "r": 1}, "markerShape": "plus",
                                  "markerSize": 20, "markersEnabled": true, "proximityEnabled": false}},
        "commandRequest": {"type": "commandRequest", "id": "cmd-1",
                           "command": {"kind": "go", "expectedBeatId": "b1", "expectedStep": 0,
                                       "timelineRevision": "rev.7"},
                           "cueTiming": {"phoneOffset": -12.5, "pressedAt": 3.25, "uncertainty": 0.01}},
        "touch": {"type": "commandRequest", "id": "cmd-2",
                  "command": {"kind": "touch", "gesture": {"phase": "ended", "start": {"x": 0, "y": 0.5},
                                                           "end": {"x": 1, "y": 0.5}}}},
        "commandReceipt": {"type": "commandReceipt", "id": "cmd-1",
                           "outcome": {"kind": "declined", "beatId": "b1",
                                       "reason": {"code": "requirementUnmet", "detail": "Needs Wi-Fi"}}},
        "rundown": {"type": "rundown", "offset": 64, "total": 66, "timelineRevision": "rev.7",
                    "beats": [{"id": "b65", "isDisabled": false, "type": "message", "title": "Hi \u00e9"},
                              {"id": "b66", "isDisabled": true, "type": "call"}]},
        "ping": {"type": "ping"},
        "pong": {"type": "pong", "receivedAt": 1, "repliedAt": 1.5, "sentAt": 0}
    })json");
    // Throws for a name that is not listed, so a misspelt body in a table stops the test instead
    // of passing as an empty one.
    return bodies.at(std::string(type));
}

// One change to a body. The pointer may lead through arrays by index, as in /beats/1/id.
struct ValidationEdit {
    const char* pointer;
    std::optional<Json> value;  // nothing removes the member
};

// Applies the edits in order to a new copy of the named body, so cases cannot affect each other.
Json edited(std::string_view type, const std::vector<ValidationEdit>& edits) {
    Json body = validBody(type);
    for (const ValidationEdit& edit : edits) {
        const Json::json_pointer pointer(edit.pointer);
        if (edit.value) {
            // Overwrites the member as a whole or creates it. Writing /command therefore drops the
            // former command with its fields, and writing /zeta adds an unknown key.
            body[pointer] = *edit.value;
        } else {
            // For a top-level member such as /type the parent is the empty pointer, which stands
            // for the body itself.
            body[pointer.parent_pointer()].erase(pointer.back());
        }
    }
    return body;
}

// Holds the frame type on success. There is no separate argument for the expected type, since the
// validator reads it from the body's own tag.
Expected<std::string, WireSchemaViolation> validate(const Json& body) {
    return WireSchema::shared().validateFrame(wireJSON(body));
}

// Makes rows with consecutive ids and just the required members: beats(6, 65) gives b65 to b70.
// The ids differ, so a case built from these rows can fail on their number but not on duplicates.
Json beats(int count, int firstNumber) {
    Json array = Json::array();
    for (int i = 0; i < count; ++i) {
        array.push_back({{"id", "b" + std::to_string(firstNumber + i)}, {"isDisabled", false}, {"type", "message"}});
    }
    return array;
}

TEST(WireSchemaValidation, ValidBodiesGiveTheirFrameType) {
    // Each é takes two bytes in UTF-8, so 32 of them fill the 64 bytes that deviceName allows. The
    // limit counts bytes, not characters.
    std::string sixtyFourBytes;
    for (int i = 0; i < 32; ++i) sixtyFourBytes += "\u00e9";
    // The body's name and the expected type are separate because touch has to come back as
    // commandRequest.
    struct Case {
        std::string_view body;
        std::vector<ValidationEdit> edits;
        const char* type;
    };
    // Covers the edges that must still pass. An array may be empty, and a union variant without
    // required fields needs only its tag. The direction marks and the byte order mark in a device
    // name are allowed, unlike the overriding controls refused further down. A rundown page must
    // hold the smaller of 64 and the rows left: a total of 70 at offset 64 needs 6, a total of 64
    // at offset 0 needs 64, and a total of 0 needs none.
    const Case cases[] = {
        {"hello", {}, "hello"},
        {"hello", {{"/features", Json::array()}, {"/role", "phone"}}, "hello"},
        {"state", {}, "state"},
        {"state", {{"/deviceName", "\u200Fname\u200E\uFEFF"}}, "state"},
        {"state", {{"/deviceName", sixtyFourBytes}}, "state"},
        {"commandRequest", {}, "commandRequest"},
        {"commandRequest", {{"/command", Json{{"kind", "mapsPause"}}}}, "commandRequest"},
        {"touch", {}, "commandRequest"},
        {"touch", {{"/command/gesture", Json{{"phase", "cancelled"}}}}, "commandRequest"},
        {"commandReceipt", {}, "commandReceipt"},
        {"commandReceipt", {{"/outcome", Json{{"kind", "applied"}}}}, "commandReceipt"},
        {"rundown", {}, "rundown"},
        {"rundown", {{"/total", 0}, {"/offset", 0}, {"/beats", Json::array()}}, "rundown"},
        {"rundown", {{"/total", 70}, {"/beats", beats(6, 65)}}, "rundown"},
        {"rundown", {{"/total", 64}, {"/offset", 0}, {"/beats", beats(64, 1)}}, "rundown"},
        {"ping", {}, "ping"},
        {"ping", {{"/sentAt", 1e9}}, "ping"},
        {"pong", {}, "pong"},
    };
    for (const Case& c : cases) {
        const Json body = edited(c.body, c.edits);
        SCOPED_TRACE(body.dump());
        const auto result = validate(body);
        // Ends the test on a failure, because the next line reads the value, and prints the
        // violation to show what was refused.
        ASSERT_TRUE(result.has_value()) << result.error().text();
        EXPECT_EQ(*result, c.type);
    }
}

TEST(WireSchemaValidation, ViolationsGiveThePathAndProblem) {
    // That is 63 + 2 = 65 bytes but only 64 characters, so it is refused only if the limit counts
    // bytes.
    const std::string sixtyFiveBytes = std::string(63, 'x') + "\xC3\xA9";
    struct Case {
        std::string_view body;
        std::vector<ValidationEdit> edits;
        const char* path;
        const char* problem;
    };
    // Within one object the order is unknown keys, then missing ones, then the values, and nested
    // objects are entered only as part of the values. The checks run last: offset 32 is no
    // multiple of 64, yet with a bad beat id the id is reported. In the page rows, a total of 70
    // at offset 64 calls for 6 beats and finds 2, a total of 65 at offset 0 calls for 64 and finds
    // 63, and a total of 64 leaves none for offset 64. Changing a declined outcome's kind to
    // applied turns its beatId into an unknown key.
    const Case cases[] = {
        // The frame itself.
        {"ping", {{"/type", std::nullopt}}, "frame", "unknown type"},
        {"ping", {{"/type", 1}}, "frame", "unknown type"},
        {"ping", {{"/type", "extState"}}, "frame", "unknown type"},
        {"ping", {{"/type", "Ping"}}, "frame", "unknown type"},
        // Unknown keys come before missing ones, the first in UTF-16 order first.
        {"hello", {{"/zeta", 1}, {"/deviceId", std::nullopt}}, "hello.zeta", "unknown key"},
        {"hello", {{"/zeta", 1}, {"/Zeta", 1}, {"/alpha", 1}}, "hello.Zeta", "unknown key"},
        {"hello", {{"/deviceId", std::nullopt}, {"/appVersion", std::nullopt}}, "hello.appVersion", "missing"},
        {"commandRequest", {{"/command/expectedStep", std::nullopt}}, "commandRequest.command.expectedStep", "missing"},
        {"commandRequest",
         {{"/command", Json{{"kind", "mapsPause"}, {"progress", 0.5}}}},
         "commandRequest.command.progress",
         "unknown key"},
        {"state", {{"/colorGrading/tint", 0}}, "state.colorGrading.tint", "unknown key"},
        {"commandReceipt", {{"/outcome/reason", std::nullopt}}, "commandReceipt.outcome.reason", "missing"},
        // An unknown key outranks any other problem of its own object, even one
        // met earlier in key order or deeper down, but not one of an outer object.
        {"state", {{"/brightness", true}, {"/zeta", 1}}, "state.zeta", "unknown key"},
        {"state", {{"/colorGrading/gamma", 0.49}, {"/zeta", 1}}, "state.zeta", "unknown key"},
        {"state", {{"/beatIndex", std::nullopt}, {"/zeta", 1}}, "state.zeta", "unknown key"},
        {"state", {{"/brightness", true}, {"/vfxSettings/zeta", 1}}, "state.brightness", "expected number"},
        {"rundown", {{"/beats/1/id", "b 66"}, {"/beats/1/zeta", 1}}, "rundown.beats[1].zeta", "unknown key"},
        // Kinds of value.
        {"state", {{"/brightness", true}}, "state.brightness", "expected number"},
        {"state", {{"/stateSeq", "1"}}, "state.stateSeq", "expected number"},
        {"state", {{"/stateSeq", 1.5}}, "state.stateSeq", "expected integer"},
        {"state", {{"/isMuted", 1}}, "state.isMuted", "expected bool"},
        {"state", {{"/deviceName", 5}}, "state.deviceName", "expected string"},
        {"state", {{"/colorGrading", "neutral"}}, "state.colorGrading", "expected object"},
        {"hello", {{"/features", "clock-probe-v1"}}, "hello.features", "expected array"},
        {"hello", {{"/role", "relay"}}, "hello.role", "not in enum"},
        {"hello", {{"/role", 0}}, "hello.role", "not in enum"},
        {"state", {{"/heldDecline/reason/code", "Unreachable"}}, "state.heldDecline.reason.code", "not in enum"},
        // Ranges.
        {"hello", {{"/protocolVersion", 0}}, "hello.protocolVersion", "out of range"},
        {"state", {{"/beatIndex", -2}}, "state.beatIndex", "out of range"},
        {"state", {{"/stateSeq", 9007199254740992.0}}, "state.stateSeq", "out of range"},
        {"state", {{"/colorGrading/gamma", 0.49}}, "state.colorGrading.gamma", "out of range"},
        {"state", {{"/vfxSettings/markerColor/r", 1.01}}, "state.vfxSettings.markerColor.r", "out of range"},
        {"touch", {{"/command/gesture/start/x", -0.1}}, "commandRequest.command.gesture.start.x", "out of range"},
        {"pong", {{"/sentAt", -1}}, "pong.sentAt", "out of range"},
        {"commandRequest",
         {{"/command", Json{{"kind", "adjustTextScale"}, {"delta", 1.5}}}},
         "commandRequest.command.delta",
         "expected integer"},
        // Byte lengths come before the charset.
        {"state", {{"/deviceName", ""}}, "state.deviceName", "length out of range"},
        {"state", {{"/surface", ""}}, "state.surface", "length out of range"},
        {"state", {{"/deviceName", sixtyFiveBytes}}, "state.deviceName", "length out of range"},
        {"hello", {{"/features", Json::array({std::string(33, 'f')})}}, "hello.features[0]", "length out of range"},
        // Charsets.
        {"state", {{"/deviceName", "Stage\u202ELeft"}}, "state.deviceName", "bad characters"},
        {"state", {{"/deviceName", "Stage\nLeft"}}, "state.deviceName", "bad characters"},
        {"state", {{"/deviceName", "Stage\u0085"}}, "state.deviceName", "bad characters"},
        {"state", {{"/deviceName", "\u2066Stage"}}, "state.deviceName", "bad characters"},
        {"state", {{"/deviceName", "Stage\x7F"}}, "state.deviceName", "bad characters"},
        {"state", {{"/surface", "sc\u00e9ne"}}, "state.surface", "bad characters"},
        {"state", {{"/surface", "scene 2"}}, "state.surface", "bad characters"},
        {"state", {{"/surface", "scene/2"}}, "state.surface", "bad characters"},
        {"rundown", {{"/beats/1/id", "b 66"}}, "rundown.beats[1].id", "bad characters"},
        // A beat's own "type" member is a field, not a frame tag.
        {"rundown", {{"/beats/0/type", "text message"}}, "rundown.beats[0].type", "bad characters"},
        {"rundown", {{"/beats/0/type", std::nullopt}}, "rundown.beats[0].type", "missing"},
        // Arrays.
        {"hello", {{"/features", Json::array({"a", "a"})}}, "hello.features", "not sorted and distinct"},
        {"hello", {{"/features", Json::array({"b", "a"})}}, "hello.features", "not sorted and distinct"},
        {"hello", {{"/features", Json::array({"a", "b c"})}}, "hello.features[1]", "bad characters"},
        {"hello", {{"/features", Json(std::vector<std::string>(33, "f"))}}, "hello.features", "too many items"},
        {"rundown", {{"/beats", beats(65, 1)}}, "rundown.beats", "too many items"},
        // Unions.
        {"commandRequest", {{"/command/kind", "fly"}}, "commandRequest.command.kind", "unknown variant"},
        {"commandRequest", {{"/command/kind", std::nullopt}}, "commandRequest.command.kind", "unknown variant"},
        {"commandRequest", {{"/command/kind", 3}}, "commandRequest.command.kind", "unknown variant"},
        {"commandRequest", {{"/command", "go"}}, "commandRequest.command", "expected object"},
        {"touch", {{"/command/gesture/phase", "swipe"}}, "commandRequest.command.gesture.phase", "unknown variant"},
        {"touch",
         {{"/command/gesture", Json{{"phase", "cancelled"}, {"start", Json{{"x", 0}, {"y", 0}}}}}},
         "commandRequest.command.gesture.start",
         "unknown key"},
        {"commandReceipt", {{"/outcome/kind", "applied"}}, "commandReceipt.outcome.beatId", "unknown key"},
        // Checks, after every field rule.
        {"hello",
         {{"/protocolVersion", 1}, {"/minProtocolVersion", 2}},
         "hello",
         "minProtocolVersion exceeds protocolVersion"},
        {"rundown", {{"/offset", 32}}, "rundown", "offset is not a page boundary"},
        {"rundown", {{"/total", 64}}, "rundown", "page does not hold exactly the rows at its offset"},
        {"rundown", {{"/total", 70}}, "rundown", "page does not hold exactly the rows at its offset"},
        {"rundown", {{"/total", 0}, {"/offset", 0}}, "rundown", "page does not hold exactly the rows at its offset"},
        {"rundown",
         {{"/total", 65}, {"/offset", 0}, {"/beats", beats(63, 1)}},
         "rundown",
         "page does not hold exactly the rows at its offset"},
        {"rundown", {{"/beats/1/id", "b65"}}, "rundown", "duplicate beat id"},
        {"rundown", {{"/offset", 32}, {"/beats/0/id", "x y"}}, "rundown.beats[0].id", "bad characters"},
    };
    for (const Case& c : cases) {
        const Json body = edited(c.body, c.edits);
        SCOPED_TRACE(body.dump());
        const auto result = validate(body);
        // The error is read next and exists only when there is no value.
        ASSERT_FALSE(result.has_value());
        // Compares path and problem together, so the right problem at the wrong place still fails.
        EXPECT_EQ(result.error(), (WireSchemaViolation{c.path, c.problem}));
    }
    // Without an object there is no tag to read, so the path is the general word frame and not a
    // type.
    EXPECT_EQ(validate(Json::array()).error(), (WireSchemaViolation{"frame", "expected object"}));
    // The text converts to a JSON string here. It is not the name of a body, as it would be in the
    // tables above.
    EXPECT_EQ(validate("hello").error(), (WireSchemaViolation{"frame", "expected object"}));
}

TEST(WireSchemaValidation, RefusesNonFiniteNumbersAndTextThatIsNotUTF8) {
    const WireSchema& schema = WireSchema::shared();
    // JSON text has no numeral for infinity or NaN, so these values are passed to validateValue
    // directly.
    const WireSchema::FieldType anyNumber{WireSchema::FieldType::Number{-1e300, 1e300}};
    // Infinity also lies above the bound of 1e300. Reporting "expected number" shows that
    // finiteness is tested before the range.
    for (double value : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(schema.validateValue(value, anyNumber, "x").error(), (WireSchemaViolation{"x", "expected number"}));
    }
    const WireSchema::FieldType text{WireSchema::FieldType::String{1, 64, WireSchema::Charset::text}};
    // In order: a two-byte sequence cut short, an overlong form of the slash, a surrogate, a code
    // point above U+10FFFF, and a byte that UTF-8 does not use. Each is between 1 and 64 bytes
    // long, so the length rule passes and the charset has to refuse it.
    for (const char* bytes : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xFF"}) {
        EXPECT_EQ(schema.validateValue(std::string(bytes), text, "x").error(),
                  (WireSchemaViolation{"x", "bad characters"}))
            << bytes;
    }
}

TEST(WireSchemaValidation, ChecksAndReferencesTheSchemaDoesNotKnowAreViolations) {
    // A schema of its own, because the references here lead nowhere: types and unions are empty.
    // The fields of dangling are optional, so each body below can carry just the one it is about.
    const std::string_view document = R"({
        "protocolVersion": 1, "minProtocolVersion": 1, "maxFrameBytes": 100, "lengthPrefixBytes": 4,
        "maxNestingDepth": 8, "rundownPageSize": 64, "frameTag": "type",
        "discovery": {"txtProtocolVersionKey": "v", "txtAuthProtocolKey": "a", "authProtocols": []},
        "types": {}, "unions": {},
        "frames": {
            "checked": {"from": ["phone"], "maxBytes": 10, "fields": {}, "checks": ["mystery", "helloVersions"]},
            "dangling": {"from": ["phone"], "maxBytes": 10,
                         "fields": {"o": {"type": "object", "ref": "Nowhere", "optional": true},
                                    "u": {"type": "union", "ref": "Nowhere", "optional": true},
                                    "ids": {"type": "array", "items": {"type": "string", "charset": "id",
                                            "minBytes": 0, "maxBytes": 8}, "maxItems": 4, "optional": true}}}
        }
    })";
    // The unknown check name and the dangling references do not stop the parser, so the schema is
    // usable and the problems show only during validation.
    const auto schema =
        WireSchema::parse(ByteView(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
    ASSERT_TRUE(schema.has_value()) << schema.error().description;

    // The frame has no fields, yet type is not reported as an unknown key, since it is the tag. A
    // check that the validator does not know refuses the frame instead of being skipped.
    EXPECT_EQ(schema->validateFrame(wireJSONFromText(R"({"type": "checked"})")).error(),
              (WireSchemaViolation{"checked", "unknown check mystery"}));
    // The value is an object, but with no definition to hold it against it is refused all the
    // same.
    EXPECT_EQ(schema->validateFrame(wireJSONFromText(R"({"type": "dangling", "o": {}})")).error(),
              (WireSchemaViolation{"dangling.o", "expected object"}));
    // The path ends at the union itself and not at its kind, because without a definition there is
    // no tag to look up.
    EXPECT_EQ(schema->validateFrame(wireJSONFromText(R"({"type": "dangling", "u": {"kind": "x"}})")).error(),
              (WireSchemaViolation{"dangling.u", "expected object"}));
    // An id string that its length rule lets be empty is still refused by the charset.
    EXPECT_EQ(schema->validateFrame(wireJSONFromText(R"({"type": "dangling", "ids": ["a", ""]})")).error(),
              (WireSchemaViolation{"dangling.ids[1]", "bad characters"}));
}

TEST(WireSchemaValidation, ChecksReadMembersAsIntegers) {
    // Calls one check without the field rules that come before it in validateFrame, so members may
    // be missing or of the wrong kind. The name f only serves as the path of a violation. A body
    // has to be a JSON object, because the result of object() is dereferenced at once.
    const auto run = [](std::string_view check, std::string_view body) {
        const WireJSONValue value = wireJSONFromText(body);
        return WireSchema::runChecks("f", *value.object(), {std::string(check)});
    };
    EXPECT_EQ(run("helloVersions", R"({"protocolVersion": 2.9, "minProtocolVersion": 2.1})"), std::nullopt);
    // A missing member counts as 0, and 0 exceeds -1.
    EXPECT_EQ(run("helloVersions", R"({"protocolVersion": -1})"),
              (WireSchemaViolation{"f", "minProtocolVersion exceeds protocolVersion"}));
    // Text is not converted: "9" counts as 0 and not as 9, and 0 does not exceed 0.
    EXPECT_EQ(run("helloVersions", R"({"protocolVersion": 0, "minProtocolVersion": "9"})"), std::nullopt);
    // With nothing given, total and offset are 0 and there are no rows, which is the valid page of
    // an empty rundown.
    EXPECT_EQ(run("rundownPage", R"({})"), std::nullopt);
    // Neither number fits a 64-bit integer, and the check must still give a definite answer. The
    // offset gets past the page boundary rule, and the number of rows is what fails.
    EXPECT_EQ(run("rundownPage", R"({"total": 1e300, "offset": -1e300, "beats": "none"})"),
              (WireSchemaViolation{"f", "page does not hold exactly the rows at its offset"}));
    // Two rows match the total of 2 at offset 0, so the page rule holds. The row without an id is
    // then reported under the same problem as a repeated id.
    EXPECT_EQ(run("rundownPage", R"({"total": 2, "beats": [{"id": "a"}, {"title": "no id"}]})"),
              (WireSchemaViolation{"f", "duplicate beat id"}));
}

TEST(WireSchemaCharset, AcceptsOnlyItsScalars) {
    // The charsets are tested apart from any length rule, so one text can be given to both.
    struct Case {
        const char* text;
        bool idAccepts;
        bool textAccepts;
    };
    // The id charset takes ASCII letters, digits and the four signs . _ : - and refuses the empty
    // text, which the text charset accepts. The later rows stand at the edges of what text
    // refuses: U+009F is out and U+00A0 in, U+2028 to U+202E are out between U+2027 and U+202F,
    // and U+2069 is out between U+2065 and U+206A.
    const Case cases[] = {
        {"", false, true},          {"ABCXYZabcxyz0189._:-", true, true},
        {"a b", false, true},       {"a/b", false, true},
        {"caf\u00e9", false, true}, {"\u200E\u200F\uFEFF\U0001F600", false, true},
        {"\t", false, false},       {"\x1F", false, false},
        {"\x7F", false, false},     {"\u009F", false, false},
        {"\u00A0", false, true},    {"\u2027", false, true},
        {"\u2028", false, false},   {"\u202E", false, false},
        {"\u202F", false, true},    {"\u2065", false, true},
        {"\u2069", false, false},   {"\u206A", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireSchema::charsetAccepts(WireSchema::Charset::id, c.text), c.idAccepts) << c.text;
        EXPECT_EQ(WireSchema::charsetAccepts(WireSchema::Charset::text, c.text), c.textAccepts) << c.text;
    }
    // Zero is asked for as a scalar because the table holds C strings, which would end at it.
    EXPECT_TRUE(WireSchema::isDisallowedTextScalar(0));
    EXPECT_FALSE(WireSchema::isDisallowedTextScalar(U' '));

    // Text is checked several bytes at a time: what it refuses is refused at
    // every place in a run of printable ASCII, the run's edges included.
    const std::string refused[] = {"\x1F", "\x7F", "\xC3", "\xFF", "\u009F", "\u202E"};
    // Lengths from 0 to 20 give runs shorter and longer than eight and sixteen bytes, so both
    // whole blocks and leftover bytes at the end are reached.
    for (std::size_t length = 0; length <= 20; ++length) {
        // Space and tilde are the first and last printable ASCII characters, next to the refused
        // 0x1F and 0x7F. A block test that is off by one at either end would show here. Length 5
        // gives two spaces and three tildes.
        const std::string plain = std::string(length / 2, ' ') + std::string(length - length / 2, '~');
        // The plain run has to pass first, so that a refusal below is due to the inserted piece.
        EXPECT_TRUE(WireSchema::charsetAccepts(WireSchema::Charset::text, plain)) << length;
        for (const std::string& bad : refused) {
            // Runs up to and including the length, so the piece also lands after the last
            // character. At length 0 it stands alone.
            for (std::size_t at = 0; at <= length; ++at) {
                // Inserts the piece and replaces nothing, so the characters behind it shift and a
                // multi-byte piece can fall across the border of two blocks. The lone lead byte
                // 0xC3 is then followed by plain ASCII or by the end, and both leave it
                // incomplete.
                const std::string text = plain.substr(0, at) + bad + plain.substr(at);
                EXPECT_FALSE(WireSchema::charsetAccepts(WireSchema::Charset::text, text)) << length << " " << at;
            }
        }
    }
}

}  // namespace
}  // namespace vesk
