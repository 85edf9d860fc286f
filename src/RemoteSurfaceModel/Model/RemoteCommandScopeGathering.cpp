#include "RemoteSurfaceModel/Model/RemoteCommandScopeGathering.hpp"

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vesk {

namespace {

// What the dock reads from a controller. Devices are named one by one: the
// controller keeps its roster's names, and copying them all for each reading
// cost more than the few names it needs.
class RemoteCommandScopeReading {
public:
    explicit RemoteCommandScopeReading(const RemoteSurfaceControlling& controller) : controller_(controller) {}

    std::string displayName(const RemotePeer& peer) const { return controller_.displayName(peer); }

    // The connected checked devices' ids and display names, in peers order;
    // named once and only when asked, as naming is the dearest step here.
    const std::vector<std::string>& connectedIDs() const {
        if (!connectedIDs_) {
            connectedIDs_.emplace();
            const std::set<std::string>& controlled = controller_.controlledIDs().value();
            for (const RemotePeer& peer : controller_.peers().value()) {
                if (RemoteRoster::isConnectedControlledPeer(peer, controlled)) connectedIDs_->push_back(peer.id);
            }
        }
        return *connectedIDs_;
    }
    const std::vector<std::string>& connectedNames() const {
        nameConnected();
        return *connectedNames_;
    }

    // The surface model counts its command recipients its own way; any other
    // controller counts its checked ids.
    std::int64_t checkedCount() const {
        if (const auto* model = dynamic_cast<const RemoteControllerSurfaceModel*>(&controller_)) {
            return model->commandRecipientCount();
        }
        return static_cast<std::int64_t>(controller_.controlledIDs().value().size());
    }

    RemoteCommandScopePresentation scopePresentation() const {
        const std::optional<RemotePeer> selected = controller_.selectedPeer();
        return RemoteCommandScopePresentation::make(selected ? displayName(*selected) : "focused device",
                                                    sourceIsTarget(selected), connectedNames());
    }

    // The scope's mismatch line alone: none while the focused device is a target,
    // without naming the targets then.
    std::optional<std::string> mismatchLabel() const {
        if (sourceIsTarget(controller_.selectedPeer())) return std::nullopt;
        return scopePresentation().sourceTargetMismatchLabel;
    }

private:
    bool sourceIsTarget(const std::optional<RemotePeer>& selected) const {
        const std::vector<std::string>& ids = connectedIDs();
        return selected && std::find(ids.begin(), ids.end(), selected->id) != ids.end();
    }

    void nameConnected() const {
        if (connectedNames_) return;
        connectedNames_.emplace();
        const std::set<std::string>& controlled = controller_.controlledIDs().value();
        for (const RemotePeer& peer : controller_.peers().value()) {
            if (RemoteRoster::isConnectedControlledPeer(peer, controlled))
                connectedNames_->push_back(displayName(peer));
        }
    }

    const RemoteSurfaceControlling& controller_;
    mutable std::optional<std::vector<std::string>> connectedIDs_;
    mutable std::optional<std::vector<std::string>> connectedNames_;
};

}  // namespace

RemoteCommandScopePresentation commandScopePresentation(const RemoteSurfaceControlling& controller) {
    return RemoteCommandScopeReading(controller).scopePresentation();
}

std::optional<RemoteTransportDockPresentation::Warning> transportDockWarning(
    const std::optional<RemotePeer>& focusedPeer, const RemoteSurfaceControlling& controller) {
    const RemoteCommandScopeReading reading(controller);
    std::optional<std::string> focusedName;
    if (focusedPeer) focusedName = reading.displayName(*focusedPeer);
    const std::int64_t checked = reading.checkedCount();
    const auto connected = static_cast<std::int64_t>(reading.connectedIDs().size());
    // The mismatch line names every target: made only where it can be the warning.
    std::optional<std::string> mismatch;
    if (focusedName && checked > 0 && connected > 0) mismatch = reading.mismatchLabel();
    return RemoteTransportDockPresentation::notice(focusedName, checked, connected, mismatch,
                                                   controller.selectionKeepsRecipients())
        .warning;
}

RemoteTransportDockPresentation transportDockPresentation(const std::optional<RemotePeer>& focusedPeer,
                                                          const RemoteSurfaceControlling& controller) {
    const RemoteCommandScopeReading reading(controller);
    RemoteTransportDockPresentation::Inputs inputs;
    if (focusedPeer) inputs.focusedName = reading.displayName(*focusedPeer);
    inputs.checkedCount = reading.checkedCount();
    inputs.connectedNames = reading.connectedNames();
    inputs.activeGroupName = controller.activeControlGroupName();
    inputs.mismatchLabel = reading.scopePresentation().sourceTargetMismatchLabel;
    inputs.selectionKeepsRecipients = controller.selectionKeepsRecipients();
    return RemoteTransportDockPresentation::make(inputs);
}

}  // namespace vesk
