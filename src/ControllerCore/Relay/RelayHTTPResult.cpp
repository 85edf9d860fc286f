#include "ControllerCore/Relay/RelayHTTPResult.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vesk {

std::optional<double> RelayHTTPResult::retryAfterSeconds(std::string_view value) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < value.size() && isDigit(value[i])) ++i;
    if (i == 0) return std::nullopt;
    if (i < value.size() && value[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < value.size() && isDigit(value[i])) ++i;
        if (i == fractionStart) return std::nullopt;
    }
    if (i != value.size()) return std::nullopt;
    // The text is plain digits now, so strtod reads all of it in the "C" manner;
    // only a run of digits too long for a double can still make it infinite.
    const std::string text(value);
    const double seconds = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

}  // namespace vesk
