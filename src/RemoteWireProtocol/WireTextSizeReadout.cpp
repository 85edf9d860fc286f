#include "RemoteWireProtocol/WireTextSizeReadout.hpp"

#include <type_traits>

namespace vesk {

WireTextSizeReadout WireTextSizeReadout::combining(const std::vector<std::optional<std::int64_t>>& percents) {
    std::optional<std::int64_t> seen;
    for (const std::optional<std::int64_t>& percent : percents) {
        if (!percent) continue;
        if (seen && *seen != *percent) return {Mixed{}};
        seen = percent;
    }
    if (!seen) return {Unavailable{}};
    return {Percent{*seen}};
}

std::optional<std::string> WireTextSizeReadout::label() const {
    return std::visit(
        [](const auto& readout) -> std::optional<std::string> {
            using Case = std::decay_t<decltype(readout)>;
            if constexpr (std::is_same_v<Case, Percent>) {
                return std::to_string(readout.value) + "%";
            } else if constexpr (std::is_same_v<Case, Mixed>) {
                return "Mixed";
            } else {
                static_assert(std::is_same_v<Case, Unavailable>);
                return std::nullopt;
            }
        },
        value);
}

}  // namespace vesk
