/*
 * Words a device's liveness for display. Two shared templates hold the wording, and the public
 * methods differ only in where the time text comes from: a formatter kept here for that place, or
 * one the caller passes in. The caption builds on the status text and departs from it only for
 * offline devices.
 */
#include "RemoteSurfaceModel/Presentation/RemoteDeviceLiveness.hpp"

namespace vesk {
namespace {

// The status and caption are shown at separate places, each with its own formatter.
RemoteTimeFormatter::UseSite remoteDeviceLivenessStatusTime;
RemoteTimeFormatter::UseSite remoteDeviceLivenessCaptionTime;

// The formatter is any callable taking a date, called only for an offline state with a last-seen
// date. Live and stale texts therefore never depend on it.
template <class FormatTime>
std::string remoteDeviceLivenessStatus(const RemoteDeviceLiveness::State& state, FormatTime&& time) {
    using State = RemoteDeviceLiveness::State;
    if (const auto* live = std::get_if<State::Live>(&state.value)) {
        return "Live \u00B7 " + std::to_string(live->seconds) + "s ago";
    }
    if (const auto* stale = std::get_if<State::Stale>(&state.value)) {
        return "Stale \u00B7 " + std::to_string(stale->seconds) + "s";
    }
    // With live and stale ruled out, offline is the alternative left. A new alternative in the
    // variant would make this std::get throw until it gets its own branch above.
    const auto& offline = std::get<State::Offline>(state.value);
    if (!offline.lastSeen) return "Offline";
    return "Offline \u00B7 last seen " + time(*offline.lastSeen);
}

template <class FormatTime>
std::optional<std::string> remoteDeviceLivenessCaption(const RemoteDeviceLiveness::State& state,
                                                       FormatTime&& time) {
    using State = RemoteDeviceLiveness::State;
    if (const auto* offline = std::get_if<State::Offline>(&state.value)) {
        // No date means no caption at all, whereas the status still says "Offline".
        if (!offline->lastSeen) return std::nullopt;
        return "Last seen " + time(*offline->lastSeen);
    }
    return remoteDeviceLivenessStatus(state, time);
}

}  // namespace

std::string RemoteDeviceLiveness::State::statusText() const {
    return remoteDeviceLivenessStatus(*this, [](Date d) { return remoteDeviceLivenessStatusTime.text(d); });
}

std::string RemoteDeviceLiveness::State::statusText(const RemoteTimeFormatter& time) const {
    return remoteDeviceLivenessStatus(*this, [&time](Date d) { return time.text(d); });
}

std::optional<std::string> RemoteDeviceLiveness::State::captionText() const {
    return remoteDeviceLivenessCaption(*this, [](Date d) { return remoteDeviceLivenessCaptionTime.text(d); });
}

std::optional<std::string> RemoteDeviceLiveness::State::captionText(const RemoteTimeFormatter& time) const {
    return remoteDeviceLivenessCaption(*this, [&time](Date d) { return time.text(d); });
}

}  // namespace vesk
