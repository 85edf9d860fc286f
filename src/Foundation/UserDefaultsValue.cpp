/*
 * Converts between the variant-backed settings value and plain C++ types: builders wrap each text
 * as an element value, and readers hand out a copy when the stored alternative fits and nothing
 * otherwise. Nothing is parsed or coerced between kinds, except that an integer can be read as a
 * number.
 */
#include "Foundation/UserDefaultsValue.hpp"

namespace vesk {

UserDefaultsValue UserDefaultsValue::stringArray(const std::vector<std::string>& texts) {
    Array elements;
    elements.reserve(texts.size());
    for (const auto& text : texts) elements.push_back(UserDefaultsValue::text(text));
    return array(std::move(elements));
}

UserDefaultsValue UserDefaultsValue::stringDictionary(const std::map<std::string, std::string>& texts) {
    Dictionary entries;
    for (const auto& [key, text] : texts) entries.emplace(key, UserDefaultsValue::text(text));
    return dictionary(std::move(entries));
}

std::optional<bool> UserDefaultsValue::asBoolean() const {
    if (const auto* value = std::get_if<bool>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaultsValue::asInteger() const {
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<double> UserDefaultsValue::asNumber() const {
    if (const auto* value = std::get_if<double>(&storage_)) return *value;
    // A stored integer satisfies a reader of real numbers, so integer 3 reads as 3.0, while
    // asInteger() gives nothing for a stored 3.0. Magnitudes above 2^53 may be rounded.
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<std::string> UserDefaultsValue::asText() const {
    if (const auto* value = std::get_if<std::string>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<Bytes> UserDefaultsValue::asData() const {
    if (const auto* value = std::get_if<Data>(&storage_)) return value->bytes;
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaultsValue::asStringArray() const {
    const auto* elements = std::get_if<Array>(&storage_);
    if (elements == nullptr) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(elements->size());
    for (const auto& element : *elements) {
        auto text = element.asText();
        // One element of another kind voids the whole result, so a caller never gets a shortened
        // list; an empty array still reads as an empty list.
        if (!text) return std::nullopt;
        texts.push_back(std::move(*text));
    }
    return texts;
}

std::optional<std::map<std::string, std::string>> UserDefaultsValue::asStringDictionary() const {
    const auto* entries = std::get_if<Dictionary>(&storage_);
    if (entries == nullptr) return std::nullopt;
    std::map<std::string, std::string> texts;
    for (const auto& [key, element] : *entries) {
        auto text = element.asText();
        // As with arrays, a text under a and an integer under b give nothing, rather than a
        // dictionary with only a.
        if (!text) return std::nullopt;
        texts.emplace(key, std::move(*text));
    }
    return texts;
}

}  // namespace vesk
