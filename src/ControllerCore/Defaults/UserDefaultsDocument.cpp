/*
 * Converts the user defaults to their JSON document and back. Encoding wraps each value in an
 * object whose one member names its kind, and decoding picks the type by that name, so both sides
 * must use the same kind names. Arrays and dictionaries recurse in both directions. Decoding
 * checks the document's frame first, then each value, and the first failure ends it with a
 * sentence for the caller.
 */
#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"

#include "Foundation/Base64.hpp"
#include "Foundation/Overloaded.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace vesk {
namespace {

using DefaultsJSON = nlohmann::ordered_json;

// Deeper documents are refused: nothing the application stores nests more than
// a few levels, and the decoder below recurses once per level.
constexpr int kDefaultsMaximumDepth = 64;

// In these initializers the inner pair starts with a string, so nlohmann::json builds an object
// with one member and not an array of two.
DefaultsJSON defaultsEncodedValue(const UserDefaultsValue& value) {
    return std::visit(
        Overloaded{
            [](bool flag) { return DefaultsJSON{{"bool", flag}}; },
            [](std::int64_t number) { return DefaultsJSON{{"int", number}}; },
            [](double number) {
                // JSON has no form for infinities and NaN; they are kept as text
                // so that the document stays readable.
                if (!std::isfinite(number)) return DefaultsJSON{{"string", std::to_string(number)}};
                // Only finite numbers get here. Infinity has gone out above as the text "inf", so
                // it reads back as a string and not as a number.
                return DefaultsJSON{{"real", number}};
            },
            [](const std::string& text) { return DefaultsJSON{{"string", text}}; },
            [](const UserDefaultsValue::Data& data) { return DefaultsJSON{{"data", Base64::encode(data.bytes)}}; },
            [](const UserDefaultsValue::Array& elements) {
                DefaultsJSON array = DefaultsJSON::array();
                for (const auto& element : elements) array.push_back(defaultsEncodedValue(element));
                return DefaultsJSON{{"array", std::move(array)}};
            },
            [](const UserDefaultsValue::Dictionary& entries) {
                DefaultsJSON object = DefaultsJSON::object();
                for (const auto& [key, element] : entries) object[key] = defaultsEncodedValue(element);
                return DefaultsJSON{{"dict", std::move(object)}};
            },
        },
        value.storage());
}

std::optional<UserDefaultsValue> defaultsDecodedValue(const DefaultsJSON& json, int depth) {
    // The outermost value has depth 1, so a value at depth 64 is still read and one at 65 is
    // refused. The size test also makes begin() below valid to use.
    if (depth > kDefaultsMaximumDepth || !json.is_object() || json.size() != 1) return std::nullopt;
    const auto first = json.begin();
    const std::string& kind = first.key();
    const DefaultsJSON& content = first.value();
    if (kind == "bool") {
        if (!content.is_boolean()) return std::nullopt;
        return UserDefaultsValue::boolean(content.get<bool>());
    }
    if (kind == "int") {
        // The parser stores integers without a minus sign as unsigned, so -3 takes this branch and
        // 3 the next one.
        if (content.is_number_integer() && !content.is_number_unsigned()) {
            return UserDefaultsValue::integer(content.get<std::int64_t>());
        }
        // The largest std::int64_t, 9223372036854775807, is accepted. One more is refused, since
        // the cast would turn it into a negative number.
        if (content.is_number_unsigned() &&
            content.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return UserDefaultsValue::integer(static_cast<std::int64_t>(content.get<std::uint64_t>()));
        }
        return std::nullopt;
    }
    if (kind == "real") {
        // is_number also accepts integers, so {"real":1} is read as 1.0.
        if (!content.is_number() || !std::isfinite(content.get<double>())) return std::nullopt;
        return UserDefaultsValue::number(content.get<double>());
    }
    if (kind == "string") {
        if (!content.is_string()) return std::nullopt;
        return UserDefaultsValue::text(content.get<std::string>());
    }
    if (kind == "data") {
        if (!content.is_string()) return std::nullopt;
        auto bytes = Base64::decode(content.get_ref<const std::string&>());
        if (!bytes) return std::nullopt;
        return UserDefaultsValue::data(std::move(*bytes));
    }
    if (kind == "array") {
        if (!content.is_array()) return std::nullopt;
        UserDefaultsValue::Array elements;
        elements.reserve(content.size());
        for (const auto& element : content) {
            auto decoded = defaultsDecodedValue(element, depth + 1);
            // One bad element fails the whole array, and through the recursion every container
            // around it.
            if (!decoded) return std::nullopt;
            elements.push_back(std::move(*decoded));
        }
        return UserDefaultsValue::array(std::move(elements));
    }
    if (kind == "dict") {
        if (!content.is_object()) return std::nullopt;
        UserDefaultsValue::Dictionary entries;
        for (const auto& [key, element] : content.items()) {
            auto decoded = defaultsDecodedValue(element, depth + 1);
            if (!decoded) return std::nullopt;
            entries.insert_or_assign(key, std::move(*decoded));
        }
        return UserDefaultsValue::dictionary(std::move(entries));
    }
    return std::nullopt;
}

}  // namespace

Bytes UserDefaultsDocument::encode(const Values& values) {
    DefaultsJSON entries = DefaultsJSON::object();
    // Values is sorted by key and ordered_json keeps insertion order, so the top-level keys come
    // out sorted.
    for (const auto& [key, value] : values) entries[key] = defaultsEncodedValue(value);
    const DefaultsJSON document{{"version", currentVersion}, {"values", std::move(entries)}};
    // The replace handler matters: with the default one, dump throws on text that is not UTF-8.
    return bytesOf(document.dump(-1, ' ', false, DefaultsJSON::error_handler_t::replace));
}

Expected<UserDefaultsDocument::Values, std::string> UserDefaultsDocument::decode(ByteView bytes) {
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    // With exceptions off, malformed text, empty input included, gives a discarded value instead
    // of a throw.
    const DefaultsJSON json = DefaultsJSON::parse(begin, begin + bytes.size(), nullptr, false);
    if (json.is_discarded()) return Unexpected(std::string("it is not well-formed JSON"));
    if (!json.is_object()) return Unexpected(std::string("it is not a JSON object"));
    const auto version = json.find("version");
    // The type is tested before the number is read, because get would throw on a string. A version
    // written as 1.0 is a floating-point number and is refused too.
    if (version == json.end() || !version->is_number_integer() || version->get<std::int64_t>() != currentVersion) {
        return Unexpected(std::string("its version is not 1"));
    }
    const auto entries = json.find("values");
    if (entries == json.end() || !entries->is_object()) return Unexpected(std::string("it has no values object"));
    Values values;
    for (const auto& [key, element] : entries->items()) {
        auto decoded = defaultsDecodedValue(element, 1);
        if (!decoded) return Unexpected("the value of \"" + key + "\" is not understood");
        values.insert_or_assign(key, std::move(*decoded));
    }
    return values;
}

}  // namespace vesk
