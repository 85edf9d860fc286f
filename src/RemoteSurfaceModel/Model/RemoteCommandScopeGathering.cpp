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
    // named once, as naming is the dearest step here.
    const std::vector<std::string>& connectedIDs() const {
        nameConnected();
        return *connectedIDs_;
    }
    const std::vector<std::string>& connectedNames() const {
        nameConnected();
        return connectedNames_;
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
        const std::vector<std::string>& ids = connectedIDs();
        const bool sourceIsTarget = selected && std::find(ids.begin(), ids.end(), selected->id) != ids.end();
        return RemoteCommandScopePresentation::make(selected ? displayName(*selected) : "focused device",
                                                    sourceIsTarget, connectedNames());
    }

private:
    void nameConnected() const {
        if (connectedIDs_) return;
        connectedIDs_.emplace();
        const std::set<std::string>& controlled = controller_.controlledIDs().value();
        for (const RemotePeer& peer : controller_.peers().value()) {
            if (!RemoteRoster::isConnectedControlledPeer(peer, controlled)) continue;
            connectedIDs_->push_back(peer.id);
            connectedNames_.push_back(displayName(peer));
        }
    }

    const RemoteSurfaceControlling& controller_;
    mutable std::optional<std::vector<std::string>> connectedIDs_;
    mutable std::vector<std::string> connectedNames_;
};

}  // namespace

RemoteCommandScopePresentation commandScopePresentation(const RemoteSurfaceControlling& controller) {
    return RemoteCommandScopeReading(controller).scopePresentation();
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
