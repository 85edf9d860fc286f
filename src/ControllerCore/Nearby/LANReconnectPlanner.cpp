#include "ControllerCore/Nearby/LANReconnectPlanner.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace vesk {

double LANReconnectPlanner::backoff(std::int64_t failures) {
    if (failures < 1) return 0;
    constexpr auto steps = std::size(backoffSteps);
    if (failures > static_cast<std::int64_t>(steps)) return backoffCap;
    return std::min(backoffSteps[failures - 1], backoffCap);
}

void LANReconnectPlanner::updateAdvertised(const std::set<std::string>& ids, ControllerInstant now) {
    for (const auto& id : ids) {
        auto found = slots_.find(id);
        if (found != slots_.end() && found->second.entry.advertised) continue;
        auto& entry = touch(id);
        entry.advertised = true;
        if (!entry.dialing && !entry.linkUp) entry.nextDialAt = now;
    }
    for (auto& [id, slot] : slots_) {
        if (!slot.entry.advertised || ids.contains(id)) continue;
        slot.entry.advertised = false;
        if (!slot.entry.dialing && !slot.entry.linkUp) slot.entry.nextDialAt.reset();
        slot.changedAt = ++changes_;
    }
    prune();
}

void LANReconnectPlanner::recordDialStarted(const std::string& id) {
    auto& entry = touch(id);
    entry.dialing = true;
    entry.nextDialAt.reset();
    prune();
}

void LANReconnectPlanner::recordLinkUp(const std::string& id) {
    auto& entry = touch(id);
    entry.dialing = false;
    entry.linkUp = true;
    entry.failures = 0;
    entry.nextDialAt.reset();
    prune();
}

void LANReconnectPlanner::recordFailure(const std::string& id, bool retry, const std::string& reason,
                                        ControllerInstant now) {
    auto& entry = touch(id);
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
    prune();
}

void LANReconnectPlanner::placeHold(const std::string& id, Hold hold) {
    auto& entry = touch(id);
    entry.hold = std::move(hold);
    entry.nextDialAt.reset();
    prune();
}

void LANReconnectPlanner::releaseHold(const std::string& id, ControllerInstant now) {
    auto& entry = touch(id);
    entry.hold.reset();
    entry.failures = 0;
    if (!entry.dialing && !entry.linkUp) entry.nextDialAt = now;
    prune();
}

void LANReconnectPlanner::retryEntry(Entry& entry, ControllerInstant now) {
    entry.failures = std::min<std::int64_t>(entry.failures, 1);
    if (entry.advertised && !entry.dialing && !entry.linkUp) entry.nextDialAt = now;
}

void LANReconnectPlanner::retryAllNow(ControllerInstant now) {
    for (auto& [id, slot] : slots_) {
        if (slot.entry.hold) continue;
        const Entry before = slot.entry;
        retryEntry(slot.entry, now);
        if (slot.entry != before) slot.changedAt = ++changes_;
    }
    prune();
}

void LANReconnectPlanner::retryNow(const std::string& id, ControllerInstant now) {
    auto found = slots_.find(id);
    if (found == slots_.end() || found->second.entry.hold) return;
    retryEntry(found->second.entry, now);
    found->second.changedAt = ++changes_;
    prune();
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
    touch(id) = entry;
    prune();
}

LANReconnectPlanner::Entry& LANReconnectPlanner::touch(const std::string& id) {
    auto& slot = slots_[id];
    slot.changedAt = ++changes_;
    return slot.entry;
}

bool LANReconnectPlanner::idle(const Entry& entry) {
    return !entry.advertised && !entry.dialing && !entry.linkUp;
}

void LANReconnectPlanner::prune() {
    std::vector<std::pair<std::uint64_t, std::map<std::string, Slot>::iterator>> evictable;
    for (auto it = slots_.begin(); it != slots_.end();) {
        const auto& entry = it->second.entry;
        if (entry == Entry{}) {
            it = slots_.erase(it);
            continue;
        }
        const bool operatorHeld = entry.hold && std::holds_alternative<OperatorDisconnected>(*entry.hold);
        if (idle(entry) && !operatorHeld) evictable.emplace_back(it->second.changedAt, it);
        ++it;
    }
    if (evictable.size() <= retainedIdleEntries) return;
    const auto surplus = evictable.size() - retainedIdleEntries;
    std::nth_element(evictable.begin(), evictable.begin() + static_cast<std::ptrdiff_t>(surplus), evictable.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < surplus; ++i) slots_.erase(evictable[i].second);
}

}  // namespace vesk
