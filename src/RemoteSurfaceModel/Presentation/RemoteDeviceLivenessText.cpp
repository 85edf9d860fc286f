/*
 * Offers the liveness wording as free functions over a state that is itself the variant. Status
 * and caption share their templates, so the connected wording cannot differ between them.
 * Overloads without a formatter use one that lives inside the function; the others use the
 * caller's for that call only.
 */
#include "RemoteSurfaceModel/Presentation/RemoteDeviceLivenessText.hpp"

namespace vesk::RemoteDeviceLivenessText {
namespace {

using RemoteDeviceLivenessDate = RemoteDeviceLiveness::Date;

template <class FormatTime>
std::string remoteDeviceLivenessStatus(const RemoteDeviceLiveness::State& state, FormatTime&& time) {
    if (const auto* live = std::get_if<RemoteDeviceLiveness::Live>(&state)) {
        return "Live \u00B7 " + std::to_string(live->seconds) + "s ago";
    }
    if (const auto* stale = std::get_if<RemoteDeviceLiveness::Stale>(&state)) {
        return "Stale \u00B7 " + std::to_string(stale->seconds) + "s";
    }
    // Reached only when neither live nor stale matched, so this std::get relies on the variant
    // having just these three cases.
    const auto& offline = std::get<RemoteDeviceLiveness::Offline>(state);
    if (!offline.lastSeen) return "Offline";
    return "Offline \u00B7 last seen " + time(*offline.lastSeen);
}

template <class FormatTime>
std::optional<std::string> remoteDeviceLivenessCaption(const RemoteDeviceLiveness::State& state, FormatTime&& time) {
    // Offline is handled first because its caption stands alone: "Last seen" without the leading
    // "Offline", or nothing when the date is missing. Live and stale fall through to the status
    // text.
    if (const auto* offline = std::get_if<RemoteDeviceLiveness::Offline>(&state)) {
        if (!offline->lastSeen) return std::nullopt;
        return "Last seen " + time(*offline->lastSeen);
    }
    return remoteDeviceLivenessStatus(state, time);
}

}  // namespace

std::string statusText(const RemoteDeviceLiveness::State& state) {
    // The row and the popover, and the tile below, each keep their own formatter.
    static RemoteTimeFormatter::UseSite time;
    return remoteDeviceLivenessStatus(state, [](RemoteDeviceLivenessDate d) { return time.text(d); });
}

std::string statusText(const RemoteDeviceLiveness::State& state, const RemoteTimeFormatter& time) {
    return remoteDeviceLivenessStatus(state, [&time](RemoteDeviceLivenessDate d) { return time.text(d); });
}

std::optional<std::string> captionText(const RemoteDeviceLiveness::State& state) {
    // A separate static from the one in statusText(), created on the first call and kept
    // afterwards. Being static, it needs no capture in the lambda.
    static RemoteTimeFormatter::UseSite time;
    return remoteDeviceLivenessCaption(state, [](RemoteDeviceLivenessDate d) { return time.text(d); });
}

std::optional<std::string> captionText(const RemoteDeviceLiveness::State& state, const RemoteTimeFormatter& time) {
    return remoteDeviceLivenessCaption(state, [&time](RemoteDeviceLivenessDate d) { return time.text(d); });
}

}  // namespace vesk::RemoteDeviceLivenessText
