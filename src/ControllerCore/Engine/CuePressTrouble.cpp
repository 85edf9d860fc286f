/*
 * Finds what went wrong with the operator's newest cue press. It first gathers the cue commands of
 * the given phones without repeats, then picks the one sent last, and finally returns the troubled
 * commands that share its press. The newest press is chosen before trouble is looked for, so an
 * old failure disappears once a later press has worked.
 */
#include "ControllerCore/Engine/CuePressTrouble.hpp"

#include <string_view>
#include <unordered_set>

namespace vesk {
namespace {

bool isCuePressKind(WireCommandKind kind) {
    switch (kind) {
        case WireCommandKind::go:
        case WireCommandKind::stepBack:
        case WireCommandKind::jump:
        case WireCommandKind::reset:
        case WireCommandKind::skip:
        case WireCommandKind::blackScreen:
            return true;
        default:
            return false;
    }
}

// A refusal because there was nothing to do is not trouble, and neither is a command in a state
// not named here.
bool isCuePressTroubleState(const CommandRecord& record) {
    const auto& state = record.state.value;
    if (std::holds_alternative<CommandReceiptState::Declined>(state)) return true;
    if (std::holds_alternative<CommandReceiptState::Unknown>(state)) return true;
    if (std::holds_alternative<CommandReceiptState::Rejected>(state)) return !record.isNothingToDoRefusal();
    return false;
}

}  // namespace

std::vector<CuePressTrouble> CuePressTrouble::collect(
    const std::vector<std::pair<PhoneID, std::vector<CommandRecordRef>>>& recordsByPhone) {
    std::vector<CuePressTrouble> candidates;
    std::unordered_set<std::string_view> seen;
    for (const auto& [phone, records] : recordsByPhone) {
        for (const CommandRecordRef& record : records) {
            if (!record->kind || !isCuePressKind(*record->kind)) continue;
            // The set only views the IDs, which the caller's records keep alive for the whole
            // call.
            if (!seen.insert(record->id).second) continue;
            candidates.push_back(CuePressTrouble{record, phone});
        }
    }
    if (candidates.empty()) return {};

    const CuePressTrouble* latest = &candidates.front();
    for (const CuePressTrouble& candidate : candidates) {
        // If press A was declined at 5 s and press B worked at 9 s, B is the latest and the result
        // is empty. On equal times the first one listed stays.
        if (candidate.record->firstSentAt > latest->record->firstSentAt) latest = &candidate;
    }
    const Uuid press = latest->record->press;
    std::vector<CuePressTrouble> troubles;
    for (const CuePressTrouble& candidate : candidates) {
        if (candidate.record->press == press && isCuePressTroubleState(*candidate.record)) {
            troubles.push_back(candidate);
        }
    }
    return troubles;
}

}  // namespace vesk
