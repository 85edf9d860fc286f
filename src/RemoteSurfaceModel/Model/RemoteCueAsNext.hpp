#pragma once

#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <optional>
#include <string>

namespace vesk {

// Cue as Next from a device's rundown: the next GO on that device plays the
// chosen beat. Written against any controller, so the devices pane asks the
// same question, and makes the same press, whichever controller it is given.

// Why this controller may not cue within the rundown it shows for the device
// `id` (with the stable identity and the rundown the pane shows); none when it
// may. The first of these that fails is said: the device is the selected one,
// it is the only connected checked device, its stable identity is confirmed
// and matches, and the rundown shown is the one the device reports playing.
std::optional<std::string> rundownJumpRefusal(const RemoteSurfaceControlling& controller, const std::string& id,
                                              const std::optional<std::string>& stableDeviceID,
                                              const PhoneRundown& rundown);

// Cues the beat at `beatIndex` of the rundown shown: a refusal, or a beat that
// is missing or disabled, goes to the error banner and sends nothing (0);
// otherwise the jump is pressed and its press count returned.
int cueBeat(RemoteSurfaceControlling& controller, int beatIndex, const std::string& id,
            const std::optional<std::string>& stableDeviceID, const PhoneRundown& rundown);

}  // namespace vesk
