/*
 * Turns the JSON text of the wire schema into a WireSchema value. parse reads the text into a JSON
 * tree, and parseDocument walks it section by section: constants, frame tag, discovery, types,
 * unions, frames. Types, union variants and frames describe their fields the same way, so they
 * share parseFields, which calls parseFieldType for each field. The first problem ends the walk
 * and is returned with a dotted path to the place, and no partly filled schema gets out.
 * parseEmbedded runs the same path over the built-in document and ends the process if it fails.
 */
#include "RemoteWireProtocol/WireSchema.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireSchemaDocument.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vesk {
namespace {

using Json = nlohmann::json;

Unexpected<WireSchemaParseError> failure(std::string description) {
    return Unexpected(WireSchemaParseError{std::move(description)});
}

// The pointer refers into the tree and is valid only while the tree lives unchanged. A value that
// is not an object has no members, so the lookup gives null for it.
const Json* member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A JSON number (never a boolean) cut toward zero, or nothing when it is
// absent, of another type, or beyond the signed 64-bit range.
std::optional<std::int64_t> integerMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    // Cutting drops the fraction in either direction: 2.9 becomes 2 and -2.9 becomes -2.
    const double cut = std::trunc(value->get<double>());
    // 2^63 is exact as a double; the range is [-2^63, 2^63).
    constexpr double limit = 9223372036854775808.0;
    // The upper limit is excluded because 2^63 itself does not fit a signed 64-bit integer, while
    // -2^63 does. Converting a double outside the range would be undefined, so this test must come
    // before the cast.
    if (!(cut >= -limit && cut < limit)) return std::nullopt;
    return static_cast<std::int64_t>(cut);
}

// Integers are accepted too and become doubles, so one beyond 2^53 may be rounded.
std::optional<double> numberMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// Returns a pointer into the tree, so that callers can tell an absent string from an empty one
// without copying it.
const std::string* stringMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

const Json* objectMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// Takes a pointer so that the result of member can be passed straight in, null included. One
// element that is not a string rejects the whole array, while an empty array gives an empty list,
// not nothing.
std::optional<std::vector<std::string>> stringArray(const Json* value) {
    if (value == nullptr || !value->is_array()) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(value->size());
    for (const Json& element : *value) {
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// Flags default to false: a member that is absent or not a boolean counts as not set and is no
// error.
bool flagMember(const Json& object, const char* name) {
    const Json* value = member(object, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Picks the field type by the descriptor's "type" word and reads just the members that type needs.
// It calls itself for the items of an array, with the path extended, so a missing minimum inside a
// list is reported as "types.Name.field.items.min".
Expected<WireSchema::FieldType, WireSchemaParseError> parseFieldType(const Json& descriptor, const std::string& path) {
    using FieldType = WireSchema::FieldType;
    const std::string* type = descriptor.is_object() ? stringMember(descriptor, "type") : nullptr;
    if (type == nullptr) return failure(path + ": spec");

    // Called only for the numeric types, so the other types need no bounds. When both are missing,
    // the error names the minimum.
    const auto bounds = [&]() -> Expected<std::pair<double, double>, WireSchemaParseError> {
        const auto min = numberMember(descriptor, "min");
        if (!min) return failure(path + ".min");
        const auto max = numberMember(descriptor, "max");
        if (!max) return failure(path + ".max");
        return std::pair{*min, *max};
    };
    const auto ref = [&]() -> Expected<std::string, WireSchemaParseError> {
        const std::string* name = stringMember(descriptor, "ref");
        if (name == nullptr) return failure(path + ".ref");
        return *name;
    };

    if (*type == "int" || *type == "number") {
        const auto range = bounds();
        if (!range) return Unexpected(range.error());
        if (*type == "int") return FieldType{FieldType::Int{range->first, range->second}};
        return FieldType{FieldType::Number{range->first, range->second}};
    }
    if (*type == "bool") return FieldType{FieldType::Bool{}};
    if (*type == "string") {
        const std::string* charsetName = stringMember(descriptor, "charset");
        // An absent charset and an unknown one both end up empty here and give the same error.
        const auto charset = charsetName ? WireSchema::charsetFromRawValue(*charsetName) : std::nullopt;
        if (!charset) return failure(path + ".charset");
        const auto minBytes = integerMember(descriptor, "minBytes");
        if (!minBytes) return failure(path + ".minBytes");
        const auto maxBytes = integerMember(descriptor, "maxBytes");
        if (!maxBytes) return failure(path + ".maxBytes");
        return FieldType{FieldType::String{*minBytes, *maxBytes, *charset}};
    }
    if (*type == "enum") {
        auto values = stringArray(member(descriptor, "values"));
        if (!values) return failure(path + ".values");
        return FieldType{FieldType::Enumeration{std::move(*values)}};
    }
    // Only the referenced name is kept, not the fields behind it. That lets types and unions
    // mention each other, or themselves, in whatever order the document lists them.
    if (*type == "object" || *type == "union") {
        auto name = ref();
        if (!name) return Unexpected(name.error());
        if (*type == "object") return FieldType{FieldType::Object{std::move(*name)}};
        return FieldType{FieldType::Union{std::move(*name)}};
    }
    if (*type == "array") {
        std::shared_ptr<const FieldType> items;
        // Items can be described in two ways: a nested "items" descriptor of whatever type, or,
        // without one, a "ref" naming an object type. When "items" is an object it wins and "ref"
        // is not read.
        if (const Json* nested = objectMember(descriptor, "items")) {
            auto parsed = parseFieldType(*nested, path + ".items");
            if (!parsed) return Unexpected(parsed.error());
            // An array type holds another field type, so the element sits behind a pointer. It is
            // const, so copies of the array type can share it.
            items = std::make_shared<const FieldType>(std::move(*parsed));
        } else {
            auto name = ref();
            if (!name) return Unexpected(name.error());
            items = std::make_shared<const FieldType>(FieldType{FieldType::Object{std::move(*name)}});
        }
        const auto maxItems = integerMember(descriptor, "maxItems");
        if (!maxItems) return failure(path + ".maxItems");
        return FieldType{FieldType::Array{std::move(items), *maxItems, flagMember(descriptor, "sorted")}};
    }
    // An unknown type word fails the parse, so a new field type needs a branch above before the
    // schema can use it.
    return failure(path + ": type " + *type);
}

// Accepts null so that the caller can pass on a failed lookup, and reports it like a value of the
// wrong type. An empty object is valid and gives no fields.
Expected<WireSchema::Fields, WireSchemaParseError> parseFields(const Json* value, const std::string& path) {
    if (value == nullptr || !value->is_object()) return failure(path + ": fields");
    WireSchema::Fields fields;
    for (const auto& [name, descriptor] : value->items()) {
        auto type = parseFieldType(descriptor, path + "." + name);
        if (!type) return Unexpected(type.error());
        // A field is required unless its descriptor sets "optional" to true.
        fields.emplace(name, WireSchema::Field{std::move(*type), flagMember(descriptor, "optional")});
    }
    return fields;
}

// Gives null for an entry that is not an object, which parseFields then reports under the entry's
// path.
const Json* fieldsOf(const Json& entry) {
    return entry.is_object() ? member(entry, "fields") : nullptr;
}

Expected<WireSchema, WireSchemaParseError> parseDocument(const Json& root) {
    if (!root.is_object()) return failure("root is not an object");
    WireSchema schema;

    // Each name is paired with the member it fills, so a further integer constant needs only
    // another row. Each one listed here is required.
    const std::pair<const char*, std::int64_t*> constants[] = {
        {"protocolVersion", &schema.protocolVersion}, {"minProtocolVersion", &schema.minProtocolVersion},
        {"maxFrameBytes", &schema.maxFrameBytes},     {"lengthPrefixBytes", &schema.lengthPrefixBytes},
        {"maxNestingDepth", &schema.maxNestingDepth}, {"rundownPageSize", &schema.rundownPageSize},
    };
    for (const auto& [name, target] : constants) {
        const auto value = integerMember(root, name);
        if (!value) return failure(std::string(name) + " is not a number");
        *target = *value;
    }

    const std::string* frameTag = stringMember(root, "frameTag");
    if (frameTag == nullptr) return failure("frameTag");
    schema.frameTag = *frameTag;

    const Json* discovery = objectMember(root, "discovery");
    const std::string* versionKey = discovery ? stringMember(*discovery, "txtProtocolVersionKey") : nullptr;
    const std::string* authKey = discovery ? stringMember(*discovery, "txtAuthProtocolKey") : nullptr;
    // Each lookup is guarded by discovery, so a missing section leaves the three values empty and
    // the single check below reports it.
    auto authProtocols = discovery ? stringArray(member(*discovery, "authProtocols")) : std::nullopt;
    if (versionKey == nullptr || authKey == nullptr || !authProtocols) return failure("discovery");
    schema.txtProtocolVersionKey = *versionKey;
    schema.txtAuthProtocolKey = *authKey;
    schema.authProtocols = std::move(*authProtocols);

    const Json* types = objectMember(root, "types");
    if (types == nullptr) return failure("types");
    for (const auto& [name, entry] : types->items()) {
        auto fields = parseFields(fieldsOf(entry), "types." + name);
        if (!fields) return Unexpected(fields.error());
        schema.types.emplace(name, std::move(*fields));
    }

    const Json* unions = objectMember(root, "unions");
    if (unions == nullptr) return failure("unions");
    for (const auto& [name, entry] : unions->items()) {
        const std::string* tag = entry.is_object() ? stringMember(entry, "tag") : nullptr;
        const Json* variants = entry.is_object() ? objectMember(entry, "variants") : nullptr;
        // The tag and the variants are checked before the loop, so an error in a variant means the
        // union around it was well formed.
        if (tag == nullptr || variants == nullptr) return failure("unions." + name);
        WireSchema::Union wireUnion{*tag, {}};
        for (const auto& [variantName, variantEntry] : variants->items()) {
            auto fields = parseFields(fieldsOf(variantEntry), "unions." + name + "." + variantName);
            if (!fields) return Unexpected(fields.error());
            // Starts with no outcomes and no beat movement; the two optional members below fill
            // these in.
            WireSchema::Variant variant{std::move(*fields), {}, false};
            // A variant without an outcome list is accepted and keeps an empty one, unlike its
            // fields, which are required.
            variant.outcomes = stringArray(member(variantEntry, "outcomes")).value_or(std::vector<std::string>{});
            variant.movesBeat = flagMember(variantEntry, "movesBeat");
            wireUnion.variants.emplace(variantName, std::move(variant));
        }
        schema.unions.emplace(name, std::move(wireUnion));
    }

    const Json* frames = objectMember(root, "frames");
    if (frames == nullptr) return failure("frames");
    for (const auto& [name, entry] : frames->items()) {
        const std::string path = "frames." + name;
        // The list of senders is required, but it may be empty, and the frame then has no
        // permitted role in the schema.
        const auto from = entry.is_object() ? stringArray(member(entry, "from")) : std::nullopt;
        if (!from) return failure(path);
        WireSchema::Frame frame;
        for (const std::string& roleName : *from) {
            // Role names must match the raw values of WireRole, so "phone" is taken and "Phone"
            // fails the parse.
            const auto role = fromRawValue<WireRole>(roleName);
            if (!role) return failure(path + ".from");
            frame.from.insert(*role);
        }
        const auto maxBytes = integerMember(entry, "maxBytes");
        if (!maxBytes) return failure(path + ".maxBytes is not a number");
        frame.maxBytes = *maxBytes;
        // A frame's fields are checked under the bare frame path, so a bad one reads
        // "frames.name.field", without a "fields" step.
        auto fields = parseFields(member(entry, "fields"), path);
        if (!fields) return Unexpected(fields.error());
        frame.fields = std::move(*fields);
        frame.checks = stringArray(member(entry, "checks")).value_or(std::vector<std::string>{});
        schema.frames.emplace(name, std::move(frame));
    }

    return schema;
}

}  // namespace

// Compares the element types themselves, not the pointers, so that two schemas parsed separately
// from the same text can be equal. Both pointers must be set, as parseFieldType leaves them.
bool operator==(const WireSchema::FieldType::Array& a, const WireSchema::FieldType::Array& b) {
    return *a.items == *b.items && a.maxItems == b.maxItems && a.sorted == b.sorted;
}

std::optional<WireSchema::Charset> WireSchema::charsetFromRawValue(std::string_view text) {
    // Compares against rawValue, so the spelling is not repeated here. A new charset has to be
    // added to this list before a schema can name it.
    for (Charset charset : {Charset::id, Charset::text}) {
        if (rawValue(charset) == text) return charset;
    }
    return std::nullopt;
}

Expected<WireSchema, WireSchemaParseError> WireSchema::parse(ByteView data) {
    Json root;
    // The JSON library reports malformed text by throwing. The exception is turned into an
    // ordinary error here, so callers handle bad text and a bad structure the same way.
    try {
        root = Json::parse(data.begin(), data.end());
    } catch (const Json::exception& error) {
        return failure(error.what());
    }
    // The schema copies what it keeps, so it stays valid after the tree is destroyed on return.
    return parseDocument(root);
}

WireSchema WireSchema::parseEmbedded() {
    const std::string_view text = wireSchemaDocument();
    auto parsed = parse(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // There is no error result for the caller to check: this function either returns a parsed
    // schema or ends the process after writing the reason to stderr.
    if (!parsed) {
        std::fprintf(stderr, "The embedded wire schema does not parse: %s\n", parsed.error().description.c_str());
        std::abort();
    }
    return std::move(*parsed);
}

}  // namespace vesk
