// The engine's side of nearby discovery: advertisements become one entry per
// physical device, roster rows and the planner's set of dialable devices.

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

// Turns each discovery snapshot into the engine's view of nearby phones. applyDiscoverySnapshot
// groups the advertisements by device ID, leaves out forgotten and unsupported ones, and installs
// the result as lanPhones_, keeping the table it replaces for comparison. From the two tables the
// later steps work out when each route last changed, what status each row shows, which devices the
// planner may dial and which rows leave. The order of the steps matters, because some read
// lanPhones_ as the old table and others as the new one.
int lanDiscoveryLaneRank(NearbyRouteLane lane) { return lane == NearbyRouteLane::lanRestricted ? 0 : 1; }

// Which advertisement a dial uses and which breaks ties between equally fresh ones.
void lanDiscoverySortAdvertisements(std::vector<LANAdvertisement>& advertisements) {
    // The first entry after this sort gives the row its name and is where preferredAdvertisement
    // starts. Lane outranks route ID: a lanRestricted route "b" comes before a route "a" on
    // another lane.
    std::stable_sort(advertisements.begin(), advertisements.end(),
                     [](const LANAdvertisement& a, const LANAdvertisement& b) {
                         const int rankA = lanDiscoveryLaneRank(a.lane);
                         const int rankB = lanDiscoveryLaneRank(b.lane);
                         if (rankA != rankB) return rankA < rankB;
                         return a.routeID < b.routeID;
                     });
}

// The same phone seen on both lanes has one instance name; two names under one
// device id are two phones claiming it.
bool lanDiscoveryHasConflict(const std::vector<LANAdvertisement>& advertisements) {
    // An advertisement without a service name counts under its route ID, so two nameless ones on
    // different routes are a conflict, while two that both carry "Stage" give one name and no
    // conflict.
    std::set<std::string> names;
    for (const LANAdvertisement& advertisement : advertisements) {
        names.insert(advertisement.serviceName.value_or(advertisement.routeID));
    }
    return names.size() > 1;
}

// One advertisement that is not too old keeps the phone dialable. The test for empty is needed
// because all_of is true for an empty range.
bool lanDiscoveryIsTooOld(const std::vector<LANAdvertisement>& advertisements) {
    return !advertisements.empty() && std::all_of(advertisements.begin(), advertisements.end(),
                                                  [](const LANAdvertisement& a) { return a.protocolTooOld(); });
}

bool lanDiscoveryStatusIs(const PhoneSnapshot& row, auto... cases) {
    return (std::holds_alternative<decltype(cases)>(row.status.value) || ...);
}

}  // namespace

// Marks the row as changed even when it already exists, since callers write through the returned
// reference. The given status is used only for a new row; an existing one keeps its own.
PhoneSnapshot& ControllerCore::rowOrNew(const PhoneID& phone, PhoneLinkStatus status) {
    publishing_.changedRows.insert(phone);
    const auto it = rows_.find(phone);
    if (it != rows_.end()) return it->second;
    return rows_
        .emplace(phone, PhoneSnapshot::make(phone, std::move(status), std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, false, {}))
        .first->second;
}

void ControllerCore::applyDiscoverySnapshot(const LANDiscoverySnapshot& snapshot) {
    noteDiscoveryState(snapshot);
    std::map<std::string, std::vector<LANAdvertisement>> byDevice = advertisementsByDevice(snapshot);
    leaveOutForgottenDevices(byDevice);
    std::map<std::string, LANPhone> table = supportedPhones(std::move(byDevice));
    const ControllerInstant now = clock_->now();
    // Has to run before the exchange below: it tells a returning phone from one that never left by
    // looking in lanPhones_, which must still hold the last snapshot's table.
    startRecoveryOfReturningPhones(table, now);
    const std::map<std::string, LANPhone> previous = std::exchange(lanPhones_, std::move(table));
    reconcileAdvertisements(previous, now);
    const std::set<std::string> eligible = refreshAdvertisedRows(now);
    planner_.updateAdvertised(eligible, now);
    // Comes after updateAdvertised because it tests the planner's advertised flag, and before
    // serviceDials so that a dial it makes due now is seen in this same pass.
    noteChangedAdvertisements(previous, eligible, now);
    retireUnadvertisedRows(now);
    serviceDials(now);
    publish();
}

void ControllerCore::noteDiscoveryState(const LANDiscoverySnapshot& snapshot) {
    isBrowsing_.set(snapshot.isBrowsing);
    isDiscoveryBlocked_.set(snapshot.isBlocked);
    if (snapshot.failure) assignLastError("Nearby discovery: " + *snapshot.failure);
    // Kept as it came, before any filtering: forgetLANPhone takes from it what the device was
    // advertising when the operator removed it.
    lastLANSnapshot_ = snapshot;
}

std::map<std::string, std::vector<LANAdvertisement>> ControllerCore::advertisementsByDevice(
    const LANDiscoverySnapshot& snapshot) const {
    std::map<std::string, std::vector<LANAdvertisement>> byDevice;
    for (const LANAdvertisement& advertisement : snapshot.advertisements) {
        const std::optional<std::string> deviceID = advertisement.deviceID();
        // Skipping before byDevice is indexed means no device gets an empty vector, which
        // supportedPhones relies on when it takes front().
        if (!deviceID || excludedLANDeviceIDs_.contains(*deviceID)) continue;
        byDevice[*deviceID].push_back(advertisement);
    }
    return byDevice;
}

// A forgotten device stays out while it advertises what it did when it was
// forgotten; once it is gone or advertises anything new, it is forgotten no more.
void ControllerCore::leaveOutForgottenDevices(std::map<std::string, std::vector<LANAdvertisement>>& byDevice) {
    for (auto it = forgottenLAN_.begin(); it != forgottenLAN_.end();) {
        const auto current = byDevice.find(it->first);
        // A device that stopped advertising loses its entry here, so it is listed again when it
        // comes back, even with the very same advertisements.
        if (current == byDevice.end()) {
            it = forgottenLAN_.erase(it);
            continue;
        }
        const bool unchanged = std::all_of(it->second.begin(), it->second.end(), [&](const LANAdvertisement& kept) {
            return std::find(current->second.begin(), current->second.end(), kept) != current->second.end();
        });
        if (unchanged) {
            byDevice.erase(current);
            ++it;
        } else {
            it = forgottenLAN_.erase(it);
        }
    }
}

// Each device's advertisements this controller can authorize, best first; a
// device with none is skipped with a diagnostic. The kept ones are moved out of
// byDevice: every snapshot lists every phone, so copies add up in a crowd.
std::map<std::string, ControllerCore::LANPhone> ControllerCore::supportedPhones(
    std::map<std::string, std::vector<LANAdvertisement>>&& byDevice) {
    std::map<std::string, LANPhone> table;
    for (auto& [deviceID, advertisements] : byDevice) {
        std::vector<LANAdvertisement> kept;
        for (LANAdvertisement& advertisement : advertisements) {
            if (advertisement.supportsAuthProtocol()) kept.push_back(std::move(advertisement));
        }
        // Nothing was moved out if nothing was kept, so the first advertisement is still whole and
        // its texts can be quoted.
        if (kept.empty()) {
            const LANAdvertisement& first = advertisements.front();
            // Both texts come from the advertisement as any device sent them: escaped, so neither adds a line.
            recordDiagnostic("skip:" + deviceID,
                             "Skipped " + WireText::quotedForOneLine(first.displayName) +
                                 ": it advertises authProtocol " +
                                 WireText::escapedForOneLine(first.authProtocol().value_or("(none)")) +
                                 ", which this controller does not implement. Update VeskPlayer.",
                             clock_->now());
            continue;
        }
        lanDiscoverySortAdvertisements(kept);
        const bool conflict = lanDiscoveryHasConflict(kept);
        const bool tooOld = lanDiscoveryIsTooOld(kept);
        table.emplace(deviceID, LANPhone{std::move(kept), conflict, tooOld});
    }
    return table;
}

// An offline phone that advertises again is reconnecting from now on.
void ControllerCore::startRecoveryOfReturningPhones(const std::map<std::string, LANPhone>& table,
                                                    ControllerInstant now) {
    for (const auto& [deviceID, phone] : table) {
        // In the last table or still advertised to the planner means the phone never went away, so
        // no new recovery period begins.
        if (planner_.advertised(deviceID) || lanPhones_.contains(deviceID)) continue;
        const auto row = rows_.find(PhoneID{PhoneID::Route::lan, deviceID});
        if (row != rows_.end() && row->second.status.isOffline()) {
            lanRecoveryStarted_[deviceID] = now;
            mutableRow(row->first)->status = PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}};
        }
    }
}

// Every advertised phone's row, and the status of those neither linked nor
// being dialed. Returns the devices the planner may dial.
std::set<std::string> ControllerCore::refreshAdvertisedRows(ControllerInstant now) {
    std::set<std::string> eligible;
    for (const auto& [deviceID, entry] : lanPhones_) {
        const PhoneID phone{PhoneID::Route::lan, deviceID};
        if (!entry.conflict && !entry.tooOld) eligible.insert(deviceID);
        const bool linked = links_.contains(phone);
        PhoneSnapshot& row = rowOrNew(phone, PhoneLinkStatus{PhoneLinkStatus::Available{}});
        row.advertisedName = entry.advertisements.front().displayName;
        if (linked) row.supportsPreview = canPreview(phone);
        if (row.supportsPreview && videoRouteReady_) {
            const auto link = links_.find(phone);
            if (link != links_.end() && link->second.session.isLive()) videoRouteReady_(phone);
        }
        // Asked afresh instead of using linked, because the video callback may have run in
        // between. A link or a dial sets its own status, which an advertisement must not
        // overwrite.
        if (links_.contains(phone) || dials_.contains(deviceID)) continue;
        PhoneLinkStatus status = advertisedStatus(deviceID, entry);
        // Reconnecting is not written to the row here but left to continueLANRecovery, which gets
        // the time; every other status ends the recovery and drops its start time.
        if (std::holds_alternative<PhoneLinkStatus::Reconnecting>(status.value)) {
            continueLANRecovery(deviceID, now);
        } else {
            lanRecoveryStarted_.erase(deviceID);
            if (PhoneSnapshot* stored = mutableRow(phone)) stored->status = std::move(status);
        }
    }
    return eligible;
}

// Nearby phones no longer advertised, linked or dialed: an offline one stays,
// one that was live or reconnecting goes on recovering, any other leaves the roster.
void ControllerCore::retireUnadvertisedRows(ControllerInstant now) {
    std::vector<PhoneID> gone;
    for (const auto& [phone, row] : rows_) {
        if (phone.route != PhoneID::Route::lan || lanPhones_.contains(phone.value)) continue;
        if (links_.contains(phone) || dials_.contains(phone.value)) continue;
        gone.push_back(phone);
    }
    for (const PhoneID& phone : gone) {
        const auto row = rows_.find(phone);
        if (row == rows_.end() || row->second.status.isOffline()) continue;
        using S = PhoneLinkStatus;
        if (lanDiscoveryStatusIs(row->second, S::Reconnecting{}, S::Connected{}, S::NotResponding{}, S::Connecting{},
                                 S::Syncing{})) {
            continueLANRecovery(phone.value, now);
        } else {
            lanRecoveryStarted_.erase(phone.value);
            rows_.erase(row);
            noteRowsChanged();
        }
    }
}

// Keeps for each route the time its record last changed, for preferredAdvertisement to compare.
// The table is rebuilt from lanPhones_, so routes no longer advertised drop out. If r1 and r2 are
// first seen at 10 and r2 brings a new record at 25, the times become 10 and 25, and a later
// snapshot without changes keeps both.
void ControllerCore::reconcileAdvertisements(const std::map<std::string, LANPhone>& previous,
                                             ControllerInstant now) {
    std::map<std::string, std::map<std::string, ControllerInstant>> changedAt;
    for (const auto& [deviceID, entry] : lanPhones_) {
        const auto before = previous.find(deviceID);
        const auto times = advertisementChangedAt_.find(deviceID);
        std::map<std::string, ControllerInstant>& routes = changedAt[deviceID];
        for (const LANAdvertisement& advertisement : entry.advertisements) {
            const LANAdvertisement* earlier = nullptr;
            if (before != previous.end()) {
                for (const LANAdvertisement& old : before->second.advertisements) {
                    if (old.routeID == advertisement.routeID) earlier = &old;
                }
            }
            std::optional<ControllerInstant> kept;
            if (earlier && earlier->record == advertisement.record && times != advertisementChangedAt_.end()) {
                const auto time = times->second.find(advertisement.routeID);
                if (time != times->second.end()) kept = time->second;
            }
            routes.insert_or_assign(advertisement.routeID, kept.value_or(now));
        }
    }
    advertisementChangedAt_ = std::move(changedAt);
}

std::optional<LANAdvertisement> ControllerCore::preferredAdvertisement(const std::string& deviceID) const {
    const auto entry = lanPhones_.find(deviceID);
    if (entry == lanPhones_.end() || entry->second.advertisements.empty()) return std::nullopt;
    const auto times = advertisementChangedAt_.find(deviceID);
    const auto timeOf = [&](const LANAdvertisement& advertisement) -> std::optional<ControllerInstant> {
        if (times == advertisementChangedAt_.end()) return std::nullopt;
        const auto time = times->second.find(advertisement.routeID);
        if (time == times->second.end()) return std::nullopt;
        return time->second;
    };
    const std::vector<LANAdvertisement>& advertisements = entry->second.advertisements;
    const LANAdvertisement* chosen = &advertisements.front();
    for (std::size_t index = 1; index < advertisements.size(); ++index) {
        const auto candidate = timeOf(advertisements[index]);
        const auto current = timeOf(*chosen);
        // Only a strictly later time displaces the choice, so with times 10 and 10 the better
        // sorted route stays and with 10 and 25 the second wins. A route without a known time
        // neither displaces another nor is displaced.
        if (candidate && current && *current < *candidate) chosen = &advertisements[index];
    }
    return *chosen;
}

// The order of the checks is the precedence: a planner hold hides a conflict, a conflict hides an
// old protocol, and earlier dial failures show as reconnecting only when none of these apply.
PhoneLinkStatus ControllerCore::advertisedStatus(const std::string& deviceID, const LANPhone& phone) const {
    const std::optional<LANReconnectPlanner::Hold> hold = planner_.hold(deviceID);
    if (hold && std::holds_alternative<LANReconnectPlanner::OperatorDisconnected>(*hold)) {
        return PhoneLinkStatus{PhoneLinkStatus::Disconnected{}};
    }
    // std::get throws for any alternative but Failed, so a new kind of hold needs its own branch
    // before this line.
    if (hold) return PhoneLinkStatus{PhoneLinkStatus::Failed{std::get<LANReconnectPlanner::Failed>(*hold).reason}};
    if (phone.conflict) return PhoneLinkStatus{PhoneLinkStatus::IdentityConflict{}};
    if (phone.tooOld) return PhoneLinkStatus{PhoneLinkStatus::Failed{OperatorSentences::olderPlayerSentence}};
    if (planner_.failures(deviceID) > 0) return PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}};
    return PhoneLinkStatus{PhoneLinkStatus::Available{}};
}

// For dialable phones present in both tables: lets a phone whose advertisements changed be tried
// again without waiting out its earlier failures, and ends a dial that the change has overtaken.
void ControllerCore::noteChangedAdvertisements(const std::map<std::string, LANPhone>& previous,
                                               const std::set<std::string>& eligible, ControllerInstant now) {
    for (const std::string& deviceID : eligible) {
        const auto before = previous.find(deviceID);
        const auto after = lanPhones_.find(deviceID);
        if (before == previous.end() || after == lanPhones_.end()) continue;
        const std::vector<LANAdvertisement>& old = before->second.advertisements;
        const std::vector<LANAdvertisement>& current = after->second.advertisements;
        if (old == current) continue;
        const PhoneID phone{PhoneID::Route::lan, deviceID};
        if (links_.contains(phone) || planner_.hold(deviceID)) continue;

        // Compared as sets, so order, lane and repetition do not count: a phone that sent one
        // record on both lanes and now sends it on one has the same set before and after, and a
        // running dial goes on.
        std::set<TXTRecord> oldRecords;
        std::set<TXTRecord> currentRecords;
        for (const LANAdvertisement& advertisement : old) oldRecords.insert(advertisement.record);
        for (const LANAdvertisement& advertisement : current) currentRecords.insert(advertisement.record);
        const bool recordsChanged = oldRecords != currentRecords;

        const auto dial = dials_.find(deviceID);
        if (dial != dials_.end()) {
            if (!recordsChanged || current.empty() || dial->second.record == current.front().record) continue;
            // The dial went to a record the phone no longer advertises: it ends
            // now, and its attempt is called off once it has left the table.
            const Dial ended = dial->second;
            handleAuthorizationFailure(deviceID, ended.generation,
                                       LANDialFailure::transport(OperatorSentences::changedRecordSentence));
            if (ended.attempt) ended.attempt->cancel();
        } else if (recordsChanged) {
            const auto row = rows_.find(phone);
            if (row != rows_.end() && row->second.status.isOffline()) {
                lanRecoveryStarted_[deviceID] = now;
                mutableRow(phone)->status = PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}};
            }
        }

        // Read only now, after a dial may have failed above, so that a hold set by that failure is
        // respected. With no dial running, phones whose records stayed the same but whose lanes
        // changed get here too.
        std::optional<LANReconnectPlanner::Entry> entry = planner_.entry(deviceID);
        if (!entry || entry->hold) continue;
        // Five failures become one and none stays none, so the retry history is cut short while
        // advertisedStatus still shows a phone that had failed as reconnecting.
        entry->failures = std::min<std::int64_t>(entry->failures, 1);
        if (entry->advertised && !entry->dialing && !entry->linkUp) entry->nextDialAt = now;
        planner_.store(deviceID, *entry);
    }
}

// Returns just the IDs that really were forgotten. It touches no rows; the phones can show up
// again when a snapshot is next applied.
std::set<std::string> ControllerCore::unforgetLANDevices(const std::set<std::string>& deviceIDs) {
    std::set<std::string> removed;
    for (const std::string& deviceID : deviceIDs) {
        if (forgottenLAN_.erase(deviceID) > 0) removed.insert(deviceID);
    }
    return removed;
}

}  // namespace vesk
