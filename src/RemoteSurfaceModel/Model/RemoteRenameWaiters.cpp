/*
 * Matches rename requests with the outcome of the commands sent for them. A caller picks the
 * device with `target`, registers the completion with `wait`, then passes the ledger to `resolve`
 * until the command settles, or stops early with `cancel`. Completions are handed back and not
 * called here, so the caller decides when they run. The tokens of open rename sheets are kept
 * apart and do not touch the waiters.
 */
#include "RemoteSurfaceModel/Model/RemoteRenameWaiters.hpp"

#include <utility>
#include <variant>

namespace vesk {

std::optional<PhoneID> RemoteRenameWaiters::target(const std::vector<RemotePeer>& peers, const std::string& stableID) {
    std::vector<RemotePeer> candidates;
    for (const RemotePeer& peer : peers) {
        if (peer.status.isConnected() && peer.stableDeviceID && *peer.stableDeviceID == stableID) {
            candidates.push_back(peer);
        }
    }
    // Several connected peers can carry the same stable identity, so the choice is left to
    // `soleDevicePeer` and not to the first match.
    const auto sole = RemotePeer::soleDevicePeer(candidates);
    if (!sole) return std::nullopt;
    return PhoneID::fromDescription(sole->id);
}

RemoteDeviceRenameResult RemoteRenameWaiters::failure(RemoteDeviceRenameError::Kind kind) {
    return RemoteDeviceRenameResult{.confirmedName = std::nullopt,
                                    .error = RemoteDeviceRenameError{.kind = kind, .detail = {}}};
}

void RemoteRenameWaiters::wait(const Uuid& request, const Uuid& press,
                               RemoteSurfaceControlling::RenameCompletion completion) {
    // A second wait under the same request replaces the first, whose completion is then dropped
    // without being called.
    waiters_.insert_or_assign(request, Waiter{.press = press, .completion = std::move(completion)});
}

std::vector<RemoteRenameWaiters::Settled> RemoteRenameWaiters::resolve(const CommandLedger& ledger) {
    std::vector<Settled> settled;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        const PressSummary summary = ledger.pressSummary(it->second.press);
        // A press the ledger has no record of counts as still pending, so its waiter stays for a
        // later call. Only the first record is read, as a rename is aimed at one device.
        if (summary.records.empty() || summary.records.front()->state.isPending()) {
            ++it;
            continue;
        }
        const CommandRecord& record = summary.records.front().get();
        // The starting answer for a settled command. It stands for an outcome that is neither
        // applied nor rejected, and for an applied record whose request is gone or is not a
        // rename, because the name can't be read back then.
        RemoteDeviceRenameResult result = failure(RemoteDeviceRenameError::Kind::couldNotConfirm);
        if (std::holds_alternative<CommandReceiptState::Applied>(record.state.value)) {
            const auto* sent =
                record.request ? std::get_if<WireCommand::SetDisplayName>(&record.request->command.payload) : nullptr;
            if (sent) result = RemoteDeviceRenameResult{.confirmedName = sent->name, .error = std::nullopt};
        } else if (const auto* rejected = std::get_if<CommandReceiptState::Rejected>(&record.state.value)) {
            result.error = RemoteDeviceRenameError{.kind = RemoteDeviceRenameError::Kind::refused,
                                                   .detail = rejected->rejection.detail};
        }
        settled.push_back(Settled{.completion = std::move(it->second.completion), .result = std::move(result)});
        it = waiters_.erase(it);
    }
    return settled;
}

std::optional<RemoteRenameWaiters::Settled> RemoteRenameWaiters::cancel(const Uuid& request) {
    const auto it = waiters_.find(request);
    // A request already resolved or cancelled is no longer in the map, so its completion can't be
    // handed out twice.
    if (it == waiters_.end()) return std::nullopt;
    Settled settled{.completion = std::move(it->second.completion),
                    .result = failure(RemoteDeviceRenameError::Kind::cancelled)};
    waiters_.erase(it);
    return settled;
}

Uuid RemoteRenameWaiters::beginPresentation() {
    const Uuid token = Uuid::random();
    presentations_.insert(token);
    return token;
}

void RemoteRenameWaiters::endPresentation(const Uuid& token) {
    presentations_.erase(token);
}

}  // namespace vesk
