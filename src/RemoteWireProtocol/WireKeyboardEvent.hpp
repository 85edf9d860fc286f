#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// A set of modifier keys. Only the four low bits of the raw integer count;
// every way of making a set drops the others.
class WireKeyModifiers {
public:
    static const WireKeyModifiers shift;
    static const WireKeyModifiers control;
    static const WireKeyModifiers option;
    static const WireKeyModifiers command;

    constexpr WireKeyModifiers() = default;
    constexpr explicit WireKeyModifiers(std::int64_t rawValue) : rawValue_(rawValue & validBits) {}
    constexpr WireKeyModifiers(std::initializer_list<WireKeyModifiers> options) {
        for (WireKeyModifiers each : options) rawValue_ |= each.rawValue_;
    }

    constexpr std::int64_t rawValue() const { return rawValue_; }
    constexpr bool contains(WireKeyModifiers other) const { return (rawValue_ & other.rawValue_) == other.rawValue_; }

    constexpr WireKeyModifiers unioned(WireKeyModifiers other) const {
        return WireKeyModifiers(rawValue_ | other.rawValue_);
    }
    constexpr WireKeyModifiers intersection(WireKeyModifiers other) const {
        return WireKeyModifiers(rawValue_ & other.rawValue_);
    }
    constexpr WireKeyModifiers symmetricDifference(WireKeyModifiers other) const {
        return WireKeyModifiers(rawValue_ ^ other.rawValue_);
    }
    constexpr WireKeyModifiers subtracting(WireKeyModifiers other) const {
        return WireKeyModifiers(rawValue_ & ~other.rawValue_);
    }
    constexpr void insert(WireKeyModifiers other) { rawValue_ = unioned(other).rawValue_; }
    constexpr void remove(WireKeyModifiers other) { rawValue_ = subtracting(other).rawValue_; }

    // On the wire the set is its raw integer; reading keeps the low four bits
    // of any integer.
    WireJSONValue toJSON() const;
    static Expected<WireKeyModifiers, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend constexpr bool operator==(WireKeyModifiers, WireKeyModifiers) = default;

private:
    static constexpr std::int64_t validBits = 0xF;

    std::int64_t rawValue_ = 0;
};

inline constexpr WireKeyModifiers WireKeyModifiers::shift(1);
inline constexpr WireKeyModifiers WireKeyModifiers::control(2);
inline constexpr WireKeyModifiers WireKeyModifiers::option(4);
inline constexpr WireKeyModifiers WireKeyModifiers::command(8);

// One forwarded key transition.
struct WireKeyboardEvent {
    static constexpr std::string_view escapeKey = "escape";
    static constexpr std::string_view deleteKey = "delete";
    static constexpr std::string_view returnKey = "return";
    static constexpr std::string_view tabKey = "tab";
    static constexpr std::string_view spaceKey = " ";
    static constexpr std::string_view upArrowKey = "upArrow";
    static constexpr std::string_view downArrowKey = "downArrow";
    static constexpr std::string_view leftArrowKey = "leftArrow";
    static constexpr std::string_view rightArrowKey = "rightArrow";

    // A named key above, or the characters the key produced.
    std::string key;
    WireKeyModifiers modifiers;
    bool isKeyDown = false;

    // The key text cleaned to a wire text of at most 32 bytes; a single space
    // is kept as it is. No event when nothing is left.
    static std::optional<WireKeyboardEvent> make(std::string_view key, WireKeyModifiers modifiers, bool isKeyDown);

    WireJSONValue toJSON() const;
    static Expected<WireKeyboardEvent, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireKeyboardEvent&, const WireKeyboardEvent&) = default;
};

}  // namespace vesk
