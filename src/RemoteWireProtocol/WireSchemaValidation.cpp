/*
 * Checks a parsed JSON frame body against the wire schema and reports the first problem as a path
 * and a short message. A frame's tag member picks its field table; Walker then goes down the body
 * and the schema together, calling itself for nested objects, arrays and unions. The frame's named
 * cross-field checks run only after that walk has passed, because they read missing or mistyped
 * members as zero or empty. Walker borrows the schema and the root name, and path text is built
 * only on failure. String rules end in the charset scans at the bottom.
 */
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <span>

namespace vesk {
namespace {

using Violation = Unexpected<WireSchemaViolation>;

Violation violation(std::string path, std::string problem) {
    return Unexpected(WireSchemaViolation{std::move(path), std::move(problem)});
}

// Ids are checked byte by byte on every frame both ways: one table look-up
// a byte instead of a chain of range tests.
constexpr std::array<bool, 256> idCharacters = [] {
    std::array<bool, 256> table{};
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == ':' || c == '-';
    }
    return table;
}();

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be a negative index.
// As unsigned it lands in 128 to 255, where every entry is false.
bool isIDCharacter(char c) {
    return idCharacters[static_cast<std::uint8_t>(c)];
}

// A member read as an integer (cut toward zero); a missing or non-numeric
// member counts as 0. Kept as a double so that no body can overflow it.
double integerAt(const WireJSONObject& body, std::string_view key) {
    const WireJSONValue* value = body.find(key);
    const double* number = value ? value->number() : nullptr;
    // NaN and the infinities count as 0 too. A value of 2.9 gives 2 and -2.9 gives -2.
    return number && std::isfinite(*number) ? std::trunc(*number) : 0;
}

// Equal versions pass: 3 with a minimum of 3 is accepted, 3 with a minimum of 4 is refused.
// Without a numeric minimum the floor is 0, so a negative protocolVersion still fails.
std::optional<std::string> helloVersionsProblem(const WireJSONObject& body) {
    const double protocolVersion = integerAt(body, "protocolVersion");
    const WireJSONValue* min = body.find("minProtocolVersion");
    const bool hasMin = min != nullptr && min->number() != nullptr;
    const double floor = hasMin ? integerAt(body, "minProtocolVersion") : 0;
    if (protocolVersion < floor) return "minProtocolVersion exceeds protocolVersion";
    return std::nullopt;
}

// A page must start at a multiple of the page size and hold all the rows from there to the page's
// end or the total. With a size of 20 and a total of 45, offset 40 needs exactly 5 beats, and
// offset 60 is refused because -15 rows remain. The size comes from the shared schema, whichever
// schema is validating.
std::optional<std::string> rundownPageProblem(const WireJSONObject& body) {
    const double total = integerAt(body, "total");
    const double offset = integerAt(body, "offset");
    const WireJSONValue* beatsValue = body.find("beats");
    const WireJSONArray* beats = beatsValue ? beatsValue->array() : nullptr;
    const double beatCount = beats ? static_cast<double>(beats->size()) : 0;
    const auto size = static_cast<double>(WireSchema::shared().rundownPageSize);

    if (std::fmod(offset, size) != 0) return "offset is not a page boundary";
    double rows = 0;
    if (total > 0) {
        rows = std::min(total - offset, size);
        if (rows <= 0 || beatCount != rows) return "page does not hold exactly the rows at its offset";
    } else if (offset != 0 || beatCount > 0) {
        // With nothing to list, the one valid page is the empty one at offset 0.
        return "page does not hold exactly the rows at its offset";
    }
    // The views point into the body's own strings, so nothing is copied; the body must stay
    // unchanged while the set lives.
    std::set<std::string_view> ids;
    if (beats) {
        for (const WireJSONValue& beat : *beats) {
            const WireJSONObject* summary = beat.object();
            const WireJSONValue* id = summary ? summary->find("id") : nullptr;
            if (id && id->string()) ids.insert(*id->string());
        }
    }
    // The beat count already equals rows here, so a smaller set means a repeated id. A beat
    // without a string id adds nothing to the set and is reported the same way.
    if (static_cast<double>(ids.size()) != rows) return "duplicate beat id";
    return std::nullopt;
}

// One step from the body's root to the value being checked: a member key or
// an array index. The steps live on the walker's stack, so a valid body builds
// no path text at all; the text is made from them only when a check fails.
struct WireSchemaPathStep {
    // Null marks a step directly below the root.
    const WireSchemaPathStep* parent = nullptr;
    // Borrowed text: the field name or member key it views must outlive the step.
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;
};

// Goes up to the outermost step before appending anything, so the text reads from the root down:
// the steps features and 0 below the root hello give "hello.features[0]". The root name must
// already be in the text.
void appendWireSchemaPath(std::string& text, const WireSchemaPathStep* step) {
    if (step == nullptr) return;
    appendWireSchemaPath(text, step->parent);
    if (step->isIndex) {
        text.append("[").append(std::to_string(step->index)).append("]");
    } else {
        text.append(".").append(step->key);
    }
}

class Walker {
public:
    using Step = WireSchemaPathStep;

    Walker(const WireSchema& schema, std::string_view root) : schema_(schema), root_(root) {}

    // The object's members are kept in UTF-16 order and so are the fields, so
    // one walk down both pairs them up. A key that is no field is refused as
    // soon as it is met: every member before it was a field or skipped, so it
    // is the first unknown key. Any other problem waits until the members
    // after it are known to hold no unknown key, which is refused first.
    Expected<void, WireSchemaViolation> object(const WireJSONObject& object, const WireSchema::Fields& fields,
                                               std::span<const std::string_view> skippedKeys, const Step* at) {
        // For members a and c against fields a, b and c, the pair a matches, then c does not sort
        // before b, so b is absent: allowed if optional, otherwise "missing". Then c matches c.
        // Both sequences must share one order, or present fields would be taken for missing or
        // unknown.
        auto field = fields.begin();
        auto member = object.begin();
        while (true) {
            if (member != object.end() && field != fields.end() &&
                WireCanonicalJSON::sameKey(member->key, field->first)) {
                const Step step{at, field->first};
                if (auto result = value(member->value, field->second.type, &step); !result) {
                    // If member a has a bad value and a later member z is unknown, z is reported.
                    // Each enclosing object repeats this as the error returns, so an unknown key
                    // further out replaces a problem nested deeper.
                    return unknownKeyBefore(object, fields, skippedKeys, at, std::move(result).error());
                }
                ++member;
                ++field;
            } else if (member != object.end() &&
                       (field == fields.end() || WireCanonicalJSON::utf16Precedes(member->key, field->first))) {
                // This key sorts before the next field, or no field is left, so no later field can
                // match it.
                if (!isSkipped(member->key, skippedKeys)) return unknownKey(at, member->key);
                ++member;
            } else if (field != fields.end()) {
                // The field sorts before the current member, or the members have run out, so the
                // object does not hold it.
                if (!field->second.optional) {
                    const Step step{at, field->first};
                    return unknownKeyBefore(object, fields, skippedKeys, at, violationAt(&step, "missing"));
                }
                ++field;
            } else {
                return {};
            }
        }
    }

    Expected<void, WireSchemaViolation> value(const WireJSONValue& value, const WireSchema::FieldType& type,
                                              const Step* at) {
        using FieldType = WireSchema::FieldType;
        return std::visit(
            [&](const auto& rule) -> Expected<void, WireSchemaViolation> {
                using Rule = std::decay_t<decltype(rule)>;
                if constexpr (std::is_same_v<Rule, FieldType::Int> || std::is_same_v<Rule, FieldType::Number>) {
                    const double* number = value.number();
                    if (number == nullptr || !std::isfinite(*number)) return here(at, "expected number");
                    // 3.0 passes as an integer and 3.5 does not; JSON numbers arrive here as
                    // doubles either way.
                    if (std::is_same_v<Rule, FieldType::Int> && std::round(*number) != *number) {
                        return here(at, "expected integer");
                    }
                    if (!(rule.min <= *number && *number <= rule.max)) return here(at, "out of range");
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::String>) {
                    const std::string* text = value.string();
                    if (text == nullptr) return here(at, "expected string");
                    // The limits count UTF-8 bytes, not characters: "é" counts as 2. Testing them
                    // first also spares an over-long string the character scan.
                    const auto bytes = static_cast<std::int64_t>(text->size());
                    if (bytes < rule.minBytes || bytes > rule.maxBytes) return here(at, "length out of range");
                    if (!WireSchema::charsetAccepts(rule.charset, *text)) return here(at, "bad characters");
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::Enumeration>) {
                    const std::string* text = value.string();
                    const auto named = [&](const std::string& name) { return WireCanonicalJSON::sameKey(name, *text); };
                    // The null test must come first, because the lambda dereferences text.
                    if (text == nullptr || std::none_of(rule.values.begin(), rule.values.end(), named)) {
                        return here(at, "not in enum");
                    }
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::Bool>) {
                    if (value.boolean() == nullptr) return here(at, "expected bool");
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::Object>) {
                    const WireJSONObject* object = value.object();
                    const auto type = schema_.types.find(rule.typeName);
                    // A type name the schema does not define ends in the same refusal as a value
                    // that is not an object.
                    if (object == nullptr || type == schema_.types.end()) return here(at, "expected object");
                    // The same step is passed on, since it already names this object; its members
                    // add their own. Nothing is skipped here, so a tag-like member must be a
                    // declared field.
                    return this->object(*object, type->second, {}, at);
                } else if constexpr (std::is_same_v<Rule, FieldType::Array>) {
                    return array(value, rule, at);
                } else {
                    // A new kind of rule without a branch of its own stops the build here instead
                    // of being treated as a union.
                    static_assert(std::is_same_v<Rule, FieldType::Union>);
                    return wireUnion(value, rule, at);
                }
            },
            type.value);
    }

private:
    static bool isSkipped(std::string_view key, std::span<const std::string_view> skippedKeys) {
        return std::any_of(skippedKeys.begin(), skippedKeys.end(),
                           [&](std::string_view skipped) { return WireCanonicalJSON::sameKey(skipped, key); });
    }

    // The first member of the object that is neither a field nor skipped, in
    // key order, refused in place of the problem met further on; or that
    // problem when there is none.
    Violation unknownKeyBefore(const WireJSONObject& object, const WireSchema::Fields& fields,
                               std::span<const std::string_view> skippedKeys, const Step* at,
                               WireSchemaViolation problem) const {
        // Starts again from the first member, since the caller's position says nothing about the
        // members after the failure. Both sides are in the same order, so the field position only
        // moves forward.
        auto field = fields.begin();
        for (const WireJSONMember& member : object) {
            if (isSkipped(member.key, skippedKeys)) continue;
            while (field != fields.end() && WireCanonicalJSON::utf16Precedes(field->first, member.key)) ++field;
            if (field == fields.end() || field->first != member.key) return unknownKey(at, member.key);
        }
        return Unexpected(std::move(problem));
    }

    Violation unknownKey(const Step* at, std::string_view key) const {
        // The refused key becomes a last step, so the path names the member itself, as in
        // "hello.extra".
        const Step step{at, key};
        return here(&step, "unknown key");
    }

    Expected<void, WireSchemaViolation> array(const WireJSONValue& value, const WireSchema::FieldType::Array& rule,
                                              const Step* at) {
        const WireJSONArray* elements = value.array();
        if (elements == nullptr) return here(at, "expected array");
        // Checked before the elements, so an oversized array is refused without walking it.
        if (static_cast<std::int64_t>(elements->size()) > rule.maxItems) return here(at, "too many items");
        for (std::size_t index = 0; index < elements->size(); ++index) {
            const Step step{at, {}, index, true};
            if (auto result = this->value((*elements)[index], *rule.items, &step); !result) return result;
        }
        // Runs once every element has passed its own rule. Each string must come strictly after
        // the one before, so ["a", "b"] passes while ["b", "a"] and ["a", "a"] fail. The problem
        // is reported at the array, not at an element.
        if (rule.sorted) {
            const std::string* previous = nullptr;
            for (const WireJSONValue& element : *elements) {
                const std::string* text = element.string();
                // Elements that are not strings take no part in the ordering.
                if (text == nullptr) continue;
                if (previous != nullptr && !WireCanonicalJSON::utf16Precedes(*previous, *text)) {
                    return here(at, "not sorted and distinct");
                }
                previous = text;
            }
        }
        return {};
    }

    // The tag member's string picks the variant whose fields the rest of the object must match. A
    // missing tag, a tag that is not a string and an unlisted name all give "unknown variant" at
    // the tag's path.
    Expected<void, WireSchemaViolation> wireUnion(const WireJSONValue& value,
                                                  const WireSchema::FieldType::Union& rule, const Step* at) {
        const WireJSONObject* object = value.object();
        const auto wireUnion = schema_.unions.find(rule.unionName);
        if (object == nullptr || wireUnion == schema_.unions.end()) return here(at, "expected object");
        const std::string& tag = wireUnion->second.tag;
        const WireJSONValue* tagValue = object->find(tag);
        const std::string* variantName = tagValue ? tagValue->string() : nullptr;
        const auto variant =
            variantName ? wireUnion->second.variants.find(*variantName) : wireUnion->second.variants.end();
        if (variant == wireUnion->second.variants.end()) {
            const Step step{at, tag};
            return here(&step, "unknown variant");
        }
        // The tag has done its work and need not be among the variant's fields; without skipping
        // it, the walk would refuse it as an unknown key.
        const std::string_view tagKey(tag);
        return this->object(*object, variant->second.fields, std::span(&tagKey, 1), at);
    }

    // Copies the path out of the steps at once, because they are locals of calls that are about to
    // return.
    WireSchemaViolation violationAt(const Step* at, std::string problem) const {
        std::string path(root_);
        appendWireSchemaPath(path, at);
        return WireSchemaViolation{std::move(path), std::move(problem)};
    }

    Violation here(const Step* at, std::string problem) const {
        return Unexpected(violationAt(at, std::move(problem)));
    }

    const WireSchema& schema_;
    std::string_view root_;
};

}  // namespace

// Returns the schema's own name for the frame type on success. Until the type is known problems
// are placed at "frame"; after that the type name is the root of the path.
Expected<std::string, WireSchemaViolation> WireSchema::validateFrame(const WireJSONValue& body) const {
    const WireJSONObject* object = body.object();
    if (object == nullptr) return violation("frame", "expected object");
    const WireJSONValue* tag = object->find(frameTag);
    const std::string* typeName = tag ? tag->string() : nullptr;
    const auto frame = typeName ? frames.find(*typeName) : frames.end();
    if (frame == frames.end()) return violation("frame", "unknown type");
    if (auto result = validateFrameAs(*object, frame->first, frame->second); !result) {
        return Unexpected(std::move(result).error());
    }
    return frame->first;
}

Expected<void, WireSchemaViolation> WireSchema::validateFrameAs(const WireJSONObject& body, std::string_view typeName,
                                                                const Frame& frame) const {
    // Must come before the checks: they read a missing or mistyped member as 0 or empty, and
    // depend on this pass to have refused one that breaks the field rules.
    if (auto result = validateObject(body, frame.fields, typeName, frameTag); !result) return result;
    if (auto failed = runChecks(typeName, body, frame.checks)) return Unexpected(std::move(*failed));
    return {};
}

Expected<void, WireSchemaViolation> WireSchema::validateObject(const WireJSONObject& object, const Fields& fields,
                                                               std::string_view path,
                                                               std::optional<std::string_view> tagKey) const {
    // The span views the string_view inside the tagKey parameter, which lives until this call
    // returns.
    return validateObjectSkipping(object, fields, path,
                                  tagKey ? std::span(&*tagKey, 1) : std::span<const std::string_view>());
}

Expected<void, WireSchemaViolation> WireSchema::validateObjectSkipping(
    const WireJSONObject& object, const Fields& fields, std::string_view path,
    std::span<const std::string_view> skippedKeys) const {
    return Walker(*this, path).object(object, fields, skippedKeys, nullptr);
}

Expected<void, WireSchemaViolation> WireSchema::validateValue(const WireJSONValue& value, const FieldType& type,
                                                              std::string_view path) const {
    return Walker(*this, path).value(value, type, nullptr);
}

std::optional<WireSchemaViolation> WireSchema::runChecks(std::string_view frameType, const WireJSONObject& body,
                                                         const std::vector<std::string>& checks) {
    // Checks run in the listed order and the first problem ends the run.
    for (const std::string& check : checks) {
        std::optional<std::string> problem;
        if (check == "helloVersions") {
            problem = helloVersionsProblem(body);
        } else if (check == "rundownPage") {
            problem = rundownPageProblem(body);
        } else {
            // A name without a branch here fails the frame rather than passing unchecked, so a
            // check added to the schema needs its branch as well.
            problem = "unknown check " + check;
        }
        if (problem) return WireSchemaViolation{std::string(frameType), std::move(*problem)};
    }
    return std::nullopt;
}

bool WireSchema::charsetAccepts(Charset charset, std::string_view text) {
    switch (charset) {
        case Charset::id:
            // An empty id is refused even where the field's minBytes is 0; empty text is accepted
            // below.
            return !text.empty() && !hasNonIDCharacter(text);
        case Charset::text:
            return !hasDisallowedTextScalar(text);
    }
    // Reached only by a value outside the enumeration, which accepts nothing.
    return false;
}

bool WireSchema::hasNonIDCharacter(std::string_view text) {
    return !std::all_of(text.begin(), text.end(), isIDCharacter);
}

bool WireSchema::hasDisallowedTextScalar(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < length;) {
        // Printable ASCII, most of any text, needs no decoding: eight bytes
        // at a time while none is below 0x20 or at 0x7F and above. A flag may
        // spill past a flagged byte, never onto a clean word.
        if (length - i >= 8) {
            std::uint64_t word;
            // Copying the bytes allows any alignment. Byte order does not matter, since all eight
            // are tested alike.
            std::memcpy(&word, bytes + i, sizeof word);
            constexpr std::uint64_t ones = 0x0101010101010101;
            constexpr std::uint64_t highs = 0x8080808080808080;
            // Subtracting 0x20 sets the top bit of a byte below 0x20, and adding 1 sets it for
            // 0x7F. 'A' (0x41) gives 0x21 and 0x42, no flag; a newline (0x0A) gives 0xEA, a flag.
            // 0xFF wraps to 0 in the sum but still shows as 0xDF in the difference. A flag only
            // sends the word to the slower path below.
            if ((((word - ones * 0x20) | (word + ones)) & highs) == 0) {
                i += 8;
                continue;
            }
        }
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
            ++i;
            continue;
        }
        UChar32 scalar;
        // The macro moves i past the sequence it read, which is why the loop has no increment. It
        // gives a negative scalar for ill-formed UTF-8, including a sequence cut off by the end of
        // the text, and the next line refuses that.
        U8_NEXT(bytes, i, length, scalar);
        if (scalar < 0 || isDisallowedTextScalar(static_cast<char32_t>(scalar))) return true;
    }
    return false;
}

bool WireSchema::isDisallowedTextScalar(char32_t scalar) {
    return WireText::isDisallowedTextScalar(scalar);
}

}  // namespace vesk
