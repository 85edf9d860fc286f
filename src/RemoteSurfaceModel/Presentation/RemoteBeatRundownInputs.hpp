#pragma once

#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <optional>
#include <string>

namespace vesk {

// One device's beat list as the rundown shows it, and the rundown's decisions
// over it: which beat plays now, which GO plays next, and which rows can be
// cued. Rows are counted from 0; an index outside the list is never current,
// next or cueable.
struct RemoteBeatRundownInputs {
    std::string peerID;
    PhoneRundown payload;
    std::string sceneTitle;
    std::optional<std::string> positionLabel;
    // −1 when the device reports no current beat in this rundown.
    int currentIndex = -1;
    // The held beat after a decline, else the reported next beat.
    std::optional<std::string> nextBeatId;
    bool commandsEnabled = false;
    std::optional<std::string> jumpRefusal;

    // A connected device that sent its beats shows them.
    static bool showsRundown(const RemotePeer& peer);
    // The beats of such a device; commands are enabled when nothing refuses a jump.
    static RemoteBeatRundownInputs make(const RemotePeer& peer, std::optional<std::string> jumpRefusal);

    int rowCount() const;
    bool isCurrent(int index) const;
    bool isNext(int index) const;
    // Cue as Next jumps to it: commands are enabled and the beat is not disabled.
    bool isCueable(int index) const;
    // Read and painted as unavailable: the beat is disabled or commands are not enabled.
    bool isUnavailable(int index) const;
    // Cue as Next is offered on a cueable row that is not already next.
    bool offersCue(int index) const;
    // The row's help: why a jump is refused, that the beat is unavailable, or what a click does.
    std::string rowHelp(int index) const;
    std::string rowAccessibilityText(int index) const;

    friend bool operator==(const RemoteBeatRundownInputs&, const RemoteBeatRundownInputs&) = default;
};

}  // namespace vesk
