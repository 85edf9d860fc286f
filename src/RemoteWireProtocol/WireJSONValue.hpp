#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

class WireJSONValue;
struct WireJSONMember;

namespace WireCanonicalJSON {
class ParsedTree;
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
    friend class WireCanonicalJSON::ParsedTree;
    struct AlreadyOrdered {};
    WireJSONObject(AlreadyOrdered, std::vector<WireJSONMember> members);

    std::size_t lowerBound(std::string_view key) const;

    std::vector<WireJSONMember> members_;
};

// One JSON value: null, boolean, number (a double; booleans are never
// numbers), string (UTF-8), array or object.
//
// A tagged union of its own rather than a std::variant: every value of a
// parsed or built tree is constructed, moved and destroyed, and a switch on
// the tag, inline, with nothing to do for a scalar, costs less than the
// variant's visits through a table of functions.
class WireJSONValue {
public:
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    WireJSONValue() {}
    WireJSONValue(std::nullptr_t) {}
    WireJSONValue(bool value) : kind_(Kind::boolean), boolean_(value) {}
    template <typename N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
    WireJSONValue(N value) : kind_(Kind::number), number_(static_cast<double>(value)) {}
    WireJSONValue(const char* value) : kind_(Kind::string), string_(value) {}
    WireJSONValue(std::string_view value) : kind_(Kind::string), string_(value) {}
    WireJSONValue(std::string value) : kind_(Kind::string), string_(std::move(value)) {}
    WireJSONValue(WireJSONArray value) : kind_(Kind::array), array_(std::move(value)) {}
    WireJSONValue(WireJSONObject value) : kind_(Kind::object), object_(std::move(value)) {}

    WireJSONValue(const WireJSONValue& other) : kind_(Kind::null) { constructFrom(other); }
    WireJSONValue(WireJSONValue&& other) noexcept : kind_(Kind::null) { constructFrom(std::move(other)); }
    WireJSONValue& operator=(const WireJSONValue& other) {
        if (this != &other) *this = WireJSONValue(other);
        return *this;
    }
    // The other value may sit inside this one (a member of this object, say):
    // it is taken out before this one lets go of what it holds.
    WireJSONValue& operator=(WireJSONValue&& other) noexcept {
        if (this == &other) return *this;
        if (!holdsHeap()) {
            constructFrom(std::move(other));
        } else {
            WireJSONValue taken(std::move(other));
            destroy();
            constructFrom(std::move(taken));
        }
        return *this;
    }
    ~WireJSONValue() { destroy(); }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }

    // Each accessor gives the content when the value is of that kind, else null.
    const bool* boolean() const { return kind_ == Kind::boolean ? &boolean_ : nullptr; }
    const double* number() const { return kind_ == Kind::number ? &number_ : nullptr; }
    const std::string* string() const { return kind_ == Kind::string ? &string_ : nullptr; }
    const WireJSONArray* array() const { return kind_ == Kind::array ? &array_ : nullptr; }
    const WireJSONObject* object() const { return kind_ == Kind::object ? &object_ : nullptr; }
    WireJSONArray* array() { return kind_ == Kind::array ? &array_ : nullptr; }
    WireJSONObject* object() { return kind_ == Kind::object ? &object_ : nullptr; }

    friend bool operator==(const WireJSONValue& a, const WireJSONValue& b);

private:
    // The parser builds each value in place, in a slot that holds nothing yet.
    friend class WireCanonicalJSON::ParsedTree;

    bool holdsHeap() const { return kind_ >= Kind::string; }

    void destroy() {
        switch (kind_) {
            case Kind::null:
            case Kind::boolean:
            case Kind::number:
                break;
            case Kind::string:
                string_.~basic_string();
                break;
            case Kind::array:
                array_.~WireJSONArray();
                break;
            case Kind::object:
                object_.~WireJSONObject();
                break;
        }
        kind_ = Kind::null;
    }

    // Into a value that holds nothing; the other value's content is moved
    // from when it is given as an rvalue, else copied.
    template <typename Other>
    void constructFrom(Other&& other) {
        switch (other.kind_) {
            case Kind::null:
                break;
            case Kind::boolean:
                boolean_ = other.boolean_;
                break;
            case Kind::number:
                number_ = other.number_;
                break;
            case Kind::string:
                new (&string_) std::string(std::forward<Other>(other).string_);
                break;
            case Kind::array:
                new (&array_) WireJSONArray(std::forward<Other>(other).array_);
                break;
            case Kind::object:
                new (&object_) WireJSONObject(std::forward<Other>(other).object_);
                break;
        }
        kind_ = other.kind_;
    }

    Kind kind_ = Kind::null;
    union {
        bool boolean_;
        double number_;
        std::string string_;
        WireJSONArray array_;
        WireJSONObject object_;
    };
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

inline bool operator==(const WireJSONValue& a, const WireJSONValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case WireJSONValue::Kind::null:
            return true;
        case WireJSONValue::Kind::boolean:
            return a.boolean_ == b.boolean_;
        case WireJSONValue::Kind::number:
            return a.number_ == b.number_;
        case WireJSONValue::Kind::string:
            return a.string_ == b.string_;
        case WireJSONValue::Kind::array:
            return a.array_ == b.array_;
        case WireJSONValue::Kind::object:
            return a.object_ == b.object_;
    }
    return false;
}

}  // namespace vesk
