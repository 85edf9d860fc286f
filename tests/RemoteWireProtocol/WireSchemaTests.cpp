/*
 * Tests how a JSON schema document becomes a WireSchema and what its tables then hold. One group
 * reads the single shared schema and compares its constants, frames, types and unions with values
 * written out here. Another takes a small valid document, changes it through JSON pointer edits,
 * dumps it to text and parses that, so a failure can be traced to the edits alone. The rest cover
 * what those tables rest on: the nesting limit, equality of field types, the ordered name map, and
 * the conversion of text to roles and charsets. The tests change nothing they share, so they can
 * run in any order.
 */
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace vesk {
namespace {

using Json = nlohmann::json;
using FieldType = WireSchema::FieldType;

// Views the bytes of the text without copying them, so the text has to live until the call
// returns. The result is handed back unopened, because some tests want the value and others the
// error.
Expected<WireSchema, WireSchemaParseError> parseText(std::string_view text) {
    return WireSchema::parse(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Goes through text instead of handing over the Json, so the parser's own reading of the document
// is tested as well: 1e30 arrives as a numeral and an empty array as two brackets.
Expected<WireSchema, WireSchemaParseError> parseJson(const Json& document) {
    return parseText(document.dump());
}

// Collects the keys in iteration order and does not sort them. That lets a test check the order a
// NameMap keeps along with its contents.
template <typename Map>
std::vector<std::string> namesOf(const Map& map) {
    std::vector<std::string> names;
    for (const auto& entry : map) names.push_back(entry.first);
    return names;
}

std::vector<std::string> optionalFieldsOf(const WireSchema::Fields& fields) {
    std::vector<std::string> names;
    for (const auto& [name, field] : fields) {
        if (field.optional) names.push_back(name);
    }
    return names;
}

// The minimum is fixed at 1, so idString(40) equals only a field of 1 to 40 bytes in the id
// charset; one that allowed an empty string would differ.
FieldType idString(std::int64_t maxBytes) {
    return FieldType{FieldType::String{1, maxBytes, WireSchema::Charset::id}};
}

// The expected values are literals, so a change to the shared schema fails here until the literal
// is changed with it.
TEST(WireSchemaDocument, HoldsTheProtocolConstants) {
    const WireSchema& schema = WireSchema::shared();
    // Two calls have to give the same object. Tests below keep references into the schema while
    // they go on reading it.
    EXPECT_EQ(&schema, &WireSchema::shared());
    EXPECT_EQ(schema.protocolVersion, 1);
    EXPECT_EQ(schema.minProtocolVersion, 1);
    EXPECT_EQ(schema.frameTag, "type");
    EXPECT_EQ(schema.maxFrameBytes, 32768);
    EXPECT_EQ(schema.lengthPrefixBytes, 4);
    EXPECT_EQ(schema.maxNestingDepth, 8);
    EXPECT_EQ(schema.rundownPageSize, 64);
    EXPECT_EQ(schema.txtProtocolVersionKey, "protocolVersion");
    EXPECT_EQ(schema.txtAuthProtocolKey, "authProtocol");
    EXPECT_EQ(schema.authProtocols, std::vector<std::string>{"authorizedNearbyV1"});
}

TEST(WireCanonicalJSON, IsCanonicalAtTheSharedNestingDepth) {
    const auto canonical = [](const std::string& text) {
        return WireCanonicalJSON::isCanonical(
            ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // Eight brackets open at once match the schema's maxNestingDepth of 8 and pass. A ninth is
    // refused although the text is otherwise well formed.
    EXPECT_TRUE(canonical(std::string(8, '[') + std::string(8, ']')));
    EXPECT_FALSE(canonical(std::string(9, '[') + std::string(9, ']')));
    EXPECT_TRUE(canonical(R"({"a":[1,{"b":null}],"type":"ping"})"));
    // The same kind of object with its keys out of order is still JSON but not canonical, since a
    // has to come before type. A space after a colon breaks the form too, and empty text holds no
    // value at all.
    EXPECT_FALSE(canonical(R"({"type":"ping","a":1})"));
    EXPECT_FALSE(canonical(R"({"a": 1})"));
    EXPECT_FALSE(canonical(""));
}

TEST(WireSchemaDocument, HoldsSevenFramesWithTheirSendersCapsAndChecks) {
    using Roles = std::set<WireRole>;
    // The field count takes in the optional fields but not the frame's tag: ping counts 1, for
    // sentAt, though a ping body also carries type. The optional names are listed in the map's
    // order.
    struct Case {
        const char* name;
        Roles from;
        std::int64_t maxBytes;
        std::size_t fieldCount;
        std::vector<std::string> optional;
        std::vector<std::string> checks;
    };
    // For state, 22 of the 32 fields are optional, which leaves 10 that a body must carry. The
    // size cap of rundown equals the overall maxFrameBytes of 32768, while the other frames stay
    // below it. Only hello may come from both roles.
    const Case cases[] = {
        {"commandReceipt", {WireRole::phone}, 1024, 2, {}, {}},
        {"commandRequest", {WireRole::controller}, 4096, 4, {"cueTiming", "mapsTarget"}, {}},
        {"hello", {WireRole::controller, WireRole::phone}, 2048, 9, {"heldTimelineRevision"}, {"helloVersions"}},
        {"ping", {WireRole::controller}, 128, 1, {"sentAt"}, {}},
        {"pong", {WireRole::phone}, 192, 3, {"receivedAt", "repliedAt", "sentAt"}, {}},
        {"rundown", {WireRole::phone}, 32768, 5, {"sceneName"}, {"rundownPage"}},
        {"state",
         {WireRole::phone},
         8192,
         32,
         {"actorTapRefusal",
          "batteryLevel",
          "beatCount",
          "currentBeatId",
          "hasAdvancedFromSceneStart",
          "heldDecline",
          "inRemoteMode",
          "interruptedRingNotice",
          "isCharging",
          "keyboardClicks",
          "maps",
          "nextBeatId",
          "recordFrameRate",
          "sceneName",
          "step",
          "streamSettings",
          "takeID",
          "takeState",
          "textSizePercent",
          "timelineRevision",
          "vfxMarks",
          "vfxSettings"},
         {}},
    };
    const WireSchema& schema = WireSchema::shared();
    // An equal size, together with the presence of each listed name, proves that the schema has no
    // other frame. Both checks are assertions that end the test, because at() throws for a name
    // that is not there.
    ASSERT_EQ(schema.frames.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(schema.frames.contains(c.name));
        const WireSchema::Frame& frame = schema.frames.at(c.name);
        EXPECT_EQ(frame.from, c.from);
        EXPECT_EQ(frame.maxBytes, c.maxBytes);
        EXPECT_EQ(frame.fields.size(), c.fieldCount);
        EXPECT_EQ(optionalFieldsOf(frame.fields), c.optional);
        EXPECT_EQ(frame.checks, c.checks);
    }

    // Counts and optional names would not notice a field whose type had changed, so some fields
    // are also compared in full.
    const WireSchema::Fields& hello = schema.frames.at("hello").fields;
    // An array type reaches its item type through a shared pointer, and the one built here is new.
    // The comparison can succeed only because arrays compare the item types and not the pointers.
    // After the item type come the largest number of items and whether they must be sorted and
    // distinct.
    EXPECT_EQ(hello.at("features").type,
              (FieldType{FieldType::Array{std::make_shared<FieldType>(idString(32)), 32, true}}));
    EXPECT_EQ(hello.at("role").type, (FieldType{FieldType::Enumeration{{"controller", "phone"}}}));
    EXPECT_EQ(hello.at("protocolVersion").type, (FieldType{FieldType::Int{1, 2147483647}}));
    const WireSchema::Fields& rundown = schema.frames.at("rundown").fields;
    // The items refer to BeatSummary by name, and the name is looked up when a body is validated.
    // The limit of 64 equals rundownPageSize, so a full page just fits; false leaves the order of
    // the beats free.
    EXPECT_EQ(rundown.at("beats").type,
              (FieldType{FieldType::Array{std::make_shared<FieldType>(FieldType{FieldType::Object{"BeatSummary"}}), 64,
                                          false}}));
    const WireSchema::Fields& state = schema.frames.at("state").fields;
    // The upper bound is 2^53 - 1. Up to there a double tells each integer from its neighbours,
    // whereas 2^53 + 1 would already round to 2^53.
    EXPECT_EQ(state.at("stateSeq").type, (FieldType{FieldType::Int{0, 9007199254740991.0}}));
    EXPECT_EQ(state.at("recordFrameRate").type, (FieldType{FieldType::Number{23.976, 30}}));
    EXPECT_EQ(state.at("surface").type, idString(40));
    EXPECT_EQ(state.at("deviceName").type, (FieldType{FieldType::String{1, 64, WireSchema::Charset::text}}));
    EXPECT_EQ(schema.frames.at("commandReceipt").fields.at("outcome").type, (FieldType{FieldType::Union{"Outcome"}}));
}

TEST(WireSchemaDocument, HoldsFifteenTypesWithOnlyTheirListedOptionalFields) {
    struct Case {
        const char* name;
        std::size_t fieldCount;
        std::vector<std::string> optional;
    };
    // An empty list means that each field of the type is required. ColorRGBA needs all four of its
    // fields, while BeatPosition is complete with two of its five, since three are optional.
    const Case cases[] = {
        {"BeatPosition", 5, {"currentBeatId", "didSkip", "nextBeatId"}},
        {"BeatSummary", 5, {"cueLabel", "title"}},
        {"ColorGrading", 7, {}},
        {"ColorRGBA", 4, {}},
        {"CueTiming", 3, {}},
        {"Decline", 2, {}},
        {"HeldDecline", 3, {}},
        {"KeyboardEvent", 3, {}},
        {"MapsTarget", 2, {}},
        {"MapsTelemetry", 3, {"speed"}},
        {"Point", 2, {}},
        {"Rejection", 2, {}},
        {"StreamSettings", 3, {}},
        {"VFXMarksTelemetry", 3, {}},
        {"VFXSettings", 7, {}},
    };
    const WireSchema& schema = WireSchema::shared();
    ASSERT_EQ(schema.types.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(schema.types.contains(c.name));
        EXPECT_EQ(schema.types.at(c.name).size(), c.fieldCount);
        EXPECT_EQ(optionalFieldsOf(schema.types.at(c.name)), c.optional);
    }
    EXPECT_EQ(schema.types.at("BeatSummary").at("type").type, idString(40));
    EXPECT_EQ(schema.types.at("ColorGrading").at("hueRotation").type, (FieldType{FieldType::Number{-180, 180}}));
    EXPECT_EQ(schema.types.at("Rejection").at("code").type,
              (FieldType{FieldType::Enumeration{{"unauthorized", "busy", "noScene", "nothingToControl",
                                                 "invalidArgument", "unsupported", "staleTarget", "failed"}}}));
}

TEST(WireSchemaDocument, HoldsThreeUnionsWithTheirOutcomesAndBeatMoves) {
    const WireSchema& schema = WireSchema::shared();
    EXPECT_EQ(namesOf(schema.unions), (std::vector<std::string>{"Command", "Gesture", "Outcome"}));

    const WireSchema::Union& command = schema.unions.at("Command");
    EXPECT_EQ(command.tag, "kind");
    EXPECT_EQ(command.variants.size(), 28u);
    // The outcomes of a command are names of Outcome variants. Only go and skip may be declined.
    // The other movers, jump, reset and stepBack, can only be applied or rejected, so moving the
    // beat and being declinable are separate properties and are checked apart.
    const std::vector<std::string> appliedRejected{"applied", "rejected"};
    const std::vector<std::string> mayDecline{"applied", "rejected", "declined"};
    const std::set<std::string> movers{"go", "jump", "reset", "skip", "stepBack"};
    for (const auto& [name, variant] : command.variants) {
        SCOPED_TRACE(name);
        EXPECT_EQ(variant.movesBeat, movers.contains(name));
        EXPECT_EQ(variant.outcomes, name == "go" || name == "skip" ? mayDecline : appliedRejected);
        // Commands have no optional fields: whatever a variant lists must be sent with it.
        EXPECT_TRUE(optionalFieldsOf(variant.fields).empty());
    }
    // A variant with no fields is complete with its tag alone.
    EXPECT_TRUE(command.variants.at("mapsPause").fields.empty());
    EXPECT_EQ(namesOf(command.variants.at("go").fields),
              (std::vector<std::string>{"expectedBeatId", "expectedStep", "timelineRevision"}));
    EXPECT_EQ(command.variants.at("touch").fields.at("gesture").type, (FieldType{FieldType::Union{"Gesture"}}));

    // Each union names its own tag. Gesture is told apart by phase and the other two by kind, so
    // code that reads a union has to take the key from the schema.
    const WireSchema::Union& gesture = schema.unions.at("Gesture");
    EXPECT_EQ(gesture.tag, "phase");
    EXPECT_EQ(namesOf(gesture.variants), (std::vector<std::string>{"cancelled", "ended"}));

    const WireSchema::Union& outcome = schema.unions.at("Outcome");
    EXPECT_EQ(outcome.tag, "kind");
    EXPECT_EQ(namesOf(outcome.variants), (std::vector<std::string>{"applied", "declined", "rejected"}));
    EXPECT_EQ(optionalFieldsOf(outcome.variants.at("applied").fields), std::vector<std::string>{"position"});
    // Outcome variants carry neither property. An empty list and false are also what the parser
    // leaves when these members have the wrong kind, as the lenient test below shows.
    for (const auto& [name, variant] : outcome.variants) {
        EXPECT_TRUE(variant.outcomes.empty()) << name;
        EXPECT_FALSE(variant.movesBeat) << name;
    }
}

// The smallest document that parses, with one entry of each section.
Json minimalDocument() {
    // Parsed anew on each call, so a caller can change the result freely. T, n, U, v, f and x are
    // the entries that the edits point into, as in /types/T/fields/n/max. The empty fields object
    // of v is allowed, while a missing one is an error.
    return Json::parse(R"({
        "protocolVersion": 1, "minProtocolVersion": 1, "maxFrameBytes": 100, "lengthPrefixBytes": 4,
        "maxNestingDepth": 8, "rundownPageSize": 64, "frameTag": "type",
        "discovery": {"txtProtocolVersionKey": "v", "txtAuthProtocolKey": "a", "authProtocols": ["p"]},
        "types": {"T": {"fields": {"n": {"type": "int", "min": 0, "max": 1}}}},
        "unions": {"U": {"tag": "kind", "variants": {"v": {"fields": {}}}}},
        "frames": {"f": {"from": ["phone"], "maxBytes": 10, "fields": {"x": {"type": "bool"}}}}
    })");
}

// One change to the minimal document. JSON null would be a value to write, so removal needs the
// separate empty state that optional gives.
struct SchemaEdit {
    const char* pointer;
    std::optional<Json> value;  // nothing removes the member
};

// Edits apply in order, each to the result of the ones before it.
Json edited(const std::vector<SchemaEdit>& edits) {
    Json document = minimalDocument();
    for (const SchemaEdit& edit : edits) {
        const Json::json_pointer pointer(edit.pointer);
        if (edit.value) {
            // Writing through a pointer creates a last member that is not there yet. Cases use
            // this to add /note or /frames/f/checks.
            document[pointer] = *edit.value;
        } else {
            // Erasing needs the container: for /types/T/fields/n the parent is /types/T/fields and
            // the key is n. The parent must be an object, as erasing by key throws on other kinds.
            document[pointer.parent_pointer()].erase(pointer.back());
        }
    }
    return document;
}

TEST(WireSchemaParse, MalformedDocumentsNameTheirProblem) {
    // An array gives its item type through ref or spells it out in items. With neither, the absent
    // ref is reported, although maxItems is fine.
    const Json noRef = Json::parse(R"({"type": "array", "maxItems": 3})");
    // A description begins with the path to the problem, and each array level adds items to it. An
    // int without min inside two arrays gives frames.f.x.items.items.min.
    struct Case {
        std::vector<SchemaEdit> edits;
        const char* description;
    };
    // Parsing stops at the first problem, so the rows with two faults fix the reading order:
    // protocolVersion before frameTag, and a string's charset before its minBytes. Removing n
    // leaves T with empty fields, which is allowed, so that row goes on to fail at unions. A
    // number too large for its integer counts as no number: 1e19 for maxBytes lies above the
    // 64-bit limit of about 9.22e18. A sender that is not text fails as frames.f, and an unknown
    // role as frames.f.from.
    const Case cases[] = {
        {{{"/protocolVersion", true}}, "protocolVersion is not a number"},
        {{{"/minProtocolVersion", std::nullopt}}, "minProtocolVersion is not a number"},
        {{{"/maxNestingDepth", "8"}}, "maxNestingDepth is not a number"},
        {{{"/rundownPageSize", 1e30}}, "rundownPageSize is not a number"},
        {{{"/protocolVersion", true}, {"/frameTag", 1}}, "protocolVersion is not a number"},
        {{{"/frameTag", 1}}, "frameTag"},
        {{{"/discovery/authProtocols", Json::array({1})}}, "discovery"},
        {{{"/discovery/txtAuthProtocolKey", std::nullopt}}, "discovery"},
        {{{"/discovery", Json::array()}}, "discovery"},
        {{{"/types", std::nullopt}}, "types"},
        {{{"/unions", Json::array()}}, "unions"},
        {{{"/frames", "f"}}, "frames"},
        {{{"/types/T/fields", std::nullopt}}, "types.T: fields"},
        {{{"/types/T", 3}}, "types.T: fields"},
        {{{"/types/T/fields/n/max", std::nullopt}}, "types.T.n.max"},
        {{{"/types/T/fields/n/min", false}}, "types.T.n.min"},
        {{{"/types/T/fields/n", std::nullopt}, {"/unions", 0}}, "unions"},
        {{{"/unions/U/tag", 1}}, "unions.U"},
        {{{"/unions/U/variants", Json::array()}}, "unions.U"},
        {{{"/unions/U/variants/v/fields", Json::array()}}, "unions.U.v: fields"},
        {{{"/unions/U/variants/v/fields/y", "bool"}}, "unions.U.v.y: spec"},
        {{{"/frames/f/from", std::nullopt}}, "frames.f"},
        {{{"/frames/f/from", Json::array({"phone", 2})}}, "frames.f"},
        {{{"/frames/f/from", Json::array({"phone", "relay"})}}, "frames.f.from"},
        {{{"/frames/f/maxBytes", "10"}}, "frames.f.maxBytes is not a number"},
        {{{"/frames/f/fields", std::nullopt}}, "frames.f: fields"},
        {{{"/frames/f/fields/x", Json::array()}}, "frames.f.x: spec"},
        {{{"/frames/f/fields/x/type", std::nullopt}}, "frames.f.x: spec"},
        {{{"/frames/f/fields/x/type", "float"}}, "frames.f.x: type float"},
        {{{"/frames/f/fields/x",
           Json::parse(R"({"type": "string", "charset": "ascii", "minBytes": 1, "maxBytes": 2})")}},
         "frames.f.x.charset"},
        {{{"/frames/f/fields/x", Json::parse(R"({"type": "string", "minBytes": "1"})")}}, "frames.f.x.charset"},
        {{{"/frames/f/fields/x", Json::parse(R"({"type": "string", "charset": "id", "maxBytes": 2})")}},
         "frames.f.x.minBytes"},
        {{{"/frames/f/fields/x",
           Json::parse(R"({"type": "string", "charset": "id", "minBytes": 1, "maxBytes": 1e19})")}},
         "frames.f.x.maxBytes"},
        {{{"/frames/f/fields/x", Json::parse(R"({"type": "enum", "values": ["a", 1]})")}}, "frames.f.x.values"},
        {{{"/frames/f/fields/x", Json::parse(R"({"type": "object"})")}}, "frames.f.x.ref"},
        {{{"/frames/f/fields/x", Json::parse(R"({"type": "union", "ref": 3})")}}, "frames.f.x.ref"},
        {{{"/frames/f/fields/x", noRef}}, "frames.f.x.ref"},
        {{{"/frames/f/fields/x", Json::parse(R"({"type": "array", "ref": "T"})")}}, "frames.f.x.maxItems"},
        {{{"/frames/f/fields/x", Json::parse(R"({"type": "array", "items": {"type": "float"}, "maxItems": 1})")}},
         "frames.f.x.items: type float"},
        {{{"/frames/f/fields/x",
           Json::parse(R"({"type": "array", "items": {"type": "array", "items": {"type": "int"}}, "maxItems": 1})")}},
         "frames.f.x.items.items.min"},
    };
    // If the unedited document did not parse, the failures below would say nothing about the
    // edits.
    ASSERT_TRUE(parseJson(minimalDocument()).has_value());
    for (const Case& c : cases) {
        const Json document = edited(c.edits);
        SCOPED_TRACE(document.dump());
        const auto parsed = parseJson(document);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), WireSchemaParseError{c.description});
    }

    EXPECT_EQ(parseJson(Json::array()).error().description, "root is not an object");
    // Text that breaks off is refused by the JSON reader. Its wording is not fixed here, only that
    // some description comes back.
    const auto notJson = parseText("{\"protocolVersion\": ");
    ASSERT_FALSE(notJson.has_value());
    EXPECT_FALSE(notJson.error().description.empty());
}

TEST(WireSchemaParse, ReadsLooseMembersLeniently) {
    // Required members of the wrong kind are errors, but the members changed here are either
    // convertible numbers, additions the parser ignores, or optional ones that fall back to a
    // default.
    const auto parsed = parseJson(edited({
        {"/protocolVersion", 1.9},
        {"/maxFrameBytes", -7.9},
        {"/note", "ignored"},
        {"/frames/f/checks", "rundownPage"},
        {"/frames/f/from", Json::array({"phone", "controller", "phone"})},
        {"/frames/f/fields/x", Json::parse(R"({"type": "bool", "optional": "yes", "note": 1})")},
        {"/frames/f/fields/a", Json::parse(R"({"type": "array", "items": {"type": "number", "min": -0.5, "max": 2,
                                                "optional": true}, "maxItems": 2.9, "sorted": 1})")},
        {"/frames/f/fields/r", Json::parse(R"({"type": "object", "ref": "Nowhere", "optional": true})")},
        {"/unions/U/variants/v/outcomes", "applied"},
        {"/unions/U/variants/v/movesBeat", 1},
        {"/unions/U/variants/w", Json::parse(R"({"fields": {}, "outcomes": ["applied"], "movesBeat": true})")},
    }));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().description;
    // Fractions are cut towards zero and not rounded: 1.9 becomes 1, and -7.9 becomes -7 where
    // rounding down would give -8.
    EXPECT_EQ(parsed->protocolVersion, 1);
    EXPECT_EQ(parsed->maxFrameBytes, -7);

    const WireSchema::Frame& frame = parsed->frames.at("f");
    EXPECT_TRUE(frame.checks.empty());
    // The role phone was given twice, and the set keeps it once.
    EXPECT_EQ(frame.from, (std::set<WireRole>{WireRole::controller, WireRole::phone}));
    // Text does not count as a flag, so "yes" leaves the field required; the field r below, with a
    // real true, becomes optional.
    EXPECT_EQ(frame.fields.at("x"), (WireSchema::Field{FieldType{FieldType::Bool{}}, false}));
    // Here 2.9 is cut to 2 and the number 1 does not switch sorting on. The optional member of the
    // item spec has no effect, because the flag belongs to a field and an item is only a field
    // type.
    EXPECT_EQ(frame.fields.at("a"),
              (WireSchema::Field{FieldType{FieldType::Array{
                                     std::make_shared<FieldType>(FieldType{FieldType::Number{-0.5, 2}}), 2, false}},
                                 false}));
    // The parser accepts a reference to a type that the document does not define. Such a field
    // fails only when a body that uses it is validated.
    EXPECT_EQ(frame.fields.at("r"), (WireSchema::Field{FieldType{FieldType::Object{"Nowhere"}}, true}));

    const WireSchema::Variant& v = parsed->unions.at("U").variants.at("v");
    EXPECT_TRUE(v.outcomes.empty());
    EXPECT_FALSE(v.movesBeat);
    // The counterpart to v: with members of the right kind, both are taken over.
    const WireSchema::Variant& w = parsed->unions.at("U").variants.at("w");
    EXPECT_EQ(w.outcomes, std::vector<std::string>{"applied"});
    EXPECT_TRUE(w.movesBeat);
}

TEST(WireSchemaFieldType, ComparesArraysByTheirItems) {
    // Each call makes its own shared pointer, so equal results cannot come from equal addresses.
    const auto array = [](FieldType items, std::int64_t maxItems) {
        return FieldType{FieldType::Array{std::make_shared<FieldType>(std::move(items)), maxItems, false}};
    };
    EXPECT_EQ(array(idString(8), 2), array(idString(8), 2));
    EXPECT_NE(array(idString(8), 2), array(idString(9), 2));
    EXPECT_NE(array(idString(8), 2), array(idString(8), 3));
    EXPECT_NE(idString(8), (FieldType{FieldType::String{1, 8, WireSchema::Charset::text}}));
    // Bounds compare as numbers, which makes -0.0 equal to 0. The same bounds under another kind
    // of type are still a different type.
    EXPECT_EQ((FieldType{FieldType::Number{0, 1}}), (FieldType{FieldType::Number{-0.0, 1.0}}));
    EXPECT_NE((FieldType{FieldType::Number{0, 1}}), (FieldType{FieldType::Int{0, 1}}));
}

// The validator pairs fields with an object's members by walking both in
// UTF-16 order, which differs from byte order past U+FFFF.
TEST(WireSchemaNameMap, KeepsNamesInUTF16OrderWhateverOrderTheyCome) {
    // The last two names are U+1F600 and U+FF21. In UTF-16 the first starts with the surrogate
    // D83D, which is below FF21; as bytes, F0 is above EF, so a plain string comparison would swap
    // them.
    const std::vector<std::string> sorted{"", "A", "Z", "a", "ab", "b", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"};
    std::vector<std::string> given = sorted;
    std::reverse(given.begin(), given.end());
    // Reversing and then moving three names to the back gives ab, a, Z, A, the empty name, U+FF21,
    // U+1F600, b. That is neither ascending nor descending, and ab gets the value 0.
    std::rotate(given.begin(), given.begin() + 3, given.end());

    WireSchema::NameMap<int> map;
    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_TRUE(map.emplace(given[i], static_cast<int>(i)).second);
    EXPECT_EQ(namesOf(map), sorted);

    // A name already there keeps its first entry, as in a map.
    const auto again = map.emplace("ab", 99);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->first, "ab");
    EXPECT_NE(map.at("ab"), 99);
    EXPECT_EQ(map.size(), sorted.size());

    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(map.at(given[i]), static_cast<int>(i)) << given[i];
    EXPECT_FALSE(map.contains("c"));
    // The name is two bytes long, an a and a NUL. A lookup that stopped at the NUL would wrongly
    // find a.
    EXPECT_EQ(map.find(std::string_view("a\0", 2)), map.end());
    EXPECT_THROW((void)map.at("c"), std::out_of_range);
    // Assigning through a new name inserts it in its place, after b and before the two names
    // beyond ASCII, so the last name stays the same.
    map["c"] = 7;
    EXPECT_EQ(namesOf(map).back(), "\xEF\xBC\xA1");
    EXPECT_EQ(map.at("c"), 7);

    // Where a name's text was last found is guessed first; a name added in
    // front moves it on, and the guess must then be passed over.
    const std::string ab = "ab";
    // The same string object is used for the lookups that follow, so its text stays at one
    // address. This first lookup gives the map a position to remember.
    const int abValue = map.at(ab);
    // The new name sorts between a and ab, which moves ab from index 4 to index 5.
    EXPECT_TRUE(map.emplace("aa", 40).second);
    EXPECT_EQ(map.find(ab)->first, "ab");
    EXPECT_EQ(map.at(ab), abValue);
    // After clearing, a remembered position points past the end and must not be used.
    map.clear();
    EXPECT_EQ(map.find(ab), map.end());
}

TEST(WireRawValues, RoundTripAndRefuseUnknownText) {
    // Walking allCases means that a role added later is covered without a change here.
    for (WireRole role : allCases<WireRole>()) EXPECT_EQ(fromRawValue<WireRole>(rawValue(role)), role);
    EXPECT_EQ(rawValue(WireRole::controller), "controller");
    // Matching is exact, so a capital letter is enough for a miss, and a miss gives an empty
    // optional.
    EXPECT_EQ(fromRawValue<WireRole>("Phone"), std::nullopt);
    EXPECT_EQ(WireSchema::charsetFromRawValue("text"), WireSchema::Charset::text);
    EXPECT_EQ(WireSchema::charsetFromRawValue("id"), WireSchema::Charset::id);
    // The malformed documents above depend on this name being unknown for their charset error.
    EXPECT_EQ(WireSchema::charsetFromRawValue("ascii"), std::nullopt);
}

}  // namespace
}  // namespace vesk
