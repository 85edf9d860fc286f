#include "RemoteSurfaceModel/Presentation/RemoteFocusedTransport.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk {

namespace {

// The surface word's letters, lower-cased; any other character is dropped.
std::string remoteFocusedTransportLetters(std::string_view word) {
    const std::string_view trimmed = WireText::trimmedOfUnicodeWhiteSpace(word);
    std::string letters;
    const auto length = static_cast<std::int32_t>(trimmed.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(trimmed.data(), offset, length, scalar);
        if (scalar < 0 || !u_isalpha(scalar)) continue;
        const UChar32 lower = u_tolower(scalar);
        char buffer[U8_MAX_LENGTH];
        std::int32_t written = 0;
        UBool failed = false;
        U8_APPEND(buffer, written, U8_MAX_LENGTH, lower, failed);
        if (!failed) letters.append(buffer, static_cast<std::size_t>(written));
    }
    return letters;
}

constexpr double remoteRouteSpeedTolerance = 0.0005;

}  // namespace

RemoteFocusedTransport RemoteFocusedTransport::make(const std::optional<WireState>& state) {
    if (!state) return {None{}};
    if (state->maps) return {MapsNavigation{*state->maps}};
    const std::string letters = remoteFocusedTransportLetters(state->surface);
    if (letters == "maps" || letters == "drivernavigation") return {MapsViewing{}};
    return {None{}};
}

std::optional<RemoteRouteSpeed> RemoteRouteSpeed::make(std::optional<double> speed) {
    if (!speed) return std::nullopt;
    const double current = WireMapsSpeed::clamp(*speed);
    const auto isCurrent = [current](double multiplier) {
        return std::abs(multiplier - current) < remoteRouteSpeedTolerance;
    };

    std::vector<double> multipliers(WireMapsSpeed::multipliers.begin(), WireMapsSpeed::multipliers.end());
    if (std::none_of(multipliers.begin(), multipliers.end(), isCurrent)) {
        multipliers.insert(std::upper_bound(multipliers.begin(), multipliers.end(), current), current);
    }

    RemoteRouteSpeed result;
    result.readout = WireMapsSpeed::label(current);
    result.accessibilityValue = std::to_string(static_cast<long>(std::round(current * 100))) + " percent";
    result.options.reserve(multipliers.size());
    for (const double multiplier : multipliers) {
        result.options.push_back(Option{multiplier, WireMapsSpeed::percentText(multiplier), isCurrent(multiplier)});
    }
    return result;
}

}  // namespace vesk
