/*
 * Checks extension frames against a table set holding a sample table, and the command type that
 * keeps a table's payload as canonical text. The frame tests start from a valid body, change it,
 * and pass it through check, which measures the canonical length and calls validateExtensionFrame.
 * The command tests go from JSON text to WireExtensionCommand and back, and cover the errors of
 * both directions. The round-trip helper joins the two halves: a record is written, made
 * canonical, validated as a frame, read back and compared.
 */
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"
#include "support/WireCanonicalRoundTrip.hpp"
#include "support/WireExtensionSamples.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Json = nlohmann::json;

// The valid command frame that the refusal cases break. It carries the optional cueTiming and lens
// so that a case can reach a member inside them, such as /cueTiming/uncertainty.
Json panBody() {
    return Json::parse(R"json({"type": "extCommandRequest", "table": "camera-rig", "id": "cmd-1",
        "command": {"kind": "rigPan", "angle": 12.5, "lens": {"focal": 35, "label": "35 mm"},
                    "move": {"style": "ease", "seconds": 1.5}},
        "cueTiming": {"pressedAt": 3.25, "phoneOffset": -12.5, "uncertainty": 0.01}})json");
}

// The valid state frame. Its presets stand in ascending order because the list must be sorted and
// distinct; the same two names swapped are one of the refusal cases.
Json extensionStatusBody() {
    return Json::parse(R"json({"type": "extState", "table": "camera-rig", "seq": 3,
        "body": {"kind": "rigStatus", "angle": -90, "presets": ["close", "wide"]}})json");
}

// The check as a receiver runs it: on the canonical body and its length.
Expected<void, WireError> check(const Json& body, WireRole sender, const WireTableSet& set = testing::rigTableSet()) {
    const WireJSONValue value = wireJSON(body);
    const std::optional<std::string> text = testing::canonicalText(value);
    // ADD_FAILURE records the failure without returning, so validation still runs, with a length
    // of 0, and the caller gets a result to look at.
    if (!text) ADD_FAILURE() << "no canonical form: " << body.dump();
    // The result of object() is dereferenced unchecked, so body has to be a JSON object at its top
    // level. Broken shapes belong further in, as with the command that is an array.
    return set.validateExtensionFrame(*value.object(), static_cast<std::int64_t>(text ? text->size() : 0), sender);
}

// The second member of Schema is nullopt here, so the comparisons also require that validation
// attaches no id, even where the body has a usable one such as cmd-1.
WireError extensionSchemaError(std::string path, std::string problem) {
    return WireError::Schema{WireSchemaViolation{std::move(path), std::move(problem)}, std::nullopt};
}

TEST(WireExtensionFrame, AcceptsRegisteredVariantsFromTheirSender) {
    const auto command = check(panBody(), WireRole::controller);
    EXPECT_TRUE(command.has_value());
    Json untimed = panBody();
    // cueTiming and lens may be absent, and a move of style cut stands without the seconds that
    // the ease move carries. The move is replaced whole so that no seconds stay behind.
    untimed.erase("cueTiming");
    untimed["command"].erase("lens");
    untimed["command"]["move"] = {{"style", "cut"}};
    EXPECT_TRUE(check(untimed, WireRole::controller).has_value());
    EXPECT_TRUE(check(extensionStatusBody(), WireRole::phone).has_value());
}

TEST(WireExtensionFrame, RefusesEachBrokenRule) {
    struct Case {
        const char* what;
        Json body;
        WireRole sender;
        WireError error;
    };
    // Sets one value by JSON pointer. The non-const operator[] creates a missing last key, so the
    // same helper replaces a member, as with /command/angle, and adds an undeclared one, as with
    // /command/zoom.
    const auto pan = [](const char* pointer, Json value) {
        Json body = panBody();
        body[Json::json_pointer(pointer)] = std::move(value);
        return body;
    };
    const auto status = [](const char* pointer, Json value) {
        Json body = extensionStatusBody();
        body[Json::json_pointer(pointer)] = std::move(value);
        return body;
    };
    // Erases a top-level key only. The body is taken by value, so the caller's object stays whole.
    const auto without = [](Json body, const char* key) {
        body.erase(key);
        return body;
    };
    // The expected path tells which stage refused. A bare frame type means that table and kind
    // matched no variant of that frame type; a member after the type means the envelope; a payload
    // segment, standing in for command or body, means the table's own rules. So
    // /command/lens/focal set to 5 is reported at extCommandRequest.payload.lens.focal. The sender
    // comes before all of these: an unknown table from the wrong sender is still WrongSender.
    const Case cases[] = {
        {"command from the phone", panBody(), WireRole::phone,
         WireError::WrongSender{WireFrameType::extCommandRequest, WireRole::phone}},
        {"state from the controller", extensionStatusBody(), WireRole::controller,
         WireError::WrongSender{WireFrameType::extState, WireRole::controller}},
        {"sender judged before the table", status("/table", "fog"), WireRole::controller,
         WireError::WrongSender{WireFrameType::extState, WireRole::controller}},
        {"unregistered table", pan("/table", "fog"), WireRole::controller,
         extensionSchemaError("extCommandRequest", "unknown variant")},
        {"no table", without(panBody(), "table"), WireRole::controller,
         extensionSchemaError("extCommandRequest", "unknown variant")},
        {"a state kind as command", pan("/command/kind", "rigStatus"), WireRole::controller,
         extensionSchemaError("extCommandRequest", "unknown variant")},
        {"a command kind as state", status("/body/kind", "rigPan"), WireRole::phone,
         extensionSchemaError("extState", "unknown variant")},
        {"command that is an array", pan("/command", Json::array({1})), WireRole::controller,
         extensionSchemaError("extCommandRequest", "unknown variant")},
        {"numeric kind", pan("/command/kind", 7), WireRole::controller,
         extensionSchemaError("extCommandRequest", "unknown variant")},
        {"no body", without(extensionStatusBody(), "body"), WireRole::phone,
         extensionSchemaError("extState", "unknown variant")},
        {"undeclared envelope member", pan("/mapsTarget", {{"step", 1}, {"timelineRevision", "r1"}}),
         WireRole::controller, extensionSchemaError("extCommandRequest.mapsTarget", "unknown key")},
        {"no id", without(panBody(), "id"), WireRole::controller,
         extensionSchemaError("extCommandRequest.id", "missing")},
        {"id with a space", pan("/id", "cmd 1"), WireRole::controller,
         extensionSchemaError("extCommandRequest.id", "bad characters")},
        {"bad cue timing", pan("/cueTiming/uncertainty", 61), WireRole::controller,
         extensionSchemaError("extCommandRequest.cueTiming.uncertainty", "out of range")},
        {"undeclared payload member", pan("/command/zoom", 2), WireRole::controller,
         extensionSchemaError("extCommandRequest.payload.zoom", "unknown key")},
        {"payload value out of range", pan("/command/angle", 181), WireRole::controller,
         extensionSchemaError("extCommandRequest.payload.angle", "out of range")},
        {"bad member of a table type", pan("/command/lens/focal", 5), WireRole::controller,
         extensionSchemaError("extCommandRequest.payload.lens.focal", "out of range")},
        {"unknown variant of a table union", pan("/command/move/style", "whip"), WireRole::controller,
         extensionSchemaError("extCommandRequest.payload.move.style", "unknown variant")},
        {"negative seq", status("/seq", -1), WireRole::phone, extensionSchemaError("extState.seq", "out of range")},
        {"seq past the exact integers", status("/seq", 9007199254740992.0), WireRole::phone,
         extensionSchemaError("extState.seq", "out of range")},
        {"no seq", without(extensionStatusBody(), "seq"), WireRole::phone,
         extensionSchemaError("extState.seq", "missing")},
        {"command member in a state", status("/command", {{"kind", "rigPan"}}), WireRole::phone,
         extensionSchemaError("extState.command", "unknown key")},
        {"unsorted list", status("/body/presets", {"wide", "close"}), WireRole::phone,
         extensionSchemaError("extState.payload.presets", "not sorted and distinct")},
    };
    for (const Case& c : cases) {
        const auto result = check(c.body, c.sender);
        // ASSERT ends the test when a broken body is accepted, since there is then no error to
        // read below. A wrong error is only recorded, and the remaining cases still run.
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
    }
}

TEST(WireExtensionFrame, HoldsEachVariantToItsOwnByteCap) {
    // The id is plain ASCII, so one more character makes the canonical text exactly one byte
    // longer.
    const auto withID = [](std::size_t length) {
        Json body = panBody();
        body["id"] = std::string(length, 'c');
        return body;
    };
    // A cap far under the shared frame cap, met exactly by a 10-byte id.
    WireExtensionTable table = testing::rigTable();
    // The cap is measured rather than written as a number, so it stays exact when panBody changes.
    // commands[0] has to be the variant that panBody uses, or the cap would not apply to these
    // frames.
    table.commands[0].maxBytes = static_cast<std::int64_t>(testing::canonicalText(wireJSON(withID(10)))->size());
    const WireTableSet set = *WireTableSet::make(WireSchema::shared(), {table});

    EXPECT_TRUE(check(withID(10), WireRole::controller, set).has_value());
    const auto over = check(withID(11), WireRole::controller, set);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), WireError(WireError::FrameTooLarge{table.commands[0].maxBytes + 1}));

    // The cap is judged before any member.
    Json overAndBroken = withID(11);
    // 1000 is out of range but has four characters, just like the 12.5 it replaces, so the length
    // stays one over the cap and the expected error is the same as above.
    overAndBroken["command"]["angle"] = 1000;
    EXPECT_EQ(check(overAndBroken, WireRole::controller, set).error(),
              WireError(WireError::FrameTooLarge{table.commands[0].maxBytes + 1}));
}

TEST(WireExtensionCommand, HoldsTheCanonicalTextOfTheWholeObject) {
    const WireJSONValue object =
        wireJSONFromText(R"json({ "lens" : {"focal": 35}, "kind": "rigPan", "angle": 12.50 })json");
    const auto command = WireExtensionCommand::fromJSON(object);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->kind, "rigPan");
    // The keys are sorted, the spaces are gone and 12.50 has become 12.5. The kind stays in the
    // payload although it is also held as a field, so the payload alone is the whole object.
    EXPECT_EQ(std::string(command->payload.begin(), command->payload.end()),
              R"({"angle":12.5,"kind":"rigPan","lens":{"focal":35}})");
    const auto written = command->toJSON();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, object);
}

TEST(WireExtensionCommand, RefusesObjectsWithoutAStringKindOrACanonicalForm) {
    const char* refused[] = {
        R"([{"kind": "rigPan"}])",
        R"({"angle": 1})",
        R"({"kind": 3})",
        R"("rigPan")",
        // Nine nested containers, one past the wire's bound.
        R"({"kind": "rigPan", "deep": [[[[[[[[1]]]]]]]]})",
    };
    // Wrong shape, missing or non-string kind and too deep nesting share the one error, so a
    // caller can't tell them apart by it.
    for (const char* text : refused) {
        const auto command = WireExtensionCommand::fromJSON(wireJSONFromText(text));
        ASSERT_FALSE(command.has_value()) << text;
        EXPECT_EQ(command.error(), WireError(WireError::NonCanonical{})) << text;
    }
    // One array fewer: the object and seven arrays make eight nested containers, which still pass.
    EXPECT_TRUE(
        WireExtensionCommand::fromJSON(wireJSONFromText(R"({"kind": "rigPan", "deep": [[[[[[[1]]]]]]]})")).has_value());
}

// Written as the codec writes it, received canonically, checked and read back.
template <typename Record>
void expectFrameRoundTrip(const Record& record, std::string_view type, WireRole sender) {
    auto members = record.toJSON();
    // In a helper, ASSERT returns from the helper alone, so the calling test goes on to its next
    // frame after a failure here.
    ASSERT_TRUE(members.has_value());
    // The type goes beside the record's own members, on the same level, before the text is made,
    // so it counts towards the length checked below.
    members->set("type", std::string(type));
    const std::optional<WireJSONValue> received = testing::canonicalRoundTrip(*members);
    ASSERT_TRUE(received.has_value());
    const auto length = static_cast<std::int64_t>(testing::canonicalText(*received)->size());
    const auto checked = testing::rigTableSet().validateExtensionFrame(*received->object(), length, sender);
    ASSERT_TRUE(checked.has_value());
    // Reads from the same object that was validated, with type still in it, so fromJSON has to
    // accept that extra member.
    const auto read = Record::fromJSON(*received);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, record);
}

TEST(WireExtensionCommand, RequestsAndStatesTravelAsFlatFrames) {
    const auto pan = *WireExtensionCommand::fromJSON(wireJSONFromText(R"({"kind": "rigPan", "angle": -45})"));
    const WireExtensionCommandRequest timed{testing::rigTableName, "cmd-7", pan, WireCueTiming{3.25, -12.5, 0.01}};
    expectFrameRoundTrip(timed, "extCommandRequest", WireRole::controller);

    const WireExtensionCommandRequest untimed{testing::rigTableName, "cmd-8", pan};
    expectFrameRoundTrip(untimed, "extCommandRequest", WireRole::controller);
    // Absent timing is left out of the object, not written as null.
    EXPECT_FALSE(untimed.toJSON()->contains("cueTiming"));

    const auto status =
        *WireExtensionCommand::fromJSON(wireJSONFromText(R"({"kind": "rigStatus", "angle": 0, "presets": []})"));
    // 9007199254740991 is 2^53 - 1, the highest seq that passes; the refusal cases show one more
    // being turned away.
    expectFrameRoundTrip(WireExtensionState{testing::rigTableName, 9007199254740991, status}, "extState",
                         WireRole::phone);
}

TEST(WireExtensionCommand, ReadingAndWritingFailures) {
    // Filling in the command by hand goes round fromJSON, so the payload can hold bytes that are
    // not JSON. toJSON must then fail and name the member, not pass the bytes on.
    const WireExtensionCommandRequest handMade{testing::rigTableName, "cmd-1", {"rigPan", {'{', 'o', 'o', 'p', 's'}}};
    const auto written = handMade.toJSON();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().path, "command");

    // The empty command has no kind either, but the missing table is what gets reported.
    const auto noTable = WireExtensionCommandRequest::fromJSON(wireJSONFromText(R"({"id": "c", "command": {}})"));
    ASSERT_FALSE(noTable.has_value());
    EXPECT_EQ(noTable.error(), WireExtensionDecodingError(WireDecodingError{"table", "missing"}));

    const auto arrayCommand =
        WireExtensionCommandRequest::fromJSON(wireJSONFromText(R"({"table": "t", "id": "c", "command": []})"));
    ASSERT_FALSE(arrayCommand.has_value());
    // WireExtensionDecodingError holds one of two errors: a WireDecodingError for a missing member
    // of the record, or the WireError from reading the command itself.
    EXPECT_EQ(arrayCommand.error(), WireExtensionDecodingError(WireError(WireError::NonCanonical{})));

    const auto noBody = WireExtensionState::fromJSON(wireJSONFromText(R"({"table": "t", "seq": 1})"));
    ASSERT_FALSE(noBody.has_value());
    EXPECT_EQ(noBody.error(), WireExtensionDecodingError(WireDecodingError{"body", "missing"}));
}

}  // namespace
}  // namespace vesk
