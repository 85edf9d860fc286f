#include "ControllerCore/Nearby/LANReconnectPlanner.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace vesk {

double LANReconnectPlanner::backoff(std::int64_t failures) {
    if (failures < 1) return 0;
    constexpr auto steps = std::size(backoffSteps);
    if (failures > static_cast<std::int64_t>(steps)) return backoffCap;
    return std::min(backoffSteps[failures - 1], backoffCap);
}

void LANReconnectPlanner::updateAdvertised(const std::set<std::string>& ids, ControllerInstant now) {
    std::vector<std::string> came;
    std::vector<std::string> went;
    std::set_difference(ids.begin(), ids.end(), advertised_.begin(), advertised_.end(), std::back_inserter(came));
    std::set_difference(advertised_.begin(), advertised_.end(), ids.begin(), ids.end(), std::back_inserter(went));
    for (const std::string& id : came) {
        const auto slot = touch(id);
        Entry& entry = slot->second.entry;
        entry.advertised = true;
        if (!entry.dialing && !entry.linkUp) entry.nextDialAt = now;
        settle(slot);
    }
    for (const std::string& id : went) {
        const auto slot = touch(id);
        Entry& entry = slot->second.entry;
        entry.advertised = false;
        if (!entry.dialing && !entry.linkUp) entry.nextDialAt.reset();
        settle(slot);
    }
}

void LANReconnectPlanner::recordDialStarted(const std::string& id) {
    const auto slot = touch(id);
    Entry& entry = slot->second.entry;
    entry.dialing = true;
    entry.nextDialAt.reset();
    settle(slot);
}

void LANReconnectPlanner::recordLinkUp(const std::string& id) {
    const auto slot = touch(id);
    Entry& entry = slot->second.entry;
    entry.dialing = false;
    entry.linkUp = true;
    entry.failures = 0;
    entry.nextDialAt.reset();
    settle(slot);
}

void LANReconnectPlanner::recordFailure(const std::string& id, bool retry, const std::string& reason,
                                        ControllerInstant now) {
    const auto slot = touch(id);
    Entry& entry = slot->second.entry;
    const bool wasUp = entry.linkUp;
    entry.dialing = false;
    entry.linkUp = false;
    if (retry) {
        if (wasUp) {
            entry.failures = 1;
        } else if (entry.failures < std::numeric_limits<std::int64_t>::max()) {
            entry.failures += 1;
        }
        if (entry.advertised) {
            entry.nextDialAt = now.advanced(backoff(entry.failures));
        } else {
            entry.nextDialAt.reset();
        }
    } else {
        if (!entry.hold) entry.hold = Failed{reason};
        entry.nextDialAt.reset();
    }
    settle(slot);
}

void LANReconnectPlanner::placeHold(const std::string& id, Hold hold) {
    const auto slot = touch(id);
    Entry& entry = slot->second.entry;
    entry.hold = std::move(hold);
    entry.nextDialAt.reset();
    settle(slot);
}

void LANReconnectPlanner::releaseHold(const std::string& id, ControllerInstant now) {
    const auto slot = touch(id);
    Entry& entry = slot->second.entry;
    entry.hold.reset();
    entry.failures = 0;
    if (!entry.dialing && !entry.linkUp) entry.nextDialAt = now;
    settle(slot);
}

void LANReconnectPlanner::retryEntry(Entry& entry, ControllerInstant now) {
    entry.failures = std::min<std::int64_t>(entry.failures, 1);
    if (entry.advertised && !entry.dialing && !entry.linkUp) entry.nextDialAt = now;
}

void LANReconnectPlanner::retryAllNow(ControllerInstant now) {
    std::vector<std::string> changed;
    for (const auto& [id, slot] : slots_) {
        if (slot.entry.hold) continue;
        Entry retried = slot.entry;
        retryEntry(retried, now);
        if (retried != slot.entry) changed.push_back(id);
    }
    for (const std::string& id : changed) {
        const auto slot = touch(id);
        retryEntry(slot->second.entry, now);
        settle(slot);
    }
}

void LANReconnectPlanner::retryNow(const std::string& id, ControllerInstant now) {
    auto found = slots_.find(id);
    if (found == slots_.end() || found->second.entry.hold) return;
    const auto slot = touch(id);
    retryEntry(slot->second.entry, now);
    settle(slot);
}

std::vector<std::string> LANReconnectPlanner::dueDials(ControllerInstant now) const {
    // The map is ordered by id already.
    std::vector<std::string> due;
    for (const auto& [id, slot] : slots_) {
        const auto& entry = slot.entry;
        if (entry.advertised && !entry.hold && !entry.dialing && !entry.linkUp && entry.nextDialAt &&
            *entry.nextDialAt <= now) {
            due.push_back(id);
        }
    }
    return due;
}

std::optional<LANReconnectPlanner::Hold> LANReconnectPlanner::hold(const std::string& id) const {
    auto found = slots_.find(id);
    if (found == slots_.end()) return std::nullopt;
    return found->second.entry.hold;
}

bool LANReconnectPlanner::advertised(const std::string& id) const {
    auto found = slots_.find(id);
    return found != slots_.end() && found->second.entry.advertised;
}

std::int64_t LANReconnectPlanner::failures(const std::string& id) const {
    auto found = slots_.find(id);
    return found == slots_.end() ? 0 : found->second.entry.failures;
}

std::optional<ControllerInstant> LANReconnectPlanner::nextDialAt(const std::string& id) const {
    auto found = slots_.find(id);
    if (found == slots_.end()) return std::nullopt;
    return found->second.entry.nextDialAt;
}

std::optional<LANReconnectPlanner::Entry> LANReconnectPlanner::entry(const std::string& id) const {
    auto found = slots_.find(id);
    if (found == slots_.end()) return std::nullopt;
    return found->second.entry;
}

void LANReconnectPlanner::store(const std::string& id, const Entry& entry) {
    const auto slot = touch(id);
    slot->second.entry = entry;
    settle(slot);
}

LANReconnectPlanner::Slots::iterator LANReconnectPlanner::touch(const std::string& id) {
    const auto slot = slots_.try_emplace(id).first;
    unlist(slot->second);
    slot->second.changedAt = ++changes_;
    return slot;
}

void LANReconnectPlanner::unlist(Slot& slot) {
    if (!slot.evictable) return;
    evictable_.erase(slot.changedAt);
    slot.evictable = false;
}

bool LANReconnectPlanner::idle(const Entry& entry) {
    return !entry.advertised && !entry.dialing && !entry.linkUp;
}

// An entry that equals a new one goes at once; an idle one is listed as
// evictable unless the operator disconnected it.
void LANReconnectPlanner::settle(Slots::iterator slot) {
    const Entry& entry = slot->second.entry;
    if (entry.advertised) {
        advertised_.insert(slot->first);
    } else {
        advertised_.erase(slot->first);
    }
    if (entry == Entry{}) {
        slots_.erase(slot);
        return;
    }
    const bool operatorHeld = entry.hold && std::holds_alternative<OperatorDisconnected>(*entry.hold);
    if (idle(entry) && !operatorHeld) {
        evictable_.emplace(slot->second.changedAt, slot);
        slot->second.evictable = true;
    }
    evictSurplus();
}

void LANReconnectPlanner::evictSurplus() {
    while (evictable_.size() > retainedIdleEntries) {
        const auto oldest = evictable_.begin();
        slots_.erase(oldest->second);
        evictable_.erase(oldest);
    }
}

}  // namespace vesk
