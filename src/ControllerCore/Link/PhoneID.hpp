#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// One phone link inside the engine: the route the phone is reached by and its
// identifier on that route. The same device nearby and through the relay has two
// of these. Its text form, "lan:<id>" or "relay:<peer>", is how the surface
// stores device identities.
struct PhoneID {
    enum class Route { lan, relay };

    Route route = Route::lan;
    std::string value;

    static std::string_view rawValue(Route route);
    // Exactly "lan" or "relay"; any other text, other letter case included, gives nothing.
    static std::optional<Route> routeFromRawValue(std::string_view text);

    // The route word, a colon and the value.
    std::string description() const;
    // The inverse of description for every non-empty value: the route is what
    // stands before the first colon, the value everything after it (colons included).
    static std::optional<PhoneID> fromDescription(std::string_view text);

    friend bool operator==(const PhoneID&, const PhoneID&) = default;
    // Code-point order of the NFC form of the description, so every lan phone
    // orders before every relay phone and canonically equal texts order alike.
    friend std::strong_ordering operator<=>(const PhoneID& a, const PhoneID& b);
};

}  // namespace vesk

template <>
struct std::hash<vesk::PhoneID> {
    std::size_t operator()(const vesk::PhoneID& id) const noexcept {
        const std::size_t routeHash = std::hash<std::string_view>{}(vesk::PhoneID::rawValue(id.route));
        return routeHash ^ (std::hash<std::string>{}(id.value) + 0x9e3779b97f4a7c15ULL + (routeHash << 6) +
                            (routeHash >> 2));
    }
};
