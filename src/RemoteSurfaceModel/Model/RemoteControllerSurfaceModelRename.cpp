// Renaming a device: the command goes out like any other, and a waiter per
// request watches the engine's ledger for the device's answer.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <QPointer>

namespace vesk {

// Turns a stable device ID into the phone a rename should go to. Several connected peers may carry
// the same stable ID, so they are collected and soleDevicePeer has to settle on one; when it does
// not, there is no target and the rename is unavailable.
std::optional<PhoneID> RemoteControllerSurfaceModel::renameTarget(const std::string& stableID) const {
    std::vector<RemotePeer> candidates;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.status.isConnected() && peer.stableDeviceID && *peer.stableDeviceID == stableID) {
            candidates.push_back(peer);
        }
    }
    const auto sole = RemotePeer::soleDevicePeer(candidates);
    if (!sole) return std::nullopt;
    return PhoneID::fromDescription(sole->id);
}

// Answers before returning, unlike the rename results, which go through completeRenameLater.
void RemoteControllerSurfaceModel::renameAvailability(const std::string& stableID,
                                                      RenameAvailabilityCompletion completion) {
    if (completion) completion(renameTarget(stableID).has_value());
}

// Delivers rename results through the scheduler instead of calling back directly. renameDevice can
// settle a request before it returns, and the delay lets the caller receive the request ID first.
// It also keeps callbacks from changing renameWaiters_ while resolveRenameWaiters is walking it.
void RemoteControllerSurfaceModel::completeRenameLater(RenameCompletion completion, RemoteDeviceRenameResult result) {
    if (!completion) return;
    // The lambda owns the completion and the result and does not refer to the model.
    scheduler_->schedule(0, [completion = std::move(completion), result = std::move(result)] { completion(result); });
}

// The returned ID names the wait, not the command: it is what cancelRename takes, while the
// engine's own press ID stays inside the waiter.
Uuid RemoteControllerSurfaceModel::renameDevice(const std::string& name, const std::string& stableID,
                                                RenameCompletion completion) {
    const Uuid request = Uuid::random();
    const auto target = renameTarget(stableID);
    if (!target) {
        // No waiter is stored on this path, so a later cancelRename with this ID finds nothing and
        // the caller gets this one result.
        completeRenameLater(std::move(completion),
                            RemoteDeviceRenameResult{
                                .confirmedName = std::nullopt,
                                .error = RemoteDeviceRenameError{.kind = RemoteDeviceRenameError::Kind::unavailable, .detail = {}}});
        return request;
    }
    // Sent as typed: the engine trims and cleans the name and refuses an empty one.
    const Uuid press = core_->sendIntent(OperatorIntent::rename(name), {*target});
    // The waiter has to be in the map before the ledger is checked, since resolveRenameWaiters
    // looks only at stored waiters.
    renameWaiters_.insert_or_assign(request, RenameWaiter{.press = press, .completion = std::move(completion)});
    // A name the engine refused before sending settles without waiting for a publication.
    resolveRenameWaiters(core_->ledger());
    return request;
}

// Settles the waiters whose command has reached a final state and leaves the others for a later
// ledger.
void RemoteControllerSurfaceModel::resolveRenameWaiters(const CommandLedger& ledger) {
    for (auto it = renameWaiters_.begin(); it != renameWaiters_.end();) {
        const PressSummary summary = ledger.pressSummary(it->second.press);
        // A press with no records yet counts as still waiting, not as failed. A rename is sent to
        // a single phone, so the first record is the one that matters.
        if (summary.records.empty() || summary.records.front()->state.isPending()) {
            ++it;
            continue;
        }
        const CommandRecord& record = summary.records.front().get();
        // The starting answer, kept for a settled state that is neither a usable Applied nor a
        // Rejected.
        RemoteDeviceRenameResult result{
            .confirmedName = std::nullopt,
            .error = RemoteDeviceRenameError{.kind = RemoteDeviceRenameError::Kind::couldNotConfirm, .detail = {}}};
        if (std::holds_alternative<CommandReceiptState::Applied>(record.state.value)) {
            // The confirmed name is read from the command that was sent, not from what the
            // operator typed, so it includes the engine's cleaning: " Desk " typed and sent as
            // "Desk" is confirmed as "Desk". Without a display name request on the record, the
            // starting answer stands.
            const auto* sent = record.request
                                   ? std::get_if<WireCommand::SetDisplayName>(&record.request->command.payload)
                                   : nullptr;
            if (sent) result = RemoteDeviceRenameResult{.confirmedName = sent->name, .error = std::nullopt};
        } else if (const auto* rejected = std::get_if<CommandReceiptState::Rejected>(&record.state.value)) {
            result.error = RemoteDeviceRenameError{.kind = RemoteDeviceRenameError::Kind::refused,
                                                   .detail = rejected->rejection.detail};
        }
        // The completion is moved out before erase destroys the waiter, and erase supplies the
        // next valid iterator. With the waiter gone, a later ledger cannot settle the same request
        // twice.
        RenameCompletion completion = std::move(it->second.completion);
        it = renameWaiters_.erase(it);
        completeRenameLater(std::move(completion), std::move(result));
    }
}

// An unknown or already settled request is ignored, so cancelling late does not add a second
// result.
void RemoteControllerSurfaceModel::cancelRename(const Uuid& request) {
    const auto it = renameWaiters_.find(request);
    if (it == renameWaiters_.end()) return;
    RenameCompletion completion = std::move(it->second.completion);
    renameWaiters_.erase(it);
    // The command already sent is not recalled; only the waiting stops.
    completeRenameLater(std::move(completion),
                        RemoteDeviceRenameResult{
                            .confirmedName = std::nullopt,
                            .error = RemoteDeviceRenameError{.kind = RemoteDeviceRenameError::Kind::cancelled, .detail = {}}});
}

// Each presentation gets its own token, so overlapping ones end independently. The caller must
// keep the token and hand it to endRenamePresentation, or it stays in the set.
Uuid RemoteControllerSurfaceModel::beginRenamePresentation() {
    const Uuid token = Uuid::random();
    renamePresentationTokens_.insert(token);
    return token;
}

void RemoteControllerSurfaceModel::endRenamePresentation(const Uuid& token) {
    renamePresentationTokens_.erase(token);
}

}  // namespace vesk
