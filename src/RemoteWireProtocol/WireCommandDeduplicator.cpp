/*
 * Decides for each incoming command id whether to run it, repeat an earlier answer, wait or
 * refuse. An entry starts out pending and leaves that state through settle, called when a result
 * is resolved, when a lifetime runs out or when a cue window has passed; readmit makes an
 * abandoned entry pending again. Each settlement also appends to a queue in time order, and prune
 * walks that queue from the front to forget old entries without scanning the table. This needs
 * times that do not run backwards between calls.
 */
#include "RemoteWireProtocol/WireCommandDeduplicator.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace vesk {
namespace {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double referenceDateUnixSeconds = 978307200;

// Consumed queue items are dropped only past this many, and only when they
// are more than half the queue, so that compaction stays amortised.
constexpr std::size_t compactionThreshold = 1024;

double boundedLifetime(double seconds) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0. So
    // -5 becomes 0, 15 stays 15 and infinity becomes 1e9.
    if (!(seconds >= 0)) return 0;
    return std::min(seconds, WireCommandDeduplicator::longestLifetime);
}

}  // namespace

// Only Apply carries a token, so an empty result means the caller has nothing to run.
std::optional<WireCommandDeduplicator::AttemptToken> WireCommandDeduplicator::Admission::token() const {
    if (const auto* apply = std::get_if<Apply>(&value)) return apply->token;
    return std::nullopt;
}

WireCommandDeduplicator::WireCommandDeduplicator(std::int64_t capacity, double inFlightLifetime,
                                                 double settledRetention)
    : capacity_(std::max<std::int64_t>(capacity, 1)),
      inFlightLifetime_(boundedLifetime(inFlightLifetime)),
      settledRetention_(boundedLifetime(settledRetention)) {}

WireCommandDeduplicator::Admission WireCommandDeduplicator::admit(const std::string& commandID, bool isExtension,
                                                                  std::optional<double> cueWindow,
                                                                  std::optional<double> answerLifetime, double now) {
    // Pruning first frees room before the capacity check, and lets an id whose retention has just
    // ended count as new.
    prune(now);
    const auto found = entries_.find(commandID);
    if (found == entries_.end()) {
        // Only unknown ids are refused. A known id already has its entry and is still answered
        // when the table is full. A refusal stores nothing, so a later repeat is judged afresh.
        if (isFull()) return {Admission::Refused{WireOutcome{WireOutcome::Rejected{WireRejection::busy()}}}};
        // A lifetime given by the caller is bounded like the defaults. It stays with the entry, so
        // later attempts of the same id use it too.
        entries_.emplace(commandID, Entry{
                                        .commandID = commandID,
                                        .isExtension = isExtension,
                                        .attempt = 1,
                                        .disposition = {Disposition::Pending{}},
                                        .firstAdmittedAt = now,
                                        .admittedAt = now,
                                        .answerLifetime = boundedLifetime(answerLifetime.value_or(inFlightLifetime_)),
                                    });
        return {Admission::Apply{{commandID, 1}}};
    }

    Entry& entry = found->second;
    // The visited disposition is a reference into the entry. Once settle or readmit has replaced
    // the entry's disposition, that reference must not be read again.
    return std::visit(
        [&](const auto& disposition) -> Admission {
            using Case = std::decay_t<decltype(disposition)>;
            if constexpr (std::is_same_v<Case, Disposition::Pending>) {
                // Admitted at 100 with a lifetime of 15, a repeat at 114 is still in flight, while
                // one at 115 is overdue and gets the no-result answer, even if expireOverdue has
                // not run.
                if (!(now - entry.admittedAt >= entry.answerLifetime)) return {Admission::InFlight{}};
                WireOutcome outcome = noResultOutcome(entry.answerLifetime);
                settle(entry, {Disposition::Answered{outcome}}, now);
                return {Admission::Duplicate{std::move(outcome)}};
            } else if constexpr (std::is_same_v<Case, Disposition::Answered>) {
                // Repeating the answer does not renew settledAt, so retention still counts from
                // the settlement.
                return {Admission::Duplicate{disposition.outcome}};
            } else {
                // Measured from the first admission, so retries cannot stretch the window. With a
                // window of 5 and a first admission at 100, a repeat at 104 runs again and one at
                // 105 is told the cue expired. That answer is stored, so later repeats get it too.
                if (cueWindow && now - entry.firstAdmittedAt >= *cueWindow) {
                    WireOutcome outcome = WireOutcome::rejected(WireRejection::Code::failed, cueExpiredText);
                    settle(entry, {Disposition::Answered{outcome}}, now);
                    return {Admission::Duplicate{std::move(outcome)}};
                }
                // Has to come before the token is built, which must carry the raised attempt
                // number.
                readmit(entry, now);
                return {Admission::Apply{{commandID, entry.attempt}}};
            }
        },
        entry.disposition.value);
}

WireCommandDeduplicator::Admission WireCommandDeduplicator::admit(const std::string& commandID, bool isExtension,
                                                                  std::optional<double> cueWindow,
                                                                  std::optional<double> answerLifetime, Date date) {
    return admit(commandID, isExtension, cueWindow, answerLifetime, secondsSinceReferenceDate(date));
}

// Late results are dropped silently: one from an earlier attempt fails the number check, and one
// that arrives after the attempt was settled finds it no longer pending. An answer already given
// is therefore never replaced.
void WireCommandDeduplicator::resolve(const AttemptToken& token, const Disposition& disposition, double now) {
    if (disposition.isPending()) return;
    const auto found = entries_.find(token.commandID);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.attempt != token.attempt || !entry.disposition.isPending()) return;
    settle(entry, disposition, now);
}

void WireCommandDeduplicator::resolve(const AttemptToken& token, const Disposition& disposition, Date date) {
    resolve(token, disposition, secondsSinceReferenceDate(date));
}

void WireCommandDeduplicator::prune(double now) {
    // Stops at the first item that is too young, as later ones were settled no earlier. With a
    // retention of 0, an item goes at the next prune even if the time has not moved.
    while (settledHead_ < settledQueue_.size() && now - settledQueue_[settledHead_].at >= settledRetention_) {
        const SettledItem& item = settledQueue_[settledHead_];
        ++settledHead_;
        const auto found = entries_.find(item.commandID);
        // An entry settled again later waits for the item of its latest
        // settlement; a pending one is never forgotten.
        if (found != entries_.end() && !found->second.disposition.isPending() && found->second.settledAt == item.at) {
            entries_.erase(found);
        }
    }
    // With 1025 items consumed, a queue of 2049 is compacted and one of 2050 is not yet. The head
    // must go back to 0 together with the erase, as it is an index into the queue.
    if (settledHead_ > compactionThreshold && settledQueue_.size() < 2 * settledHead_) {
        settledQueue_.erase(settledQueue_.begin(), settledQueue_.begin() + static_cast<std::ptrdiff_t>(settledHead_));
        settledHead_ = 0;
    }
}

void WireCommandDeduplicator::prune(Date date) {
    prune(secondsSinceReferenceDate(date));
}

std::vector<std::pair<std::string, WireOutcome>> WireCommandDeduplicator::expireOverdue(double now) {
    prune(now);
    // The ids are gathered first and sorted, because the map's iteration order is unspecified and
    // the result should not depend on it.
    std::vector<std::string> overdue;
    for (const auto& [commandID, entry] : entries_) {
        if (entry.disposition.isPending() && now - entry.admittedAt >= entry.answerLifetime) {
            overdue.push_back(commandID);
        }
    }
    std::sort(overdue.begin(), overdue.end());

    std::vector<std::pair<std::string, WireOutcome>> expired;
    expired.reserve(overdue.size());
    for (std::string& commandID : overdue) {
        // The lookup cannot miss: settle changes entries but removes none. Settling also keeps the
        // next call from reporting the same attempt again.
        Entry& entry = entries_.at(commandID);
        WireOutcome outcome = noResultOutcome(entry.answerLifetime);
        settle(entry, {Disposition::Answered{outcome}}, now);
        expired.emplace_back(std::move(commandID), std::move(outcome));
    }
    return expired;
}

std::vector<std::pair<std::string, WireOutcome>> WireCommandDeduplicator::expireOverdue(Date date) {
    return expireOverdue(secondsSinceReferenceDate(date));
}

// False for a token of an earlier attempt, even while a newer attempt of the same id is pending.
bool WireCommandDeduplicator::isPending(const AttemptToken& token) const {
    const auto found = entries_.find(token.commandID);
    return found != entries_.end() && found->second.attempt == token.attempt && found->second.disposition.isPending();
}

bool WireCommandDeduplicator::isExtension(const std::string& commandID) const {
    const auto found = entries_.find(commandID);
    return found != entries_.end() && found->second.isExtension;
}

std::optional<WireCommandDeduplicator::Disposition> WireCommandDeduplicator::disposition(
    const std::string& commandID) const {
    const auto found = entries_.find(commandID);
    if (found == entries_.end()) return std::nullopt;
    return found->second.disposition;
}

bool WireCommandDeduplicator::shouldWarnAboutCapacity() {
    if (hasWarnedAboutCapacity_) return false;
    // With the default capacity of 100000 the warning comes at 80000 entries. The flag is then set
    // for good, even if the count drops and rises again.
    if (!(static_cast<double>(count()) >= static_cast<double>(capacity_) * capacityWarningFraction)) return false;
    hasWarnedAboutCapacity_ = true;
    return true;
}

WireOutcome WireCommandDeduplicator::noResultOutcome(double lifetime) {
    // Bounded before the cast, since converting NaN or an oversized double to an integer is
    // undefined. Fractions are cut off, so 2.9 is shown as 2 s.
    const auto wholeSeconds = static_cast<std::int64_t>(std::trunc(boundedLifetime(lifetime)));
    return WireOutcome::rejected(WireRejection::Code::failed, "No result within " + std::to_string(wholeSeconds) +
                                                                  " s; it may or may not have run. Check the phone.");
}

// Gives 0 for the start of 2001 and negative numbers for earlier dates.
double WireCommandDeduplicator::secondsSinceReferenceDate(Date date) {
    const std::chrono::duration<double> sinceUnixEpoch = date.time_since_epoch();
    return sinceUnixEpoch.count() - referenceDateUnixSeconds;
}

bool operator==(const WireCommandDeduplicator& a, const WireCommandDeduplicator& b) {
    return a.entries_ == b.entries_ && a.capacity_ == b.capacity_ && a.inFlightLifetime_ == b.inFlightLifetime_ &&
           a.settledRetention_ == b.settledRetention_ && a.hasWarnedAboutCapacity_ == b.hasWarnedAboutCapacity_;
}

// Keeps the entry and the queue in step. A disposition set without the queue item would never be
// pruned.
void WireCommandDeduplicator::settle(Entry& entry, Disposition disposition, double now) {
    entry.disposition = std::move(disposition);
    entry.settledAt = now;
    settledQueue_.push_back({entry.commandID, now});
}

void WireCommandDeduplicator::readmit(Entry& entry, double now) {
    // The raised number makes tokens of earlier attempts stop matching. firstAdmittedAt is left
    // alone for the cue window, and settledAt is cleared because the entry is pending again.
    entry.attempt += 1;
    entry.disposition = {Disposition::Pending{}};
    entry.admittedAt = now;
    entry.settledAt = std::nullopt;
}

}  // namespace vesk
