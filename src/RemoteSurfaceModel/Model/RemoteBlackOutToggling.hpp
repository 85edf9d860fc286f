#pragma once

namespace vesk {

// The black-out press of the dock, the scene-safety section and the menu:
// each command target gets the opposite of its own screen, so a mixed set
// flips device by device. Main thread only.
class RemoteBlackOutToggling {
public:
    virtual ~RemoteBlackOutToggling() = default;

    // The press is named by the checked screens read at the press (black out
    // unless every one is black); the number of commands that went out.
    virtual int toggleBlackOut() = 0;
};

}  // namespace vesk
