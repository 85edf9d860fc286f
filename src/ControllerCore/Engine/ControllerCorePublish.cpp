// Publishing: the engine's rows as the immutable lists the surface reads.
//
// A publish follows almost every operation and every frame from a phone, so
// its cost follows what changed since the last one, not how many phones there
// are: a row is looked at again only when it was changed, its session moved or
// its phones' records changed; a row that comes out equal keeps its published
// snapshot, as does a connected one whose contact time alone moved; the lists
// are sorted again only when a row came or went, became or stopped being a
// twin, or changed a name it is sorted by, and otherwise take the new
// snapshots where the old ones stood. Link events publish once a turn.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/PhonePresentation.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

bool publishIsConnected(const PhoneSnapshot& row) {
    return std::holds_alternative<PhoneLinkStatus::Connected>(row.status.value);
}

// A row of the roster or relay list with its name's collation key.
struct PublishSortEntry {
    const std::string* key;
    PhoneSnapshotList::Row row;
};

// The rows in roster order, and where each one stands. The keys order the
// names as the collator does, byte by byte, so a sort collates no name again.
PhoneSnapshotList publishSorted(std::vector<PublishSortEntry> entries, PhoneTable<std::size_t>& places) {
    std::sort(entries.begin(), entries.end(), [](const PublishSortEntry& a, const PublishSortEntry& b) {
        if (const int byName = a.key->compare(*b.key); byName != 0) return byName < 0;
        return a.row->id < b.row->id;
    });
    std::vector<PhoneSnapshotList::Row> sorted;
    sorted.reserve(entries.size());
    places.clear();
    for (PublishSortEntry& entry : entries) {
        places.emplace(entry.row->id, sorted.size());
        sorted.push_back(std::move(entry.row));
    }
    return PhoneSnapshotList(std::move(sorted));
}

// Whether the two are equal but perhaps for their contact time. The row is
// only borrowed: it leaves as it came.
bool publishSameApartFromContact(const PhoneSnapshot& published, PhoneSnapshot& row) {
    const std::optional<ControllerInstant> seen = std::exchange(row.lastSeen, published.lastSeen);
    const bool same = published == row;
    row.lastSeen = seen;
    return same;
}

// The list with each replaced row's new snapshot in its old place; the list
// itself when none of them is in it.
PhoneSnapshotList publishReplaced(const PhoneSnapshotList& list, const PhoneTable<std::size_t>& places,
                                  const std::vector<PhoneSnapshotList::Row>& replaced) {
    std::vector<PhoneSnapshotList::Row> rows;
    for (const PhoneSnapshotList::Row& row : replaced) {
        const auto place = places.find(row->id);
        if (place == places.end()) continue;
        if (rows.empty()) rows = list.rows();
        rows[place->second] = row;
    }
    if (rows.empty()) return list;
    return PhoneSnapshotList(std::move(rows));
}

}  // namespace

bool ControllerCore::refreshRow(const PhoneID& phone, PhoneSnapshot& row) {
    bool changed = false;
    std::optional<std::string> deviceID = physicalDeviceKey(phone);
    if (row.physicalDeviceID != deviceID) {
        row.physicalDeviceID = std::move(deviceID);
        changed = true;
    }
    const auto linkIt = links_.find(phone);
    if (linkIt != links_.end()) {
        const PeerSession& session = linkIt->second.session;
        linkIt->second.rowFromSession = session.revision();
        if (row.state != session.state()) {
            row.state = session.state();
            changed = true;
        }
        // A rundown of another revision than the one the phone plays is never
        // shown. The beats are shared, so comparing and copying cost little.
        const auto& state = session.state();
        const auto& rundown = session.rundown();
        const PhoneRundown* shown =
            state && rundown && state->timelineRevision == rundown->timelineRevision ? &*rundown : nullptr;
        if (shown ? (!row.rundown || *row.rundown != *shown) : row.rundown.has_value()) {
            row.rundown = shown ? std::optional<PhoneRundown>(*shown) : std::nullopt;
            changed = true;
        }
        if (row.hello != session.peerHello()) {
            row.hello = session.peerHello();
            changed = true;
        }
        if (state) {
            std::string name(WireText::trimmedOfASCIIWhiteSpace(state->deviceName));
            if (!name.empty() && row.lastStateName != name) {
                row.lastStateName = std::move(name);
                changed = true;
            }
        }
    }
    return changed;
}

bool ControllerCore::refreshRecentCommands(PhoneSnapshot& row, const std::set<PhoneID>& ids) {
    std::vector<CommandRecordRef> recent =
        ledger_.recentRecords(ids, PhoneSnapshot::excludedFromRecentCommands(), PhoneSnapshot::recentCount);
    std::vector<CommandRecordRef> recentCues =
        ledger_.recentRecords(ids, PhoneSnapshot::excludedFromRecentCueCommands(), PhoneSnapshot::recentCount);
    bool changed = false;
    if (row.recentCommands != recent) {
        row.recentCommands = std::move(recent);
        changed = true;
    }
    if (row.recentCueCommands != recentCues) {
        row.recentCueCommands = std::move(recentCues);
        changed = true;
    }
    return changed;
}

void ControllerCore::publishSoon() {
    if (!scheduler_) {
        publish();
        return;
    }
    if (publishSoon_) return;
    publishSoon_ = scheduler_->schedule(0, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->publish();
    });
}

void ControllerCore::publish() {
    if (publishSoon_) {
        publishSoon_->cancel();
        publishSoon_.reset();
    }
    Publishing& p = publishing_;

    // Rows whose session moved since they were refreshed from it, and relay
    // rows whose proven device id is not the one they show.
    for (const auto& [phone, link] : links_) {
        if (link.rowFromSession != link.session.revision()) p.changedRows.insert(phone);
    }
    for (auto it = rows_.lower_bound(PhoneID{PhoneID::Route::relay, ""});
         it != rows_.end() && it->first.route == PhoneID::Route::relay; ++it) {
        if (it->second.physicalDeviceID != relayDeviceID(it->first.value)) p.changedRows.insert(it->first);
    }

    // 1. Row refresh. A row that came, went, connected, disconnected or changed
    // its device id may change who is whose twin.
    const bool everyRow = p.allRowsChanged || p.rows.size() != rows_.size();
    bool membershipChanged = everyRow;
    if (everyRow) {
        for (auto& [phone, row] : rows_) refreshRow(phone, row);
    } else {
        for (const PhoneID& phone : p.changedRows) {
            const auto it = rows_.find(phone);
            const auto published = p.rows.find(phone);
            if (it == rows_.end() || published == p.rows.end()) {
                membershipChanged = true;
                if (it != rows_.end()) refreshRow(phone, it->second);
                continue;
            }
            refreshRow(phone, it->second);
            const PhoneSnapshot& before = *published->second.snapshot;
            if (publishIsConnected(before) != publishIsConnected(it->second) ||
                before.physicalDeviceID != it->second.physicalDeviceID) {
                membershipChanged = true;
            }
        }
    }

    // 2.-4. Twins, and the phones whose records each row shows.
    if (membershipChanged) {
        std::erase_if(p.rows, [&](const auto& entry) { return !rows_.contains(entry.first); });
        std::set<std::string> nearbyConnected;
        std::set<std::string> relayConnected;
        for (const auto& [phone, row] : rows_) {
            if (!publishIsConnected(row)) continue;
            if (phone.route == PhoneID::Route::lan) {
                nearbyConnected.insert(phone.value);
            } else if (row.physicalDeviceID) {
                relayConnected.insert(*row.physicalDeviceID);
            }
        }
        const auto isInactiveTwin = [&](const PhoneID& phone, const PhoneSnapshot& row) {
            if (phone.route == PhoneID::Route::lan) {
                return !publishIsConnected(row) && relayConnected.contains(phone.value);
            }
            return row.physicalDeviceID && nearbyConnected.contains(*row.physicalDeviceID);
        };
        std::map<std::string, std::set<PhoneID>> twins;
        for (const auto& [phone, row] : rows_) {
            if (isInactiveTwin(phone, row) && row.physicalDeviceID) twins[*row.physicalDeviceID].insert(phone);
        }
        for (const auto& [phone, row] : rows_) {
            PublishedRow& entry = p.rows[phone];
            entry.twin = isInactiveTwin(phone, row);
            std::set<PhoneID> ids{phone};
            if (!entry.twin && row.physicalDeviceID) {
                const auto found = twins.find(*row.physicalDeviceID);
                if (found != twins.end()) ids.insert(found->second.begin(), found->second.end());
            }
            if (entry.historyPhones != ids) {
                entry.historyPhones = std::move(ids);
                entry.historyTakenAt.reset();
            }
        }
    }

    // 5. Recent commands, taken again where the phones they come from had a
    // record added, replaced or removed since.
    const std::uint64_t ledgerChangeCount = ledger_.changeCount();
    if (membershipChanged || ledgerChangeCount != p.ledgerChangeCount) {
        for (auto& [phone, entry] : p.rows) {
            bool stale = !entry.historyTakenAt;
            for (auto id = entry.historyPhones.begin(); !stale && id != entry.historyPhones.end(); ++id) {
                stale = ledger_.phoneChangedAt(*id) > *entry.historyTakenAt;
            }
            if (!stale) continue;
            entry.historyTakenAt = ledgerChangeCount;
            const auto row = rows_.find(phone);
            if (row != rows_.end() && refreshRecentCommands(row->second, entry.historyPhones)) {
                p.changedRows.insert(phone);
            }
        }
    }

    // New snapshots for the rows that differ from their published ones.
    bool reorder = membershipChanged;
    std::vector<PhoneSnapshotList::Row> replaced;
    const auto takeSnapshot = [&](const PhoneID& phone, PhoneSnapshot& row) {
        PublishedRow& entry = p.rows[phone];
        // What a press or a frame changes most often is compared first, so that a
        // row that differs is told apart before its state and rundown are compared.
        // A connected phone's contact time alone makes no new snapshot: contact
        // is what keeps it connected, and its live row says when.
        if (entry.snapshot && entry.snapshot->recentCommands == row.recentCommands &&
            entry.snapshot->recentCueCommands == row.recentCueCommands &&
            (entry.snapshot->lastSeen == row.lastSeen || publishIsConnected(row)) &&
            publishSameApartFromContact(*entry.snapshot, row)) {
            return;
        }
        if (!entry.snapshot || !PhoneSnapshot::sameRosterPlace(*entry.snapshot, row)) {
            reorder = true;
            entry.rosterKey.reset();
        }
        entry.snapshot = std::make_shared<const PhoneSnapshot>(row);
        replaced.push_back(entry.snapshot);
    };
    if (everyRow) {
        for (auto& [phone, row] : rows_) takeSnapshot(phone, row);
    } else {
        for (const PhoneID& phone : p.changedRows) {
            const auto it = rows_.find(phone);
            if (it != rows_.end()) takeSnapshot(phone, it->second);
        }
    }
    p.changedRows.clear();
    p.allRowsChanged = false;
    p.ledgerChangeCount = ledgerChangeCount;

    // 6.-7. The roster without the inactive twins, and every relay row.
    if (reorder) {
        if (!p.collator) p.collator = std::make_unique<PhoneNameCollator>();
        std::vector<PublishSortEntry> roster;
        std::vector<PublishSortEntry> relayList;
        roster.reserve(p.rows.size());
        for (auto& [phone, entry] : p.rows) {
            // Kept until the row's names change: collating is most of a sort's cost.
            if (!entry.rosterKey) entry.rosterKey = p.collator->sortKey(entry.snapshot->displayName());
            if (!entry.twin) roster.push_back({&*entry.rosterKey, entry.snapshot});
            if (phone.route == PhoneID::Route::relay) relayList.push_back({&*entry.rosterKey, entry.snapshot});
        }
        PhoneSnapshotList sortedRoster = publishSorted(std::move(roster), p.rosterPlace);
        PhoneSnapshotList sortedRelayList = publishSorted(std::move(relayList), p.relayPlace);
        phones_.set(std::move(sortedRoster));
        relayPhones_.set(std::move(sortedRelayList));
    } else if (!replaced.empty()) {
        PhoneSnapshotList roster = publishReplaced(phones_.value(), p.rosterPlace, replaced);
        PhoneSnapshotList relayList = publishReplaced(relayPhones_.value(), p.relayPlace, replaced);
        phones_.set(std::move(roster));
        relayPhones_.set(std::move(relayList));
    }
    // 8.
    publishRelayRoom();
}

}  // namespace vesk
