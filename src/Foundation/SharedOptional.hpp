#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace vesk {

// An optional value that copies share: a copy costs a reference count, not a
// copy of the value. Immutable once made, so sharing is safe on one thread.
// Two values are equal when both are empty, when they share one value (a
// pointer comparison), or else when the values compare equal.
template <class T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): stands in for std::optional
    SharedOptional(T value)            // NOLINT(google-explicit-constructor)
        : value_(std::make_shared<const T>(std::move(value))) {}
    SharedOptional(const std::optional<T>& value)  // NOLINT(google-explicit-constructor)
        : value_(value ? std::make_shared<const T>(*value) : nullptr) {}
    SharedOptional(std::optional<T>&& value)  // NOLINT(google-explicit-constructor)
        : value_(value ? std::make_shared<const T>(std::move(*value)) : nullptr) {}

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return value_ != nullptr; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    std::optional<T> toOptional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
    // Whether the two share one value (or are both empty).
    bool sharesWith(const SharedOptional& other) const { return value_ == other.value_; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (a.value_ == b.value_) return true;
        if (!a.value_ || !b.value_) return false;
        return *a.value_ == *b.value_;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.value_; }

private:
    std::shared_ptr<const T> value_;
};

}  // namespace vesk
