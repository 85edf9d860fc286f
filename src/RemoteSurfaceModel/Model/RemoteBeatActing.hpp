#pragma once

#include "RemoteSurfaceModel/Commands/RemoteBeatAction.hpp"

namespace vesk {

// The Beats menu: each beat action and Skip, with whether it can go now.
// Main thread only.
class RemoteBeatActing {
public:
    virtual ~RemoteBeatActing() = default;

    virtual bool canPerformBeatAction(RemoteBeatAction action) const = 0;
    // The number of commands that went out; 0 when the action cannot go now.
    virtual int performBeatAction(RemoteBeatAction action) = 0;
    // Some command target holds a beat it declined.
    virtual bool canSkipDeclinedBeat() const = 0;
    virtual int skipDeclinedBeat() = 0;
};

}  // namespace vesk
