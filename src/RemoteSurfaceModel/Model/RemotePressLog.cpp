/*
 * Turns the operator's presses into result lines by reading the command records of each press from
 * the ledger under its id. record and recordTake store a press with its date and names, and
 * refresh rebuilds the results as receipts come in. A GO has its own result and its own copy of
 * the records, apart from the operator result that serves the other reported kinds; lastKind_
 * chooses between them. The take line stands alone: it is built on request and ended by the next
 * GO.
 */
#include "RemoteSurfaceModel/Model/RemotePressLog.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

namespace vesk {

namespace {

bool pressLogHasRejection(const std::vector<CommandRecordRef>& records) {
    return std::any_of(records.begin(), records.end(), [](const CommandRecordRef& record) {
        return std::holds_alternative<CommandReceiptState::Rejected>(record->state.value);
    });
}

}  // namespace

// `wasMixed` counts only together with `toggle`: switching to black over differing screens without
// a toggle is still a plain blackOut. An intent outside the five tested here gives none.
std::optional<RemotePressKind> RemotePressLog::kindOf(const OperatorIntent& intent, bool toggle, bool wasMixed) {
    if (const auto* black = std::get_if<OperatorIntent::BlackScreen>(&intent.value)) {
        if (toggle && wasMixed) return RemotePressKind::toggleBlackOut;
        return black->enabled ? RemotePressKind::blackOut : RemotePressKind::showScreen;
    }
    if (std::holds_alternative<OperatorIntent::Go>(intent.value)) return RemotePressKind::go;
    if (std::holds_alternative<OperatorIntent::Back>(intent.value)) return RemotePressKind::back;
    if (std::holds_alternative<OperatorIntent::Skip>(intent.value)) return RemotePressKind::skip;
    if (std::holds_alternative<OperatorIntent::Reset>(intent.value)) return RemotePressKind::restart;
    return std::nullopt;
}

bool RemotePressLog::isTake(const OperatorIntent& intent) {
    return std::holds_alternative<OperatorIntent::RecordTake>(intent.value) ||
           std::holds_alternative<OperatorIntent::FinishTake>(intent.value);
}

// A command without a request, or whose link dropped while it was pending, is not counted: of
// three records with requests, one of them dropped, two count.
int RemotePressLog::sentCount(const PressSummary& summary) {
    return static_cast<int>(
        std::count_if(summary.records.begin(), summary.records.end(),
                      [](const CommandRecordRef& r) { return r->request.has_value() && !r->linkDroppedWhilePending; }));
}

bool RemotePressLog::record(RemotePressKind kind, const Uuid& press, const Names& names, Date date,
                            const CommandLedger& ledger) {
    bool made = false;
    if (kind == RemotePressKind::go) {
        // A GO ends the take line: the take it reported is over or was cut by the cue.
        takePress_.set(std::nullopt);
        takeDate_.reset();
        takeVerb_.clear();
        takeNames_.clear();

        goDate_ = date;
        goNames_ = names;
        goPress_.set(press);
        // The old records must go before refreshGo merges, or the new press would carry the
        // commands of the one before. Clearing goSettled_ lets it read the ledger again.
        goSettled_ = false;
        goRecords_.clear();
        made = refreshGo(ledger);
    }
    // refreshOperator reads the kind, press, date and names, so all are stored before it runs.
    // Resetting the presentation keeps the former press's result from showing while the ledger has
    // no records for this one.
    lastKind_ = kind;
    operatorDate_ = date;
    operatorNames_ = names;
    operatorPresentation_.reset();
    operatorPress_.set(press);
    // For a GO refreshOperator returns false, and `made` carries the outcome.
    return refreshOperator(ledger) || made;
}

// Leaves lastKind_ and the operator result alone, so a take does not replace the result of the
// last reported press.
void RemotePressLog::recordTake(const OperatorIntent& intent, const Uuid& press, Labels labels, Date date) {
    if (!isTake(intent)) return;
    takeDate_ = date;
    takeVerb_ = std::holds_alternative<OperatorIntent::RecordTake>(intent.value) ? "Record Take" : "Finish Take";
    takeNames_ = std::move(labels);
    takePress_.set(press);
}

bool RemotePressLog::refresh(const CommandLedger& ledger) {
    // The GO half runs into a variable first; as the left side of a single || expression, its
    // success would skip the operator half. True means a result was built again, even if it reads
    // the same.
    const bool go = refreshGo(ledger);
    return refreshOperator(ledger) || go;
}

// Merges the ledger's records over the kept ones. With A, B and C kept and the ledger now giving a
// newer B and a new D, the result is A, the newer B, C, D: kept records hold their places and new
// ones go to the end.
bool RemotePressLog::refreshGo(const CommandLedger& ledger) {
    if (!goPress_.value() || !goDate_ || goSettled_) return false;
    const PressSummary summary = ledger.pressSummary(*goPress_.value());
    // Every receipt of the press comes here, so the records are matched by id
    // through a table rather than searched for one by one.
    std::unordered_map<std::string_view, const CommandRecordRef*> fresh;
    // The keys are views of the records' ids and the values point into `summary`, so `summary`
    // must stay unchanged while the table is in use.
    fresh.reserve(summary.records.size());
    for (const CommandRecordRef& record : summary.records) fresh.emplace(record->id, &record);
    std::vector<CommandRecordRef> merged;
    merged.reserve(std::max(goRecords_.size(), summary.records.size()));
    for (const CommandRecordRef& stored : goRecords_) {
        const auto found = fresh.find(stored->id);
        if (found == fresh.end()) {
            merged.push_back(stored);
            continue;
        }
        merged.push_back(*found->second);
        // Null marks a record already placed, so the loop below appends only those not kept
        // before.
        found->second = nullptr;
    }
    for (const CommandRecordRef& record : summary.records) {
        if (const auto found = fresh.find(record->id); found != fresh.end() && found->second) merged.push_back(record);
    }
    // This also keeps a press without records from being settled, since all_of is true for an
    // empty list.
    if (merged.empty()) return false;
    goRecords_ = merged;
    goPresentation_ = RemotePressPresentation::forOperatorPress(
        PressSummary{.press = *goPress_.value(), .records = merged}, std::string(remotePressVerb(RemotePressKind::go)),
        goNames_.offline, *goDate_, goNames_.labels);
    // Once the records are all final the ledger is not asked again until the next GO clears the
    // flag.
    goSettled_ = std::all_of(merged.begin(), merged.end(),
                             [](const CommandRecordRef& record) { return record->state.isFinal(); });
    return true;
}

// A GO is left to refreshGo. When the ledger has no records, a result built earlier stays; it
// belongs to this same press, because record clears it for a new one.
bool RemotePressLog::refreshOperator(const CommandLedger& ledger) {
    if (!operatorPress_.value() || !operatorDate_ || !lastKind_ || *lastKind_ == RemotePressKind::go) return false;
    const PressSummary summary = ledger.pressSummary(*operatorPress_.value());
    if (summary.records.empty()) return false;
    operatorPresentation_ =
        RemotePressPresentation::forOperatorPress(summary, std::string(remotePressVerb(*lastKind_)),
                                                  operatorNames_.offline, *operatorDate_, operatorNames_.labels);
    return true;
}

// For a GO the kept copy is searched, so a refusal still counts after the ledger has dropped its
// record, but it is only as recent as the last refresh. Other kinds depend on what the ledger
// still holds.
bool RemotePressLog::lastPressHasRejection(const CommandLedger& ledger) const {
    if (lastKind_ == RemotePressKind::go) return pressLogHasRejection(goRecords_);
    if (!operatorPress_.value()) return false;
    return pressLogHasRejection(ledger.pressSummary(*operatorPress_.value()).records);
}

bool RemotePressLog::keepsFeedback(const CommandLedger& ledger) const {
    if (lastKind_ && remotePressIsBlackScreen(*lastKind_)) return true;
    // A refusal is kept until read: it is often why no device has a scene.
    return lastPressHasRejection(ledger);
}

// With no kind set refreshOperator stops early, so a late receipt cannot bring the result back.
// The GO records and presentation stay and go on being refreshed.
void RemotePressLog::releaseFeedback() {
    lastKind_.reset();
    operatorPresentation_.reset();
}

std::optional<RemotePressPresentation> RemotePressLog::lastPresentation(
    const CommandLedger& ledger, const std::function<bool()>& anyTargetHasScene) const {
    if (!lastKind_) return std::nullopt;
    if (remotePressIsBlackScreen(*lastKind_)) return operatorPresentation_;
    // Without a scene on any checked device a transport result says little,
    // unless a device refused it: then the refusal is the news.
    if (!anyTargetHasScene() && !lastPressHasRejection(ledger)) return std::nullopt;
    return *lastKind_ == RemotePressKind::go ? goPresentation_ : operatorPresentation_;
}

// Built anew at each call rather than stored, so the return value of refresh says nothing about
// the take line.
std::optional<RemotePressPresentation> RemotePressLog::takePresentation(
    const CommandLedger& ledger, const std::function<std::string(const PhoneID&)>& label) const {
    if (!takePress_.value() || !takeDate_) return std::nullopt;
    const PressSummary summary = ledger.pressSummary(*takePress_.value());
    if (summary.records.empty()) return std::nullopt;
    return RemotePressPresentation::make(summary, takeVerb_, {}, *takeDate_, [&](const PhoneID& phone) {
        const auto found = takeNames_.find(phone);
        return found != takeNames_.end() ? found->second : label(phone);
    });
}

}  // namespace vesk
