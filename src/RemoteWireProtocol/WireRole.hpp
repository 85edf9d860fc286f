#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vesk {

// Who sends a frame.
enum class WireRole { controller, phone };

inline constexpr std::array<WireRole, 2> allWireRoles{WireRole::controller, WireRole::phone};

constexpr std::string_view rawValue(WireRole role) {
    switch (role) {
        case WireRole::controller:
            return "controller";
        case WireRole::phone:
            return "phone";
    }
    return {};
}

constexpr std::optional<WireRole> wireRoleFromRawValue(std::string_view text) {
    for (WireRole role : allWireRoles) {
        if (rawValue(role) == text) return role;
    }
    return std::nullopt;
}

}  // namespace vesk
