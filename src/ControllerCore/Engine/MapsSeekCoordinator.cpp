/*
 * Holds back Maps seeks so that a moving slider does not flood a phone. Each phone has at most one
 * pending target, and a newer one replaces it and restarts the delay. takeDueSeeks must be called
 * repeatedly, as it alone hands targets out.
 */
#include "ControllerCore/Engine/MapsSeekCoordinator.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"

#include <cmath>

namespace vesk {

void MapsSeekCoordinator::queueSeek(const PhoneID& phone, double progress, ControllerInstant now) {
    // A NaN or infinite progress is ignored and leaves an earlier target in place.
    if (!std::isfinite(progress)) return;
    const auto existing = pending.find(phone);
    const bool dragging = existing != pending.end() && existing->second.dragging;
    // The drag flag is carried over, so targets queued during a drag still wait for its end.
    pending[phone] = Pending{WireClamping::clamp(progress, 0, 1, 0), dragging, now.advanced(delay)};
}

void MapsSeekCoordinator::beginDrag(const PhoneID& phone, ControllerInstant now) {
    const auto existing = pending.find(phone);
    if (existing != pending.end()) {
        existing->second.dragging = true;
    } else {
        // An entry without progress marks the drag but is not sent.
        pending.emplace(phone, Pending{.progress = std::nullopt, .dragging = true, .due = now.advanced(delay)});
    }
}

void MapsSeekCoordinator::finishDrag(const PhoneID& phone, ControllerInstant now) {
    const auto existing = pending.find(phone);
    if (existing == pending.end()) return;
    existing->second.dragging = false;
    existing->second.due = now.advanced(delay);
}

void MapsSeekCoordinator::positionChanged(const PhoneID& phone) {
    const auto existing = pending.find(phone);
    if (existing == pending.end()) return;
    // During a drag only the stale target goes, because erasing the entry would lose the flag.
    if (existing->second.dragging) {
        existing->second.progress.reset();
    } else {
        pending.erase(existing);
    }
}

std::vector<std::pair<PhoneID, double>> MapsSeekCoordinator::takeDueSeeks(ControllerInstant now) {
    std::vector<std::pair<PhoneID, double>> due;
    for (auto entry = pending.begin(); entry != pending.end();) {
        const auto& [phone, seek] = *entry;
        const auto sent = lastSent.find(phone);
        // A seek that is due too soon after the phone's last one stays pending for a later call.
        const bool spaced = sent == lastSent.end() || now.difference(sent->second) >= delay;
        if (seek.progress && !seek.dragging && seek.due <= now && spaced) {
            lastSent[phone] = now;
            due.emplace_back(phone, *seek.progress);
            entry = pending.erase(entry);
        } else {
            ++entry;
        }
    }
    return due;
}

}  // namespace vesk
