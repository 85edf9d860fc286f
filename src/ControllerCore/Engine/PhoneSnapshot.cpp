#include "ControllerCore/Engine/PhoneSnapshot.hpp"

#include "ControllerCore/Engine/PhonePresentation.hpp"
#include "ControllerCore/Engine/PhoneSnapshotList.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <map>
#include <numeric>

namespace vesk {
namespace {

// The name as every outside text is kept; names reach a snapshot cleaned already, and a name set by any other
// way is held to the same rule, so namesakes are compared in one form.
std::string cleanedPhoneName(const std::string& text) {
    return WireText::cleanedOutsideText(text, WireText::deviceNameMaxBytes);
}

// The name with the phone's short id tag when more than one phone shows it.
std::string taggedPhoneName(const std::string& name, const PhoneSnapshot& snapshot, std::size_t showingTheName) {
    if (showingTheName <= 1) return name;
    const std::string tag = PhonePresentation::shortIDTag(snapshot.physicalDeviceID.value_or(snapshot.id.value));
    if (tag.empty()) return name;
    return WireText::isolatedForAppending(name) + " \u00B7 " + tag;
}

template <class Snapshots>
std::string rosterNameAmong(const PhoneSnapshot& snapshot, const Snapshots& all) {
    const std::string name = snapshot.displayName();
    const std::string folded = PhonePresentation::foldedName(name);
    const auto sameName = std::count_if(all.begin(), all.end(), [&](const PhoneSnapshot& other) {
        return PhonePresentation::foldedName(other.displayName()) == folded;
    });
    return taggedPhoneName(name, snapshot, static_cast<std::size_t>(sameName));
}

template <class Snapshots>
std::vector<std::string> rosterNamesOf(const Snapshots& all) {
    std::vector<std::string> names;
    std::vector<std::string> folded;
    std::map<std::string, std::size_t> counts;
    for (const PhoneSnapshot& snapshot : all) {
        names.push_back(snapshot.displayName());
        folded.push_back(PhonePresentation::foldedName(names.back()));
        ++counts[folded.back()];
    }
    for (std::size_t i = 0; i < all.size(); ++i) names[i] = taggedPhoneName(names[i], all[i], counts[folded[i]]);
    return names;
}

}  // namespace

PhoneSnapshot PhoneSnapshot::make(PhoneID id, PhoneLinkStatus status, std::optional<WireHello> hello,
                                  std::optional<WireState> state, std::optional<PhoneRundown> rundown,
                                  std::optional<std::string> advertisedName, std::optional<ControllerInstant> lastSeen,
                                  bool supportsPreview, std::vector<CommandRecordRef> recentCommands) {
    std::optional<std::string> physicalDeviceID;
    if (id.route == PhoneID::Route::lan) physicalDeviceID = id.value;
    return PhoneSnapshot{
        .id = std::move(id),
        .status = std::move(status),
        .hello = std::move(hello),
        .state = std::move(state),
        .rundown = std::move(rundown),
        .advertisedName = std::move(advertisedName),
        .lastSeen = lastSeen,
        .supportsPreview = supportsPreview,
        .recentCommands = std::move(recentCommands),
        .physicalDeviceID = std::move(physicalDeviceID),
    };
}

const std::set<WireCommandKind>& PhoneSnapshot::excludedFromRecentCommands() {
    static const std::set<WireCommandKind> kinds{WireCommandKind::streamStart, WireCommandKind::streamStop,
                                                 WireCommandKind::streamQuality, WireCommandKind::resync,
                                                 WireCommandKind::setControlled};
    return kinds;
}

const std::set<WireCommandKind>& PhoneSnapshot::excludedFromRecentCueCommands() {
    static const std::set<WireCommandKind> kinds = [] {
        std::set<WireCommandKind> result;
        for (const WireCommandKind kind : allCases<WireCommandKind>()) result.insert(kind);
        for (const WireCommandKind cue :
             {WireCommandKind::go, WireCommandKind::stepBack, WireCommandKind::jump, WireCommandKind::reset,
              WireCommandKind::skip, WireCommandKind::blackScreen}) {
            result.erase(cue);
        }
        return result;
    }();
    return kinds;
}

std::string PhoneSnapshot::displayName() const {
    const std::optional<std::string> candidates[] = {
        state ? std::optional(state->deviceName) : std::nullopt,
        lastStateName,
        hello ? std::optional(hello->deviceName) : std::nullopt,
        advertisedName,
    };
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        std::string cleaned = cleanedPhoneName(*candidate);
        if (!cleaned.empty()) return cleaned;
    }
    if (id.route == PhoneID::Route::relay) return "Relay device " + PhonePresentation::shortIDTag(id.value);
    return "VeskPlayer";
}

std::string PhoneSnapshot::rosterName(const std::vector<PhoneSnapshot>& all) const {
    return rosterNameAmong(*this, all);
}

std::string PhoneSnapshot::rosterName(const PhoneSnapshotList& all) const {
    return rosterNameAmong(*this, all);
}

std::vector<std::string> PhoneSnapshot::rosterNames(const std::vector<PhoneSnapshot>& all) {
    return rosterNamesOf(all);
}

std::vector<std::string> PhoneSnapshot::rosterNames(const PhoneSnapshotList& all) {
    return rosterNamesOf(all);
}

std::vector<std::string> PhoneSnapshot::rosterNamesAmong(const std::vector<const PhoneSnapshot*>& named,
                                                         const PhoneSnapshotList& all) {
    std::map<std::string, std::size_t> showing;
    for (const PhoneSnapshot& snapshot : all) ++showing[PhonePresentation::foldedName(snapshot.displayName())];
    std::vector<std::string> names;
    names.reserve(named.size());
    for (const PhoneSnapshot* snapshot : named) {
        std::string name = snapshot->displayName();
        const auto count = showing.find(PhonePresentation::foldedName(name));
        names.push_back(taggedPhoneName(name, *snapshot, count == showing.end() ? 0 : count->second));
    }
    return names;
}

std::optional<CommandRecordRef> PhoneSnapshot::latestCommand() const {
    if (recentCommands.empty()) return std::nullopt;
    return recentCommands.back();
}

void PhoneSnapshot::sortForRoster(std::vector<PhoneSnapshot>& snapshots) {
    std::vector<const PhoneSnapshot*> pointers;
    pointers.reserve(snapshots.size());
    for (const PhoneSnapshot& snapshot : snapshots) pointers.push_back(&snapshot);
    const std::vector<std::size_t> order = rosterOrder(pointers, PhoneNameCollator());
    std::vector<PhoneSnapshot> sorted;
    sorted.reserve(snapshots.size());
    for (const std::size_t index : order) sorted.push_back(std::move(snapshots[index]));
    snapshots = std::move(sorted);
}

std::vector<std::size_t> PhoneSnapshot::rosterOrder(const std::vector<const PhoneSnapshot*>& snapshots,
                                                    const PhoneNameCollator& collator) {
    std::vector<std::string> names;
    names.reserve(snapshots.size());
    for (const PhoneSnapshot* snapshot : snapshots) names.push_back(snapshot->displayName());
    std::vector<std::size_t> order(snapshots.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::weak_ordering byName = collator.compare(names[a], names[b]);
        if (byName != 0) return byName < 0;
        return snapshots[a]->id < snapshots[b]->id;
    });
    return order;
}

bool PhoneSnapshot::sameRosterPlace(const PhoneSnapshot& a, const PhoneSnapshot& b) {
    const auto stateName = [](const PhoneSnapshot& s) { return s.state ? &s.state->deviceName : nullptr; };
    const auto helloName = [](const PhoneSnapshot& s) { return s.hello ? &s.hello->deviceName : nullptr; };
    const auto sameText = [](const std::string* x, const std::string* y) { return x == y || (x && y && *x == *y); };
    return a.id == b.id && sameText(stateName(a), stateName(b)) && a.lastStateName == b.lastStateName &&
           sameText(helloName(a), helloName(b)) && a.advertisedName == b.advertisedName;
}

std::vector<PhoneSnapshot> PhoneSnapshot::sortedForRoster(std::vector<PhoneSnapshot> snapshots) {
    sortForRoster(snapshots);
    return snapshots;
}

}  // namespace vesk
