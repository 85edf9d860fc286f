/*
 * Describes an invented protocol extension, so that extension tables can be tried without touching
 * the base schema. The variants refer to payload types by name, the rig's schema defines those
 * names, and the table joins both before it is set beside the shared base schema. "Lens" and
 * "Move" must therefore be spelled alike in the variants and in the schema.
 */
#pragma once

#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"
#include "support/TestingNamespace.hpp"

#include <memory>
#include <string>
#include <utility>

namespace vesk::testing {

using FieldType = WireSchema::FieldType;

inline WireSchema::Field field(FieldType::Case type, bool optional = false) {
    return WireSchema::Field{FieldType{std::move(type)}, optional};
}

// The item type sits behind a shared pointer because an array is itself one case of a field type,
// and a type cannot contain itself by value.
inline FieldType::Case arrayOf(FieldType::Case items, std::int64_t maxItems, bool sorted = false) {
    return FieldType::Array{std::make_shared<const FieldType>(FieldType{std::move(items)}), maxItems, sorted};
}

inline constexpr const char* rigTableName = "camera-rig";
inline constexpr const char* rigFeature = "camera-rig-v1";

// A camera rig a phone might drive: a cue-timed pan, a nearby-only video feed
// switch, and the rig's reported status.
inline WireVariantDescriptor rigPan() {
    // Only the angle is required; lens and move are marked optional, so payloads with and without
    // nested types can both be tested.
    return WireVariantDescriptor::make("rigPan", rigFeature, {WireRole::controller}, 512,
                                       {{"angle", field(FieldType::Number{-180, 180})},
                                        {"lens", field(FieldType::Object{"Lens"}, true)},
                                        {"move", field(FieldType::Union{"Move"}, true)}},
                                       false, false, WireExtensionExpiry::cue, 10,
                                       {WireOutcomeKind::applied, WireOutcomeKind::rejected}, false);
}

inline WireVariantDescriptor rigFeed() {
    return WireVariantDescriptor::make("rigFeed", rigFeature, {WireRole::controller}, 256,
                                       {{"on", field(FieldType::Bool{})}}, false, true, WireExtensionExpiry::durable,
                                       30, {WireOutcomeKind::applied, WireOutcomeKind::rejected}, false);
}

// The one variant here with the phone's role, and the one with an array: at most 8 ids, flagged as
// sorted.
inline WireVariantDescriptor rigStatus() {
    return WireVariantDescriptor::make(
        "rigStatus", rigFeature, {WireRole::phone}, 1024,
        {{"angle", field(FieldType::Number{-180, 180})},
         {"presets", field(arrayOf(FieldType::String{1, 16, WireSchema::Charset::id}, 8, true))}},
        false, false, WireExtensionExpiry::durable, 5, {WireOutcomeKind::applied, WireOutcomeKind::rejected}, false);
}

// The rig's own payload types, which its variants refer to.
inline WireSchema rigSchema() {
    WireSchema schema;
    schema.types.emplace(
        "Lens", WireSchema::Fields{{"focal", field(FieldType::Number{10, 200})},
                                   {"label", field(FieldType::String{0, 32, WireSchema::Charset::text}, true)}});
    // The two variants cover both shapes: "cut" has no fields of its own, while "ease" requires
    // seconds between 0 and 10.
    WireSchema::Union move{"style", {}};
    move.variants.emplace("cut", WireSchema::Variant{});
    move.variants.emplace("ease", WireSchema::Variant{{{"seconds", field(FieldType::Number{0, 10})}}, {}, false});
    schema.unions.emplace("Move", std::move(move));
    return schema;
}

inline WireExtensionTable rigTable() {
    return WireExtensionTable{rigTableName, {rigPan(), rigFeed()}, {rigStatus()}, rigSchema()};
}

// The base protocol with the rig's table beside it.
inline const WireTableSet& rigTableSet() {
    // Built on the first call and then shared, so the reference stays valid between tests. The
    // result of make is dereferenced unchecked: a rig table it refuses would break every user of
    // this set.
    static const WireTableSet set = *WireTableSet::make(WireSchema::shared(), {rigTable()});
    return set;
}

}  // namespace vesk::testing
