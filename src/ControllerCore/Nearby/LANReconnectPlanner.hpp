#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// Decides when the engine dials a nearby phone again. A plain value: the engine
// reports what happened, passes the time in, and asks on each tick which phones
// are due. Phones are keyed by their advertised device id.
//
// The table stays bounded although advertisements come from any host on the
// network. An entry that equals a new one is dropped at once: no operation can
// tell it from a missing entry. Of the idle entries (neither advertised, dialing
// nor linked) that still carry something (a failure count, a hold, a due time),
// at most retainedIdleEntries are kept, the least recently changed going first;
// a phone the operator disconnected is never dropped, so it is not redialled
// behind the operator's back. Advertised, dialing and linked entries are live
// state and always kept; their number follows what the network advertises now.
class LANReconnectPlanner {
public:
    struct Failed {
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct OperatorDisconnected {
        friend bool operator==(const OperatorDisconnected&, const OperatorDisconnected&) = default;
    };
    // Why automatic dialing is suspended.
    using Hold = std::variant<Failed, OperatorDisconnected>;

    struct Entry {
        bool advertised = false;
        bool dialing = false;
        bool linkUp = false;
        std::int64_t failures = 0;
        std::optional<ControllerInstant> nextDialAt;
        std::optional<Hold> hold;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static constexpr double backoffSteps[] = {1, 2, 3};
    static constexpr double backoffCap = 3;
    static constexpr std::size_t retainedIdleEntries = 256;

    // Seconds to wait after the n-th consecutive failure.
    static double backoff(std::int64_t failures);

    void updateAdvertised(const std::set<std::string>& ids, ControllerInstant now);
    void recordDialStarted(const std::string& id);
    void recordLinkUp(const std::string& id);
    // After a failed dial or a lost link.
    void recordFailure(const std::string& id, bool retry, const std::string& reason, ControllerInstant now);
    void placeHold(const std::string& id, Hold hold);
    void releaseHold(const std::string& id, ControllerInstant now);
    void retryAllNow(ControllerInstant now);
    void retryNow(const std::string& id, ControllerInstant now);
    // Ascending by id; changes nothing.
    std::vector<std::string> dueDials(ControllerInstant now) const;

    std::optional<Hold> hold(const std::string& id) const;
    bool advertised(const std::string& id) const;
    std::int64_t failures(const std::string& id) const;
    std::optional<ControllerInstant> nextDialAt(const std::string& id) const;

    // Direct access for the engine's own adjustments of one entry.
    std::optional<Entry> entry(const std::string& id) const;
    void store(const std::string& id, const Entry& entry);
    std::size_t entryCount() const { return slots_.size(); }

private:
    struct Slot {
        Entry entry;
        std::uint64_t changedAt = 0;
        // Listed among the evictable entries under changedAt.
        bool evictable = false;
    };
    using Slots = std::map<std::string, Slot>;

    // Every change to an entry goes from touch to settle, so that the indexes
    // below follow each change and no operation walks the whole table.
    Slots::iterator touch(const std::string& id);
    void settle(Slots::iterator slot);
    void unlist(Slot& slot);
    void evictSurplus();
    static bool idle(const Entry& entry);
    static void retryEntry(Entry& entry, ControllerInstant now);

    Slots slots_;
    std::uint64_t changes_ = 0;
    // The ids whose entries are advertised.
    std::set<std::string> advertised_;
    // The idle entries that may be dropped, least recently changed first.
    std::map<std::uint64_t, Slots::iterator> evictable_;
};

}  // namespace vesk
