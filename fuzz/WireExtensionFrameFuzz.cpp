/*
 * Parses the input as one canonical JSON body and checks that extension records lose nothing
 * between reading and writing. A value that reads as a bare extension command must write back
 * equal. A body typed extCommandRequest or extState is then checked against the sample "rig" table
 * for each sender role, and wherever it is accepted, its record must give back the received bytes.
 */
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace vesk;
using FieldType = WireSchema::FieldType;

void require(bool condition) {
    if (!condition) std::abort();
}

// A field is required unless the caller passes true.
WireSchema::Field field(FieldType::Case type, bool optional = false) {
    return WireSchema::Field{FieldType{std::move(type)}, optional};
}

// One table that uses every kind of payload field, references included.
const WireTableSet& tables() {
    static const WireTableSet set = [] {
        // The fields of pan name "Lens" and "Move" by text, so a rename here has to be made in the
        // descriptor as well.
        WireSchema schema;
        schema.types.emplace(
            "Lens", WireSchema::Fields{{"focal", field(FieldType::Number{10, 200})},
                                       {"label", field(FieldType::String{0, 32, WireSchema::Charset::text}, true)}});
        WireSchema::Union move{"style", {}};
        move.variants.emplace("cut", WireSchema::Variant{});
        move.variants.emplace("ease", WireSchema::Variant{{{"seconds", field(FieldType::Int{0, 10})}}, {}, false});
        schema.unions.emplace("Move", std::move(move));
        const std::set<WireOutcomeKind> outcomes{WireOutcomeKind::applied, WireOutcomeKind::rejected};
        // Only angle is required, so a payload of {"angle":0} is enough, and the other three
        // fields can each be present or absent.
        auto pan = WireVariantDescriptor::make("pan", "rig-v1", {WireRole::controller}, 512,
                                               {{"angle", field(FieldType::Number{-180, 180})},
                                                {"lens", field(FieldType::Object{"Lens"}, true)},
                                                {"move", field(FieldType::Union{"Move"}, true)},
                                                {"on", field(FieldType::Bool{}, true)}},
                                               false, false, WireExtensionExpiry::cue, 10, outcomes, false);
        // The array holds its element type through a shared pointer, because a FieldType cannot
        // contain another FieldType by value.
        auto status = WireVariantDescriptor::make(
            "status", "rig-v1", {WireRole::phone}, 1024,
            {{"mode", field(FieldType::Enumeration{{"idle", "moving"}})},
             {"presets", field(FieldType::Array{std::make_shared<const FieldType>(
                                                    FieldType{FieldType::String{1, 16, WireSchema::Charset::id}}),
                                                8, true})}},
            false, false, WireExtensionExpiry::durable, 5, outcomes, false);
        auto made = WireTableSet::make(WireSchema::shared(), {WireExtensionTable{"rig", {pan}, {status}, schema}});
        require(made.has_value());
        return std::move(*made);
    }();
    return set;
}

// A body the check accepts reads into its record, which writes back exactly
// the bytes received: nothing is left unread and nothing is changed.
template <typename Record>
void checkAccepted(const WireJSONValue& body, std::string_view type, ByteView bytes) {
    const auto record = Record::fromJSON(body);
    require(record.has_value());
    auto members = record->toJSON();
    require(members.has_value());
    // The type is set from the received text so that the comparison covers the whole body and not
    // just the record's own members.
    members->set("type", std::string(type));
    const std::optional<Bytes> written =
        WireCanonicalJSON::canonicalData(*members, WireSchema::shared().maxNestingDepth);
    require(written.has_value() && std::equal(written->begin(), written->end(), bytes.begin(), bytes.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    // Strict reading takes only canonical bytes, which is what lets checkAccepted demand identical
    // bytes. Relaxed text could give an equal value and still be written differently.
    const std::optional<WireJSONValue> value =
        WireCanonicalJSON::parse(bytes, WireSchema::shared().maxNestingDepth, false);
    if (!value) return 0;

    // Tried on each parsed value before its type is looked at, so a command with no frame around
    // it reaches the reader too.
    if (const auto command = WireExtensionCommand::fromJSON(*value)) {
        const auto written = command->toJSON();
        require(written.has_value() && *written == *value);
    }

    const WireJSONObject* object = value->object();
    // A body that is no object, has no type or has a type that is not a string ends up with a null
    // typeName and stops here. Past that check, object is known to be non-null.
    const WireJSONValue* type = object != nullptr ? object->find("type") : nullptr;
    const std::string* typeName = type != nullptr ? type->string() : nullptr;
    if (typeName == nullptr || (*typeName != "extCommandRequest" && *typeName != "extState")) return 0;
    for (WireRole sender : allCases<WireRole>()) {
        // The strict parse took the whole input, so size is the byte count of the body. A role
        // that may not send the frame is skipped, as pan is declared for the controller and status
        // for the phone.
        if (!tables().validateExtensionFrame(*object, static_cast<std::int64_t>(size), sender)) continue;
        if (*typeName == "extState") {
            checkAccepted<WireExtensionState>(*value, *typeName, bytes);
        } else {
            checkAccepted<WireExtensionCommandRequest>(*value, *typeName, bytes);
        }
    }
    return 0;
}
