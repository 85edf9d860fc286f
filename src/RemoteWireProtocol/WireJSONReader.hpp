#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vesk {

// Reads typed members out of one JSON object and keeps the first failure.
// Once a read has failed the later ones do nothing, so a decoder reads every
// key it needs and asks for the failure once at the end. Nothing is clamped
// or range-checked here.
class WireJSONReader {
public:
    explicit WireJSONReader(const WireJSONValue& value);

    // The member under the key, or null when it is absent (or the value is
    // not an object). A record reading its members in the object's key order
    // asks next for the member after the last one found: that one is tried
    // inline, before any search.
    const WireJSONValue* member(std::string_view key) const {
        if (object_ != nullptr && next_ < object_->size()) {
            const WireJSONMember& next = *(object_->begin() + static_cast<std::ptrdiff_t>(next_));
            if (WireCanonicalJSON::sameKey(next.key, key)) {
                ++next_;
                return &next.value;
            }
        }
        return search(key);
    }

    // A string, number, integer or bool; an enumeration by its wire name; or
    // a record by its own fromJSON.
    template <typename T>
    void read(std::string_view key, T& out) {
        if (const WireJSONValue* value = required(key)) take(key, *value, out);
    }

    // Absent stays absent; a present member is read as above, found once.
    template <typename T>
    void readOptional(std::string_view key, std::optional<T>& out) {
        if (failure_) return;
        const WireJSONValue* value = member(key);
        if (value == nullptr) return;
        T taken{};
        take(key, *value, taken);
        if (!failure_) out = std::move(taken);
    }

    // A number that is whole and inside the signed 64-bit range, as an integer.
    static std::optional<std::int64_t> integer(const WireJSONValue& value);

    void fail(std::string path, std::string problem);
    const std::optional<WireDecodingError>& failure() const { return failure_; }

    // The value when every read succeeded, else the first failure.
    template <typename T>
    Expected<std::remove_cvref_t<T>, WireDecodingError> finish(T&& value) const {
        if (failure_) return Unexpected(*failure_);
        return std::forward<T>(value);
    }

private:
    const WireJSONValue* search(std::string_view key) const;
    const WireJSONValue* required(std::string_view key);
    void failNested(std::string_view key, const WireDecodingError& inner);

    // The member's value, read into out, or the failure named by its key.
    void take(std::string_view key, const WireJSONValue& value, std::string& out);
    void take(std::string_view key, const WireJSONValue& value, double& out);
    void take(std::string_view key, const WireJSONValue& value, std::int64_t& out);
    void take(std::string_view key, const WireJSONValue& value, bool& out);
    template <typename T>
    void take(std::string_view key, const WireJSONValue& value, T& out) {
        if constexpr (std::is_enum_v<T>) {
            const std::string* text = value.string();
            if (text == nullptr) return fail(std::string(key), "expected string");
            const std::optional<T> parsed = fromRawValue<T>(*text);
            if (!parsed) return fail(std::string(key), "unknown value");
            out = *parsed;
        } else {
            auto decoded = T::fromJSON(value);
            if (!decoded) return failNested(key, decoded.error());
            out = std::move(*decoded);
        }
    }

    const WireJSONObject* object_ = nullptr;
    // The position after the member last found.
    mutable std::size_t next_ = 0;
    std::optional<WireDecodingError> failure_;
};

}  // namespace vesk
