/*
 * Tracks commands from sending until they are answered, expire and are removed. records_ and
 * ordinals_ run in parallel in append order, and ordinals only grow, so a record can be found by
 * binary search after others have gone. New records enter through append. Receipts, expiry,
 * resending and link or relay marks change a copy and pass it to replace, which keeps the phone
 * index in step; pruning and the capacity limit go through removeAt. The caller supplies the time,
 * so nothing expires until it calls.
 */
#include "ControllerCore/Engine/CommandLedger.hpp"

#include "Foundation/Overloaded.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

namespace vesk {
namespace {

template <class State>
std::size_t countCommandLedgerState(const std::vector<CommandRecordRef>& records) {
    // Only the kind of state counts, so a command refused before sending is among the rejected,
    // just like one the phone rejected.
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [](const CommandRecordRef& record) {
        return std::holds_alternative<State>(record->state.value);
    }));
}

// Extension records whose descriptor is unknown cannot be judged or shown.
bool isUnjudgeableExtensionRecord(const CommandRecord& record) {
    return record.extensionTable.has_value() && !record.extensionDescriptor.has_value();
}

bool passesCommandLedgerKindFilter(const CommandRecord& record, const std::set<WireCommandKind>& excludedKinds) {
    if (isUnjudgeableExtensionRecord(record)) return false;
    // A record without a kind, such as an extension command, cannot be excluded by kind and
    // passes.
    return !record.kind || !excludedKinds.contains(*record.kind);
}

std::int64_t incrementedCommandLedgerCount(std::int64_t count) {
    // Cannot happen with counts made one at a time; stop rather than wrap.
    if (count == std::numeric_limits<std::int64_t>::max()) std::abort();
    return count + 1;
}

CommandReceiptState commandLedgerSettledState(const WireOutcome& outcome) {
    return std::visit(Overloaded{
                          [](const WireOutcome::Applied& applied) {
                              return CommandReceiptState{CommandReceiptState::Applied{applied.position}};
                          },
                          [](const WireOutcome::Rejected& rejected) {
                              // The code is wrapped as Phone, which keeps the phone's rejections
                              // apart from the NotSent and NothingToDo ones made in this ledger.
                              return CommandReceiptState{CommandReceiptState::Rejected{CommandRejection{
                                  .code = CommandRejection::Phone{rejected.rejection.code},
                                  .detail = rejected.rejection.detail,
                              }}};
                          },
                          [](const WireOutcome::Declined& declined) {
                              return CommandReceiptState{
                                  CommandReceiptState::Declined{.beatId = declined.beatId, .reason = declined.reason}};
                          },
                      },
                      outcome.value);
}

// A relay refusal outranks a dropped link because it names a more exact cause: a record with both
// rateLimited and a drop gives relayBusy, not linkLost.
CommandUnknown commandLedgerMissingAnswerReason(const CommandRecord& record) {
    if (record.relayRefusal == RelayRefusal::rateLimited) return CommandUnknown::relayBusy;
    if (record.relayRefusal == RelayRefusal::recipientOffline) return CommandUnknown::relayPhoneOffline;
    return record.linkDroppedWhilePending ? CommandUnknown::linkLost : CommandUnknown::noAnswer;
}

}  // namespace

bool CommandReceiptState::isFinal() const {
    // Unknown usually means that no answer came in time, so a later receipt may still settle the
    // record. After an invalid answer the state is closed.
    if (const auto* unknown = std::get_if<Unknown>(&value)) return unknown->reason == CommandUnknown::invalidAnswer;
    return !isPending();
}

WireRequestPolicy CommandRecord::requestPolicy() const {
    if (extensionDescriptor) return WireRequestPolicy{WireRequestPolicy::Ext{*extensionDescriptor}};
    // With neither a descriptor nor a kind, the resync policy applies. That is how a pending
    // extension record of unknown descriptor still gets an answer lifetime in expireUnanswered.
    return WireRequestPolicy{WireRequestPolicy::V1{kind.value_or(WireCommandKind::resync)}};
}

std::size_t PressSummary::pendingCount() const {
    return countCommandLedgerState<CommandReceiptState::Pending>(records);
}
std::size_t PressSummary::appliedCount() const {
    return countCommandLedgerState<CommandReceiptState::Applied>(records);
}
std::size_t PressSummary::declinedCount() const {
    return countCommandLedgerState<CommandReceiptState::Declined>(records);
}
std::size_t PressSummary::rejectedCount() const {
    return countCommandLedgerState<CommandReceiptState::Rejected>(records);
}
std::size_t PressSummary::unknownCount() const {
    return countCommandLedgerState<CommandReceiptState::Unknown>(records);
}

CommandRecordRef CommandLedger::initForCommand(const WireCommandRequest& request, const PhoneID& phone, Uuid press,
                                               ControllerInstant now, std::optional<std::string> aimedRevision,
                                               std::optional<double> answerLifetime) {
    // The first sending is counted already. firstSentAt starts the answer lifetime and is not
    // moved by a resend; lastSentAt starts the spacing between resends.
    return append(CommandRecord{
        .id = request.id,
        .press = press,
        .phone = phone,
        .kind = request.command.kind(),
        .request = request,
        .aimedRevision = std::move(aimedRevision),
        .firstSentAt = now,
        .lastSentAt = now,
        .sendCount = 1,
        .state = {CommandReceiptState::Pending{}},
        .answerLifetime = answerLifetime,
    });
}

CommandRecordRef CommandLedger::initForExtension(const WireExtensionCommandRequest& request,
                                                 std::optional<WireVariantDescriptor> descriptor, const PhoneID& phone,
                                                 Uuid press, ControllerInstant now,
                                                 std::optional<std::string> refusalDetail) {
    CommandRecord record{
        .id = request.id,
        .press = press,
        .phone = phone,
        .extensionDescriptor = std::move(descriptor),
        .extensionTable = request.table,
        .extensionKind = request.command.kind,
        .firstSentAt = now,
        .lastSentAt = now,
    };
    // A refusal means that nothing went out. The record is settled from the start and keeps no
    // request, so neither expiry nor resending will pick it up.
    if (refusalDetail) {
        record.sendCount = 0;
        record.state = {CommandReceiptState::Rejected{
            CommandRejection{.code = CommandRejection::NotSent{}, .detail = std::move(*refusalDetail)}}};
        record.settledAt = now;
    } else {
        record.extensionRequest = request;
        record.sendCount = 1;
        record.state = {CommandReceiptState::Pending{}};
    }
    return append(std::move(record));
}

CommandRecordRef CommandLedger::initRefusedLocally(std::optional<WireCommandKind> kind, const PhoneID& phone,
                                                   Uuid press, ControllerInstant now, std::string detail,
                                                   bool nothingToDoRefusal) {
    // There is no wire request to take an id from, so one is made from a counter and the press.
    // The counter keeps two refusals of one press apart ("local-1-…", "local-2-…"); with equal
    // ids, append would drop the second.
    localSequence_ = incrementedCommandLedgerCount(localSequence_);
    CommandRejection::Code code = CommandRejection::NotSent{};
    if (nothingToDoRefusal) code = CommandRejection::NothingToDo{};
    return append(CommandRecord{
        .id = "local-" + std::to_string(localSequence_) + "-" + press.upperText(),
        .press = press,
        .phone = phone,
        .kind = kind,
        .firstSentAt = now,
        .lastSentAt = now,
        .sendCount = 0,
        .state = {CommandReceiptState::Rejected{CommandRejection{.code = code, .detail = std::move(detail)}}},
        .settledAt = now,
    });
}

CommandRecordRef CommandLedger::append(CommandRecord record) {
    // A repeated id returns the stored record unchanged and drops the new one, so a record's
    // history can't be reset by adding it again.
    if (const auto known = position(record.id)) return records_[*known];
    const Ordinal ordinal = nextOrdinal_++;
    // The id and the phone are read for the indexes here, before the record is moved from below.
    indexByID_.emplace(record.id, ordinal);
    std::vector<PhoneEntry>& ofPhone = indexByPhone_[record.phone];
    records_.emplace_back(std::move(record));
    ordinals_.push_back(ordinal);
    // This must follow both pushes, because noteSettled may rebuild its heap by walking records_
    // and ordinals_ together.
    if (!records_.back()->state.isPending()) noteSettled(ordinal);
    ofPhone.push_back(PhoneEntry{ordinal, records_.back()});
    notePhoneChanged(records_.back()->phone);
    // Keep the appended record's handle: trimming can only evict it when every record
    // is pending and it is the oldest, which a just-appended record never is.
    CommandRecordRef appended = records_.back();
    // If the ledger is over capacity and all other records are pending, a record appended already
    // settled is the one that goes. The handle taken above still lets the caller read it.
    trimToCapacity();
    return appended;
}

std::optional<CommandRecordRef> CommandLedger::record(std::string_view commandID) const {
    if (const auto at = position(commandID)) return records_[*at];
    return std::nullopt;
}

PressSummary CommandLedger::pressSummary(Uuid press) const {
    PressSummary summary{.press = press, .records = {}};
    for (const CommandRecordRef& record : records_) {
        // Records already pruned or trimmed are missing here, so the counts of an old press can
        // shrink with time.
        if (record->press == press) summary.records.push_back(record);
    }
    return summary;
}

// Null means that the phone has no records, since removeAt erases an emptied list. The pointer
// must not be kept across an append or a removal.
const std::vector<CommandLedger::PhoneEntry>* CommandLedger::entriesOfPhone(const PhoneID& phone) const {
    const auto found = indexByPhone_.find(phone);
    return found == indexByPhone_.end() ? nullptr : &found->second;
}

template <class Visit>
void CommandLedger::forEachPositionOfPhone(const PhoneID& phone, Visit&& visit) const {
    const std::vector<PhoneEntry>* entries = entriesOfPhone(phone);
    if (!entries) return;
    for (const PhoneEntry& entry : *entries) {
        // The visitor may call replace, which swaps a handle inside the list being walked. It must
        // not append or remove records, which would change the list's length under the loop.
        if (const auto at = position(entry.ordinal)) visit(*at);
    }
}

bool CommandLedger::hasPending(const PhoneID& phone) const {
    const std::vector<PhoneEntry>* entries = entriesOfPhone(phone);
    // This reads the handles in the phone index, not records_. If replace left an old handle here,
    // an answered command would still look pending.
    return entries && std::any_of(entries->begin(), entries->end(),
                                  [](const PhoneEntry& entry) { return entry.record->state.isPending(); });
}

std::vector<CommandRecordRef> CommandLedger::allRecordsForPhone(const PhoneID& phone) const {
    std::vector<CommandRecordRef> result;
    if (const std::vector<PhoneEntry>* entries = entriesOfPhone(phone)) {
        result.reserve(entries->size());
        for (const PhoneEntry& entry : *entries) result.push_back(entry.record);
    }
    return result;
}

std::vector<CommandRecordRef> CommandLedger::recordsForPhone(const PhoneID& phone,
                                                             const std::set<WireCommandKind>& excludedKinds,
                                                             std::size_t n) const {
    std::vector<CommandRecordRef> result;
    const std::vector<PhoneEntry>* entries = entriesOfPhone(phone);
    if (!entries) return result;
    // Walking back from the newest lets the loop stop after n matches. With records 1 to 5, 4
    // excluded and n = 2, it takes 5 and 3, and the reverse below returns 3, 5.
    for (auto it = entries->rbegin(); it != entries->rend() && result.size() < n; ++it) {
        if (passesCommandLedgerKindFilter(*it->record, excludedKinds)) result.push_back(it->record);
    }
    std::reverse(result.begin(), result.end());
    return result;
}

std::vector<CommandRecordRef> CommandLedger::recentRecords(const std::set<PhoneID>& phones,
                                                           const std::set<WireCommandKind>& excludedKinds,
                                                           std::size_t n) const {
    // One phone, the usual case (a device reached by one route only).
    if (phones.size() == 1) return recordsForPhone(*phones.begin(), excludedKinds, n);
    // The newest n that pass, per phone, walking each phone's entries from the end; the
    // newest n of their union are among them.
    std::vector<const PhoneEntry*> candidates;
    for (const PhoneID& phone : phones) {
        const std::vector<PhoneEntry>* entries = entriesOfPhone(phone);
        if (!entries) continue;
        std::size_t taken = 0;
        for (auto it = entries->rbegin(); it != entries->rend() && taken < n; ++it) {
            if (!passesCommandLedgerKindFilter(*it->record, excludedKinds)) continue;
            candidates.push_back(&*it);
            ++taken;
        }
    }
    // Candidates stand phone by phone, newest first within each. Sorting by ordinal restores the
    // order in which they were appended across all phones.
    std::sort(candidates.begin(), candidates.end(),
              [](const PhoneEntry* a, const PhoneEntry* b) { return a->ordinal < b->ordinal; });
    // With n = 3, one phone giving 3 candidates and another 2, skip is 2 and the newest 3 of the 5
    // remain.
    const std::size_t skip = candidates.size() > n ? candidates.size() - n : 0;
    std::vector<CommandRecordRef> result;
    result.reserve(candidates.size() - skip);
    for (auto it = candidates.begin() + static_cast<std::ptrdiff_t>(skip); it != candidates.end(); ++it) {
        result.push_back((*it)->record);
    }
    return result;
}

std::optional<CommandRecordRef> CommandLedger::latestRecord(const PhoneID& phone) const {
    const std::vector<PhoneEntry>* entries = entriesOfPhone(phone);
    if (!entries || entries->empty()) return std::nullopt;
    return entries->back().record;
}

ReceiptResult CommandLedger::applyReceipt(const WireReceipt& receipt, const PhoneID& deliveredBy,
                                          ControllerInstant now) {
    const auto at = position(receipt.commandID);
    if (!at) return {ReceiptResult::UnknownCommand{}};
    const CommandRecord& stored = *records_[*at];
    // Knowing a command's id is not enough: a receipt counts only when it comes from the phone the
    // command was recorded for.
    if (stored.phone != deliveredBy) return {ReceiptResult::WrongPhone{}};
    // A repeated receipt must not change a final state or its time. An extension record of unknown
    // descriptor has no policy to judge the answer by, so its receipts are dropped in the same
    // way.
    if (isUnjudgeableExtensionRecord(stored) || stored.state.isFinal()) return {ReceiptResult::Duplicate{}};

    CommandRecord updated = stored;
    // An outcome the request's policy does not permit closes the record as invalidAnswer. That
    // state is final, so even a proper receipt that follows is a duplicate.
    if (!updated.requestPolicy().permits(receipt.outcome)) {
        updated.state = {CommandReceiptState::Unknown{CommandUnknown::invalidAnswer}};
        updated.settledAt = now;
        replace(*at, std::move(updated));
        return {ReceiptResult::InvalidAnswer{records_[*at]}};
    }
    // This is taken before the state is overwritten. A command that expired as noAnswer and is
    // then applied ends as Applied, with answeredLate set, and is reported as LateAnswer.
    const bool late = !updated.state.isPending();
    updated.state = commandLedgerSettledState(receipt.outcome);
    updated.settledAt = now;
    updated.answeredLate = late;
    replace(*at, std::move(updated));
    if (late) return {ReceiptResult::LateAnswer{records_[*at]}};
    return {ReceiptResult::Settled{records_[*at]}};
}

std::vector<CommandRecordRef> CommandLedger::expireUnanswered(ControllerInstant now) {
    std::vector<CommandRecordRef> changed;
    for (std::size_t at = 0; at < records_.size(); ++at) {
        const CommandRecord& stored = *records_[at];
        if (!stored.state.isPending()) continue;
        const double timeout = stored.requestPolicy().answerLifetime(stored.answerLifetime);
        // Age counts from the first sending, so resends don't prolong the wait: with a timeout of
        // 10, a command sent at 0 and resent at 8 expires at 10.
        if (!(now.difference(stored.firstSentAt) >= timeout)) continue;
        CommandRecord updated = stored;
        updated.state = {CommandReceiptState::Unknown{commandLedgerMissingAnswerReason(stored)}};
        updated.settledAt = now;
        replace(at, std::move(updated));
        // The handle is read from records_ again, because replace has put a new one there and
        // stored may refer to a record that is gone.
        changed.push_back(records_[at]);
    }
    return changed;
}

bool CommandLedger::pruneSettled(ControllerInstant now) {
    const auto expired = [&](const CommandRecordRef& record) {
        // Pending records have no settledAt and are never pruned. An age of exactly
        // settledRetention already counts as expired.
        return record->settledAt && !(now.difference(*record->settledAt) < settledRetention);
    };
    bool dropped = false;
    // Backwards, so that a removal never moves a record not yet looked at.
    for (std::size_t at = records_.size(); at-- > 0;) {
        if (!expired(records_[at])) continue;
        removeAt(at);
        dropped = true;
    }
    return dropped;
}

void CommandLedger::noteResent(const std::vector<std::string>& commandIDs, ControllerInstant now) {
    for (const std::string& id : commandIDs) {
        const auto at = position(id);
        // An id may have been settled or removed since the caller listed it for resending; such
        // ids are passed over.
        if (!at || !records_[*at]->state.isPending()) continue;
        CommandRecord updated = *records_[*at];
        // The maximum keeps lastSentAt from moving back when now is earlier than the time stored.
        updated.lastSentAt = std::max(updated.lastSentAt, now);
        updated.sendCount = incrementedCommandLedgerCount(updated.sendCount);
        replace(*at, std::move(updated));
    }
}

void CommandLedger::markLinkDropped(const PhoneID& phone) {
    forEachPositionOfPhone(phone, [&](std::size_t at) {
        // Records already marked are left alone, so a second drop makes no new copy and reports no
        // change. The mark stays through later copies, and expiry can then report linkLost.
        if (!records_[at]->state.isPending() || records_[at]->linkDroppedWhilePending) return;
        CommandRecord updated = *records_[at];
        updated.linkDroppedWhilePending = true;
        replace(at, std::move(updated));
    });
}

bool CommandLedger::markRelayRefusal(RelayRefusal refusal, const std::optional<PhoneID>& phone) {
    // A relay refusal can't concern a phone reached by another route. Without a phone, the refusal
    // is put on all pending relay commands.
    if (phone && phone->route != PhoneID::Route::relay) return false;
    bool changed = false;
    const auto mark = [&](std::size_t at) {
        const CommandRecord& stored = *records_[at];
        if (!stored.state.isPending() || stored.phone.route != PhoneID::Route::relay) return;
        // recipientOffline is kept once set: a later rateLimited does not replace it, while
        // rateLimited does give way to recipientOffline. An equal refusal changes nothing, so the
        // result stays false for it.
        if (stored.relayRefusal == RelayRefusal::recipientOffline || stored.relayRefusal == refusal) return;
        CommandRecord updated = stored;
        updated.relayRefusal = refusal;
        replace(at, std::move(updated));
        changed = true;
    };
    if (phone) {
        forEachPositionOfPhone(*phone, mark);
    } else {
        for (std::size_t at = 0; at < records_.size(); ++at) mark(at);
    }
    return changed;
}

std::vector<WireCommandRequest> CommandLedger::commandRequestsToResend(
    const PhoneID& phone, bool ignoreSpacing, const std::optional<std::string>& currentRevision,
    ControllerInstant now) const {
    std::vector<WireCommandRequest> result;
    const std::vector<PhoneEntry>* entries = entriesOfPhone(phone);
    if (!entries) return result;
    for (const PhoneEntry& entry : *entries) {
        const CommandRecord& record = *entry.record;
        // Extension commands are left to extensionRequestsToResend, and a record without its
        // request has nothing to send.
        if (!record.state.isPending() || record.extensionTable || !record.request) continue;
        // A reset aimed at revision "a" is held back once the current one is "b", since it would
        // hit a state it was not meant for. It stays pending and can still expire. With no current
        // revision known, this check is skipped.
        if (record.kind == WireCommandKind::reset && currentRevision && record.aimedRevision != currentRevision) {
            continue;
        }
        // Choosing a request changes nothing in the ledger. After sending, the caller has to
        // report the ids to noteResent, or the spacing is still measured from the earlier sending.
        if (record.requestPolicy().shouldResend(record.linkDroppedWhilePending, ignoreSpacing,
                                                now.difference(record.firstSentAt),
                                                now.difference(record.lastSentAt))) {
            result.push_back(*record.request);
        }
    }
    return result;
}

std::vector<WireExtensionCommandRequest> CommandLedger::extensionRequestsToResend(const PhoneID& phone,
                                                                                  bool ignoreSpacing,
                                                                                  ControllerInstant now) const {
    std::vector<WireExtensionCommandRequest> result;
    const std::vector<PhoneEntry>* entries = entriesOfPhone(phone);
    if (!entries) return result;
    for (const PhoneEntry& entry : *entries) {
        const CommandRecord& record = *entry.record;
        // An extension command of unknown descriptor is not sent again, as there is no policy of
        // its own to decide by.
        if (!record.state.isPending() || !record.extensionDescriptor || !record.extensionRequest) continue;
        if (record.requestPolicy().shouldResend(record.linkDroppedWhilePending, ignoreSpacing,
                                                now.difference(record.firstSentAt),
                                                now.difference(record.lastSentAt))) {
            result.push_back(*record.extensionRequest);
        }
    }
    return result;
}

std::optional<std::size_t> CommandLedger::position(Ordinal ordinal) const {
    // lower_bound gives the first ordinal not below the one sought, so equality must be checked:
    // in 3, 5, 9, ordinal 5 is at position 1, while 6 lands on 9 and yields none.
    const auto found = std::lower_bound(ordinals_.begin(), ordinals_.end(), ordinal);
    if (found == ordinals_.end() || *found != ordinal) return std::nullopt;
    return static_cast<std::size_t>(found - ordinals_.begin());
}

std::optional<std::size_t> CommandLedger::position(std::string_view commandID) const {
    const auto found = indexByID_.find(commandID);
    if (found == indexByID_.end()) return std::nullopt;
    // The id index holds ordinals and not positions, so removing a record does not force the
    // entries of all later ones to be rewritten.
    return position(found->second);
}

// The new record must keep the old one's id and phone, because neither index is given a new key
// here.
void CommandLedger::replace(std::size_t position, CommandRecord record) {
    const Ordinal ordinal = ordinals_[position];
    // This compares the old state with the new one, so it must come before the assignment. Only
    // the step out of pending adds to the heap; a late answer to an expired command would
    // otherwise enter it twice.
    const bool settles = records_[position]->state.isPending() && !record.state.isPending();
    records_[position] = CommandRecordRef(std::move(record));
    if (settles) noteSettled(ordinal);
    notePhoneChanged(records_[position]->phone);
    const auto phone = indexByPhone_.find(records_[position]->phone);
    if (phone == indexByPhone_.end()) return;
    std::vector<PhoneEntry>& entries = phone->second;
    const auto entry = std::lower_bound(entries.begin(), entries.end(), ordinal,
                                        [](const PhoneEntry& e, Ordinal o) { return e.ordinal < o; });
    // The phone index holds its own handle to the record, which must be swapped as well, or its
    // readers would go on seeing the former state.
    if (entry != entries.end() && entry->ordinal == ordinal) entry->record = records_[position];
}

void CommandLedger::noteSettled(Ordinal ordinal) {
    settledOrdinals_.push(ordinal);
    // Records pruned or trimmed away leave their numbers behind; once they outnumber
    // the live ones, the heap is built again from the records, which is rare enough
    // to cost nothing per append.
    if (settledOrdinals_.size() <= 2 * records_.size() + 64) return;
    std::vector<Ordinal> live;
    for (std::size_t at = 0; at < records_.size(); ++at) {
        if (!records_[at]->state.isPending()) live.push_back(ordinals_[at]);
    }
    // std::greater puts the smallest ordinal on top, which is the record appended first and not
    // the one settled first.
    settledOrdinals_ = decltype(settledOrdinals_)(std::greater<>{}, std::move(live));
}

void CommandLedger::trimToCapacity() {
    while (records_.size() > capacity) {
        // The oldest settled record goes; with every record pending, the oldest one.
        std::size_t victim = 0;
        while (!settledOrdinals_.empty()) {
            // The heap is not cleaned when a record is removed, so its top may be a number with no
            // position left. Such numbers are popped and skipped until a live settled record turns
            // up.
            const auto at = position(settledOrdinals_.top());
            settledOrdinals_.pop();
            if (at && !records_[*at]->state.isPending()) {
                victim = *at;
                break;
            }
        }
        removeAt(victim);
    }
}

void CommandLedger::removeAt(std::size_t position) {
    const Ordinal ordinal = ordinals_[position];
    // This refers to the stored record, so all index work that reads its id or phone has to be
    // done before the record is erased below.
    const CommandRecord& record = *records_[position];
    indexByID_.erase(record.id);
    notePhoneChanged(record.phone);
    const auto phone = indexByPhone_.find(record.phone);
    if (phone != indexByPhone_.end()) {
        std::vector<PhoneEntry>& entries = phone->second;
        const auto found = std::lower_bound(entries.begin(), entries.end(), ordinal,
                                            [](const PhoneEntry& e, Ordinal o) { return e.ordinal < o; });
        if (found != entries.end() && found->ordinal == ordinal) entries.erase(found);
        // Dropping the empty list keeps the index from growing with phones that have no records
        // left.
        if (entries.empty()) indexByPhone_.erase(phone);
    }
    // The usual victim of trimming is near the front, and popping there moves no other element. In
    // either case both sequences lose the same position, or ordinals would point at the wrong
    // records.
    if (position == 0) {
        records_.pop_front();
        ordinals_.pop_front();
        return;
    }
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(position));
    ordinals_.erase(ordinals_.begin() + static_cast<std::ptrdiff_t>(position));
}

}  // namespace vesk
