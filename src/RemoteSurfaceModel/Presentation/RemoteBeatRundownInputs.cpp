/*
 * Takes a snapshot of one device's beat list and answers the rundown's questions about each row
 * from it. make() resolves the current beat to an index once, while the next beat stays an id that
 * isNext() looks up on each call. The other row decisions build on these two and on
 * commandsEnabled, which make() derives from the refusal text.
 */
#include "RemoteSurfaceModel/Presentation/RemoteBeatRundownInputs.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteBeatRowPresentation.hpp"
#include "RemoteSurfaceModel/Values/RemoteScenePresentation.hpp"

#include <utility>

namespace vesk {

bool RemoteBeatRundownInputs::showsRundown(const RemotePeer& peer) {
    return peer.status.isConnected() && peer.rundown.has_value();
}

RemoteBeatRundownInputs RemoteBeatRundownInputs::make(const RemotePeer& peer, std::optional<std::string> jumpRefusal) {
    RemoteBeatRundownInputs rundown;
    rundown.peerID = peer.id;
    if (peer.rundown) rundown.payload = *peer.rundown;
    const RemoteScenePresentation scene = peer.scenePresentation();
    rundown.sceneTitle = scene.sceneTitle;
    rundown.positionLabel = scene.positionLabel;
    if (peer.state && peer.state->currentBeatId) {
        // A current beat that is not in this list leaves currentIndex at −1, so no row is marked
        // as playing.
        if (const std::optional<std::size_t> index = rundown.payload.indexOfBeat(*peer.state->currentBeatId)) {
            rundown.currentIndex = static_cast<int>(*index);
        }
    }
    if (peer.state) {
        // A held decline wins even when the device also reports a next beat.
        rundown.nextBeatId = peer.state->heldDecline ? std::optional<std::string>(peer.state->heldDecline->beatId)
                                                     : peer.state->nextBeatId;
    }
    rundown.jumpRefusal = std::move(jumpRefusal);
    // Reads the member, since the parameter has just been moved from.
    rundown.commandsEnabled = !rundown.jumpRefusal;
    return rundown;
}

int RemoteBeatRundownInputs::rowCount() const {
    return static_cast<int>(payload.beats.size());
}

bool RemoteBeatRundownInputs::isCurrent(int index) const {
    // Without the lower bound, index −1 would count as current whenever no beat is.
    return index >= 0 && currentIndex == index;
}

bool RemoteBeatRundownInputs::isNext(int index) const {
    if (!nextBeatId) return false;
    const std::optional<std::size_t> next = payload.indexOfBeat(*nextBeatId);
    return next && static_cast<int>(*next) == index;
}

bool RemoteBeatRundownInputs::isCueable(int index) const {
    // The range tests come first because they guard the access to the beats.
    return index >= 0 && index < rowCount() && commandsEnabled &&
           !payload.beats[static_cast<std::size_t>(index)].isDisabled;
}

// Inside the list this is the exact opposite of isCueable(); outside it both are false.
bool RemoteBeatRundownInputs::isUnavailable(int index) const {
    return index >= 0 && index < rowCount() &&
           (payload.beats[static_cast<std::size_t>(index)].isDisabled || !commandsEnabled);
}

bool RemoteBeatRundownInputs::offersCue(int index) const {
    return isCueable(index) && !isNext(index);
}

std::string RemoteBeatRundownInputs::rowHelp(int index) const {
    // A refusal holds for the whole rundown, so it comes before the reason of a single disabled
    // beat.
    if (jumpRefusal) return *jumpRefusal;
    if (index >= 0 && index < rowCount() && payload.beats[static_cast<std::size_t>(index)].isDisabled) {
        return "This beat is unavailable";
    }
    return "Click to select; Cue as Next makes GO play it";
}

std::string RemoteBeatRundownInputs::rowAccessibilityText(int index) const {
    if (index < 0 || index >= rowCount()) return {};
    const RemoteBeatRowPresentation row =
        RemoteBeatRowPresentation::make(index, payload.beats[static_cast<std::size_t>(index)]);
    // With a jump refused, each row reads as "Disabled", even if its own beat is enabled.
    return row.accessibilityText(isCurrent(index), isNext(index), isUnavailable(index));
}

}  // namespace vesk
