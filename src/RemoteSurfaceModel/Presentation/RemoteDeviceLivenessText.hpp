#pragma once

#include "RemoteSurfaceModel/Values/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteTimeFormatter.hpp"

#include <optional>
#include <string>

namespace vesk {

// How a device's liveness reads on its roster row and in the connection
// popover (the status) and on its monitor tile (the caption). The model
// decides the case; these only word it.
namespace RemoteDeviceLivenessText {

// "Live · 3s ago", "Stale · 12s", "Offline" or "Offline · last seen 9:41 PM";
// times in the computer's locale and time zone, or the formatter's.
std::string statusText(const RemoteDeviceLiveness::State& state);
std::string statusText(const RemoteDeviceLiveness::State& state, const RemoteTimeFormatter& time);
// The status text while linked; "Last seen 9:41 PM" offline with a date, and
// none offline without one.
std::optional<std::string> captionText(const RemoteDeviceLiveness::State& state);
std::optional<std::string> captionText(const RemoteDeviceLiveness::State& state, const RemoteTimeFormatter& time);

inline bool isStale(const RemoteDeviceLiveness& liveness) {
    return std::holds_alternative<RemoteDeviceLiveness::Stale>(liveness.state);
}
inline bool isOffline(const RemoteDeviceLiveness& liveness) {
    return std::holds_alternative<RemoteDeviceLiveness::Offline>(liveness.state);
}

}  // namespace RemoteDeviceLivenessText
}  // namespace vesk
