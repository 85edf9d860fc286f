#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vesk {

class WireJSONValue;
struct WireJSONMember;

namespace WireCanonicalJSON {
class ParsedMembers;
}

using WireJSONArray = std::vector<WireJSONValue>;

// An object of the wire's JSON model: unique string keys, kept in ascending
// UTF-16 code-unit order, which is the order the canonical form writes them
// in. Keeping them sorted lets the parser append as it reads and the writer
// walk the members without sorting.
class WireJSONObject {
public:
    using const_iterator = std::vector<WireJSONMember>::const_iterator;
    using iterator = std::vector<WireJSONMember>::iterator;

    // The special members are defined below, where the member type is
    // complete; the value's variant needs them before that.
    WireJSONObject();
    WireJSONObject(std::initializer_list<WireJSONMember> members);
    // The members in key order, whatever order they come in; of members that
    // share a key, the last one given stays, as with set.
    explicit WireJSONObject(std::vector<WireJSONMember> members);
    WireJSONObject(const WireJSONObject&);
    WireJSONObject(WireJSONObject&&) noexcept;
    WireJSONObject& operator=(const WireJSONObject&);
    WireJSONObject& operator=(WireJSONObject&&) noexcept;
    ~WireJSONObject();

    std::size_t size() const;
    bool empty() const;
    void reserve(std::size_t count);
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();

    const WireJSONValue* find(std::string_view key) const;
    // The member with the key, or null.
    const WireJSONMember* findMember(std::string_view key) const;
    WireJSONValue* find(std::string_view key);
    bool contains(std::string_view key) const;

    // Inserts the member, or replaces the value of the member with that key.
    void set(std::string key, WireJSONValue value);
    // The value under the key, inserting null when the key is new.
    WireJSONValue& operator[](std::string_view key);
    bool erase(std::string_view key);

    // Appends a member whose key must sort after every key already present;
    // returns false, leaving the object unchanged, when it does not.
    bool appendInOrder(std::string key, WireJSONValue value);

    friend bool operator==(const WireJSONObject& a, const WireJSONObject& b);

private:
    // The parser checks each key against the one before it as it reads, so it
    // hands over its members as they are instead of having them checked again.
    friend class WireCanonicalJSON::ParsedMembers;
    struct AlreadyOrdered {};
    WireJSONObject(AlreadyOrdered, std::vector<WireJSONMember> members);

    std::size_t lowerBound(std::string_view key) const;

    std::vector<WireJSONMember> members_;
};

// One JSON value: null, boolean, number (a double; booleans are never
// numbers), string (UTF-8), array or object.
class WireJSONValue {
public:
    enum class Kind { null, boolean, number, string, array, object };

    WireJSONValue() = default;
    WireJSONValue(std::nullptr_t) {}
    WireJSONValue(bool value) : storage_(value) {}
    template <typename N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
    WireJSONValue(N value) : storage_(static_cast<double>(value)) {}
    WireJSONValue(const char* value) : storage_(std::string(value)) {}
    WireJSONValue(std::string_view value) : storage_(std::string(value)) {}
    WireJSONValue(std::string value) : storage_(std::move(value)) {}
    WireJSONValue(WireJSONArray value) : storage_(std::move(value)) {}
    WireJSONValue(WireJSONObject value) : storage_(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // Each accessor gives the content when the value is of that kind, else null.
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const double* number() const { return std::get_if<double>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const WireJSONArray* array() const { return std::get_if<WireJSONArray>(&storage_); }
    const WireJSONObject* object() const { return std::get_if<WireJSONObject>(&storage_); }
    WireJSONArray* array() { return std::get_if<WireJSONArray>(&storage_); }
    WireJSONObject* object() { return std::get_if<WireJSONObject>(&storage_); }

    friend bool operator==(const WireJSONValue& a, const WireJSONValue& b) { return a.storage_ == b.storage_; }

private:
    std::variant<std::nullptr_t, bool, double, std::string, WireJSONArray, WireJSONObject> storage_;
};

struct WireJSONMember {
    std::string key;
    WireJSONValue value;

    friend bool operator==(const WireJSONMember&, const WireJSONMember&) = default;
};

inline WireJSONObject::WireJSONObject() = default;
inline WireJSONObject::WireJSONObject(AlreadyOrdered, std::vector<WireJSONMember> members)
    : members_(std::move(members)) {}
inline WireJSONObject::WireJSONObject(const WireJSONObject&) = default;
inline WireJSONObject::WireJSONObject(WireJSONObject&&) noexcept = default;
inline WireJSONObject& WireJSONObject::operator=(const WireJSONObject&) = default;
inline WireJSONObject& WireJSONObject::operator=(WireJSONObject&&) noexcept = default;
inline WireJSONObject::~WireJSONObject() = default;
inline std::size_t WireJSONObject::size() const {
    return members_.size();
}
inline bool WireJSONObject::empty() const {
    return members_.empty();
}
inline void WireJSONObject::reserve(std::size_t count) {
    members_.reserve(count);
}
inline WireJSONObject::const_iterator WireJSONObject::begin() const {
    return members_.begin();
}
inline WireJSONObject::const_iterator WireJSONObject::end() const {
    return members_.end();
}
inline WireJSONObject::iterator WireJSONObject::begin() {
    return members_.begin();
}
inline WireJSONObject::iterator WireJSONObject::end() {
    return members_.end();
}
inline bool WireJSONObject::contains(std::string_view key) const {
    return find(key) != nullptr;
}

}  // namespace vesk
