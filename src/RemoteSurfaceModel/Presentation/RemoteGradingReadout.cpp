#include "RemoteSurfaceModel/Presentation/RemoteGradingReadout.hpp"

#include <algorithm>
#include <cmath>

namespace vesk::RemoteGradingReadout {

std::string percentText(double value) {
    const double limited = std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0;
    return std::to_string(static_cast<long>(std::round(limited * 100))) + "%";
}

std::string temperatureText(double value) {
    const double limited = std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0;
    const double kelvin = limited >= 0 ? 6500 - limited * 4300 : 6500 - limited * 3500;
    return std::to_string(static_cast<long>(std::round(kelvin))) + "K";
}

}  // namespace vesk::RemoteGradingReadout
