#pragma once

#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// Renaming a device: the command goes out like any other, and a waiter per
// request watches the ledger for the device's answer. Also counts the open
// rename sheets, which hold the operator's commands back.
class RemoteRenameWaiters {
public:
    // A waiter that stopped waiting, with what its caller is told.
    struct Settled {
        RemoteSurfaceControlling::RenameCompletion completion;
        RemoteDeviceRenameResult result;
    };

    // The one connected device a stable identity names; none when no device
    // or more than one does.
    static std::optional<PhoneID> target(const std::vector<RemotePeer>& peers, const std::string& stableID);
    static RemoteDeviceRenameResult failure(RemoteDeviceRenameError::Kind kind);

    void wait(const Uuid& request, const Uuid& press, RemoteSurfaceControlling::RenameCompletion completion);
    // The waiters whose command the ledger settled, in request order: the name
    // the device applied, its refusal, or that it could not be confirmed.
    std::vector<Settled> resolve(const CommandLedger& ledger);
    // The command already sent is not recalled; only the waiting stops.
    std::optional<Settled> cancel(const Uuid& request);
    std::size_t count() const { return waiters_.size(); }

    Uuid beginPresentation();
    void endPresentation(const Uuid& token);
    bool isPresenting() const { return !presentations_.empty(); }
    const std::set<Uuid>& presentations() const { return presentations_; }

private:
    struct Waiter {
        Uuid press;
        RemoteSurfaceControlling::RenameCompletion completion;
    };
    std::map<Uuid, Waiter> waiters_;
    std::set<Uuid> presentations_;
};

}  // namespace vesk
