#pragma once

#include "Foundation/Bytes.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// One value kept in the user defaults: a Boolean, an integer, a real number, a
// text, a data value (raw bytes), an array or a dictionary of further values.
// Text and data are different kinds: a reader asking for one never gets the other.
class UserDefaultsValue {
public:
    struct Data {
        Bytes bytes;
        friend bool operator==(const Data&, const Data&) = default;
    };
    using Array = std::vector<UserDefaultsValue>;
    using Dictionary = std::map<std::string, UserDefaultsValue>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary>;

    UserDefaultsValue() = default;
    explicit UserDefaultsValue(Storage storage) : storage_(std::move(storage)) {}

    static UserDefaultsValue boolean(bool value) { return UserDefaultsValue(Storage(std::in_place_index<0>, value)); }
    static UserDefaultsValue integer(std::int64_t value) {
        return UserDefaultsValue(Storage(std::in_place_index<1>, value));
    }
    static UserDefaultsValue number(double value) { return UserDefaultsValue(Storage(std::in_place_index<2>, value)); }
    static UserDefaultsValue text(std::string value) {
        return UserDefaultsValue(Storage(std::in_place_index<3>, std::move(value)));
    }
    static UserDefaultsValue data(Bytes bytes) { return UserDefaultsValue(Storage(Data{std::move(bytes)})); }
    static UserDefaultsValue array(Array elements) { return UserDefaultsValue(Storage(std::move(elements))); }
    static UserDefaultsValue dictionary(Dictionary entries) { return UserDefaultsValue(Storage(std::move(entries))); }
    static UserDefaultsValue stringArray(const std::vector<std::string>& texts);
    static UserDefaultsValue stringDictionary(const std::map<std::string, std::string>& texts);

    const Storage& storage() const { return storage_; }

    // Each reader gives the value only when it is of that kind. The two compound
    // readers are defensive: an array counts only when every element is text, a
    // dictionary only when every value is text.
    std::optional<bool> asBoolean() const;
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asNumber() const;
    std::optional<std::string> asText() const;
    std::optional<Bytes> asData() const;
    std::optional<std::vector<std::string>> asStringArray() const;
    std::optional<std::map<std::string, std::string>> asStringDictionary() const;

    friend bool operator==(const UserDefaultsValue&, const UserDefaultsValue&) = default;

private:
    Storage storage_{false};
};

}  // namespace vesk
