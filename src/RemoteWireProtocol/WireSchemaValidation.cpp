#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

namespace vesk {
namespace {

using Violation = Unexpected<WireSchemaViolation>;

Violation violation(std::string path, std::string problem) {
    return Unexpected(WireSchemaViolation{std::move(path), std::move(problem)});
}

bool isIDCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == ':' || c == '-';
}

// A member read as an integer (cut toward zero); a missing or non-numeric
// member counts as 0. Kept as a double so that no body can overflow it.
double integerAt(const WireJSONObject& body, std::string_view key) {
    const WireJSONValue* value = body.find(key);
    const double* number = value ? value->number() : nullptr;
    return number && std::isfinite(*number) ? std::trunc(*number) : 0;
}

std::optional<std::string> helloVersionsProblem(const WireJSONObject& body) {
    const double protocolVersion = integerAt(body, "protocolVersion");
    const WireJSONValue* min = body.find("minProtocolVersion");
    const bool hasMin = min != nullptr && min->number() != nullptr;
    const double floor = hasMin ? integerAt(body, "minProtocolVersion") : 0;
    if (protocolVersion < floor) return "minProtocolVersion exceeds protocolVersion";
    return std::nullopt;
}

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
        return "page does not hold exactly the rows at its offset";
    }
    std::set<std::string_view> ids;
    if (beats) {
        for (const WireJSONValue& beat : *beats) {
            const WireJSONObject* summary = beat.object();
            const WireJSONValue* id = summary ? summary->find("id") : nullptr;
            if (id && id->string()) ids.insert(*id->string());
        }
    }
    if (static_cast<double>(ids.size()) != rows) return "duplicate beat id";
    return std::nullopt;
}

// Walks a body with one path buffer: each level appends its segment and cuts
// it off again, so a valid body builds no path strings.
class Walker {
public:
    Walker(const WireSchema& schema, std::string_view path) : schema_(schema), path_(path) {}

    Expected<void, WireSchemaViolation> object(const WireJSONObject& object, const WireSchema::Fields& fields,
                                               std::span<const std::string_view> skippedKeys) {
        // The object keeps its members in UTF-16 order and the fields are kept
        // in the same order, so one walk down both pairs them up: the first
        // unknown key met is the first in that order.
        auto field = fields.begin();
        for (const WireJSONMember& member : object) {
            if (std::find(skippedKeys.begin(), skippedKeys.end(), member.key) != skippedKeys.end()) continue;
            while (field != fields.end() && WireCanonicalJSON::utf16Precedes(field->first, member.key)) ++field;
            if (field == fields.end() || field->first != member.key) {
                return violation(path_ + "." + member.key, "unknown key");
            }
        }
        auto member = object.begin();
        for (const auto& [name, field] : fields) {
            while (member != object.end() && WireCanonicalJSON::utf16Precedes(member->key, name)) ++member;
            const WireJSONValue* value = member != object.end() && member->key == name ? &member->value : nullptr;
            const std::size_t mark = path_.size();
            path_.append(".").append(name);
            if (value != nullptr) {
                if (auto result = this->value(*value, field.type); !result) return result;
            } else if (!field.optional) {
                return here("missing");
            }
            path_.resize(mark);
        }
        return {};
    }

    Expected<void, WireSchemaViolation> value(const WireJSONValue& value, const WireSchema::FieldType& type) {
        using FieldType = WireSchema::FieldType;
        return std::visit(
            [&](const auto& rule) -> Expected<void, WireSchemaViolation> {
                using Rule = std::decay_t<decltype(rule)>;
                if constexpr (std::is_same_v<Rule, FieldType::Int> || std::is_same_v<Rule, FieldType::Number>) {
                    const double* number = value.number();
                    if (number == nullptr || !std::isfinite(*number)) return here("expected number");
                    if (std::is_same_v<Rule, FieldType::Int> && std::round(*number) != *number) {
                        return here("expected integer");
                    }
                    if (!(rule.min <= *number && *number <= rule.max)) return here("out of range");
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::String>) {
                    const std::string* text = value.string();
                    if (text == nullptr) return here("expected string");
                    const auto bytes = static_cast<std::int64_t>(text->size());
                    if (bytes < rule.minBytes || bytes > rule.maxBytes) return here("length out of range");
                    if (!WireSchema::charsetAccepts(rule.charset, *text)) return here("bad characters");
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::Enumeration>) {
                    const std::string* text = value.string();
                    if (text == nullptr ||
                        std::find(rule.values.begin(), rule.values.end(), *text) == rule.values.end()) {
                        return here("not in enum");
                    }
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::Bool>) {
                    if (value.boolean() == nullptr) return here("expected bool");
                    return {};
                } else if constexpr (std::is_same_v<Rule, FieldType::Object>) {
                    const WireJSONObject* object = value.object();
                    const auto type = schema_.types.find(rule.typeName);
                    if (object == nullptr || type == schema_.types.end()) return here("expected object");
                    return this->object(*object, type->second, {});
                } else if constexpr (std::is_same_v<Rule, FieldType::Array>) {
                    return array(value, rule);
                } else {
                    static_assert(std::is_same_v<Rule, FieldType::Union>);
                    return wireUnion(value, rule);
                }
            },
            type.value);
    }

private:
    Expected<void, WireSchemaViolation> array(const WireJSONValue& value, const WireSchema::FieldType::Array& rule) {
        const WireJSONArray* elements = value.array();
        if (elements == nullptr) return here("expected array");
        if (static_cast<std::int64_t>(elements->size()) > rule.maxItems) return here("too many items");
        const std::size_t mark = path_.size();
        for (std::size_t index = 0; index < elements->size(); ++index) {
            path_.append("[").append(std::to_string(index)).append("]");
            if (auto result = this->value((*elements)[index], *rule.items); !result) return result;
            path_.resize(mark);
        }
        if (rule.sorted) {
            const std::string* previous = nullptr;
            for (const WireJSONValue& element : *elements) {
                const std::string* text = element.string();
                if (text == nullptr) continue;
                if (previous != nullptr && !WireCanonicalJSON::utf16Precedes(*previous, *text)) {
                    return here("not sorted and distinct");
                }
                previous = text;
            }
        }
        return {};
    }

    Expected<void, WireSchemaViolation> wireUnion(const WireJSONValue& value,
                                                  const WireSchema::FieldType::Union& rule) {
        const WireJSONObject* object = value.object();
        const auto wireUnion = schema_.unions.find(rule.unionName);
        if (object == nullptr || wireUnion == schema_.unions.end()) return here("expected object");
        const std::string& tag = wireUnion->second.tag;
        const WireJSONValue* tagValue = object->find(tag);
        const std::string* variantName = tagValue ? tagValue->string() : nullptr;
        const auto variant =
            variantName ? wireUnion->second.variants.find(*variantName) : wireUnion->second.variants.end();
        if (variant == wireUnion->second.variants.end()) return violation(path_ + "." + tag, "unknown variant");
        const std::string_view tagKey(tag);
        return this->object(*object, variant->second.fields, std::span(&tagKey, 1));
    }

    Violation here(std::string problem) const { return violation(path_, std::move(problem)); }

    const WireSchema& schema_;
    std::string path_;
};

}  // namespace

Expected<std::string, WireSchemaViolation> WireSchema::validateFrame(const WireJSONValue& body) const {
    const WireJSONObject* object = body.object();
    if (object == nullptr) return violation("frame", "expected object");
    const WireJSONValue* tag = object->find(frameTag);
    const std::string* typeName = tag ? tag->string() : nullptr;
    const auto frame = typeName ? frames.find(*typeName) : frames.end();
    if (frame == frames.end()) return violation("frame", "unknown type");

    if (auto result = validateObject(*object, frame->second.fields, frame->first, frameTag); !result) {
        return Unexpected(std::move(result).error());
    }
    if (auto failed = runChecks(frame->first, *object, frame->second.checks)) return Unexpected(std::move(*failed));
    return frame->first;
}

Expected<void, WireSchemaViolation> WireSchema::validateObject(const WireJSONObject& object, const Fields& fields,
                                                               std::string_view path,
                                                               std::optional<std::string_view> tagKey) const {
    return validateObjectSkipping(object, fields, path,
                                  tagKey ? std::span(&*tagKey, 1) : std::span<const std::string_view>());
}

Expected<void, WireSchemaViolation> WireSchema::validateObjectSkipping(
    const WireJSONObject& object, const Fields& fields, std::string_view path,
    std::span<const std::string_view> skippedKeys) const {
    return Walker(*this, path).object(object, fields, skippedKeys);
}

Expected<void, WireSchemaViolation> WireSchema::validateValue(const WireJSONValue& value, const FieldType& type,
                                                              std::string_view path) const {
    return Walker(*this, path).value(value, type);
}

std::optional<WireSchemaViolation> WireSchema::runChecks(std::string_view frameType, const WireJSONObject& body,
                                                         const std::vector<std::string>& checks) {
    for (const std::string& check : checks) {
        std::optional<std::string> problem;
        if (check == "helloVersions") {
            problem = helloVersionsProblem(body);
        } else if (check == "rundownPage") {
            problem = rundownPageProblem(body);
        } else {
            problem = "unknown check " + check;
        }
        if (problem) return WireSchemaViolation{std::string(frameType), std::move(*problem)};
    }
    return std::nullopt;
}

bool WireSchema::charsetAccepts(Charset charset, std::string_view text) {
    switch (charset) {
        case Charset::id:
            return !text.empty() && !hasNonIDCharacter(text);
        case Charset::text:
            return !hasDisallowedTextScalar(text);
    }
    return false;
}

bool WireSchema::hasNonIDCharacter(std::string_view text) {
    return !std::all_of(text.begin(), text.end(), isIDCharacter);
}

bool WireSchema::hasDisallowedTextScalar(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < length;) {
        // Printable ASCII, most of any text, needs no decoding.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
            ++i;
            continue;
        }
        UChar32 scalar;
        U8_NEXT(bytes, i, length, scalar);
        if (scalar < 0 || isDisallowedTextScalar(static_cast<char32_t>(scalar))) return true;
    }
    return false;
}

bool WireSchema::isDisallowedTextScalar(char32_t scalar) {
    return WireText::isDisallowedTextScalar(scalar);
}

}  // namespace vesk
