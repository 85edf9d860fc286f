#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk {

// The text size that one or several devices report, as the operator sees it.
struct WireTextSizeReadout {
    // Every device that reports a text size reports this percent.
    struct Percent {
        std::int64_t value;
        friend bool operator==(const Percent&, const Percent&) = default;
    };
    // No device reports a text size.
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // The devices report different text sizes.
    struct Mixed {
        friend bool operator==(const Mixed&, const Mixed&) = default;
    };

    std::variant<Percent, Unavailable, Mixed> value;

    // The hello feature that announces the readout.
    static constexpr std::string_view featureID = "text-size-readout-v1";

    // One entry per device; absent when the device reports no text size.
    static WireTextSizeReadout combining(const std::vector<std::optional<std::int64_t>>& percents);

    // "120%", "Mixed", or nothing when no device reports a size.
    std::optional<std::string> label() const;

    friend bool operator==(const WireTextSizeReadout&, const WireTextSizeReadout&) = default;
};

}  // namespace vesk
