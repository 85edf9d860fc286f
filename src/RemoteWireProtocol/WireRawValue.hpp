#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk {

// The wire names of a closed enumeration, one per case in declaration order.
// Each enumeration that travels as text specialises this with a `names` array.
template <typename E>
struct WireRawValues;

template <typename E>
constexpr std::string_view rawValue(E value) {
    return WireRawValues<E>::names[static_cast<std::size_t>(value)];
}

// The case whose wire name is exactly the text (case-sensitive), if any.
template <typename E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    const auto& names = WireRawValues<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
constexpr auto allCases() {
    std::array<E, WireRawValues<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
    return cases;
}

}  // namespace vesk
