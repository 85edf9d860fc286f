#include "RemoteSurfaceModel/Model/RemoteCueAsNext.hpp"

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "RemoteSurfaceModel/Commands/RemoteSurfacePressSentences.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace vesk {

std::optional<std::string> rundownJumpRefusal(const RemoteSurfaceControlling& controller, const std::string& id,
                                              const std::optional<std::string>& stableDeviceID,
                                              const PhoneRundown& rundown) {
    namespace Sentences = RemoteSurfacePressSentences;
    if (controller.selectedID().value() != id) return Sentences::cueNeedsSelection;
    const std::vector<RemotePeer> targets = controller.connectedControlledPeers();
    if (targets.size() != 1 || targets.front().id != id || !controller.hasConnectedControlledPeer()) {
        return Sentences::cueNeedsSoleTarget;
    }
    const RemotePeer& peer = targets.front();
    if (!stableDeviceID || stableDeviceID->empty() || peer.stableDeviceID != stableDeviceID) {
        return Sentences::cueNeedsIdentity;
    }
    // The beat is named by id within one timeline revision: a rundown the pane
    // drew from older data could name a beat the device no longer plays there.
    const bool current = peer.state && peer.state->timelineRevision && peer.rundown && *peer.rundown == rundown &&
                         *peer.state->timelineRevision == rundown.timelineRevision;
    if (!current) return Sentences::cueNeedsCurrentRundown;
    return std::nullopt;
}

int cueBeat(RemoteSurfaceControlling& controller, int beatIndex, const std::string& id,
            const std::optional<std::string>& stableDeviceID, const PhoneRundown& rundown) {
    if (std::optional<std::string> refusal = rundownJumpRefusal(controller, id, stableDeviceID, rundown)) {
        controller.setLastError(std::move(refusal));
        return 0;
    }
    if (beatIndex >= 0 && static_cast<std::size_t>(beatIndex) < rundown.beats.size()) {
        const WireBeatSummary& beat = rundown.beats[static_cast<std::size_t>(beatIndex)];
        if (!beat.isDisabled) return controller.perform(OperatorIntent::jump(beat.id));
    }
    controller.setLastError(std::string(RemoteSurfacePressSentences::cueUnavailable));
    return 0;
}

}  // namespace vesk
