#include "ControllerCore/Link/ControllerInstant.hpp"

#include <cmath>
#include <cstdio>

namespace vesk {

ControllerInstant::ControllerInstant(double seconds) : seconds_(std::isfinite(seconds) ? seconds : 0) {}

ControllerInstant ControllerInstant::advanced(double seconds) const {
    return ControllerInstant(seconds_ + (std::isfinite(seconds) ? seconds : 0));
}

ControllerInstant ControllerInstant::minus(double seconds) const {
    return ControllerInstant(seconds_ - (std::isfinite(seconds) ? seconds : 0));
}

std::string ControllerInstant::description() const {
    // Wide enough for the largest finite double written in full.
    char text[400];
    std::snprintf(text, sizeof text, "t+%.3fs", seconds_);
    return text;
}

}  // namespace vesk
