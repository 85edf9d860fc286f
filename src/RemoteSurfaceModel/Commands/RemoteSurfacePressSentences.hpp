#pragma once

namespace vesk::RemoteSurfacePressSentences {

// GO is held back for every device while a take changes state: a cue fired
// into a take that is starting or closing lands in the wrong recording.
inline constexpr const char* goWhileTakeStarts =
    "GO not sent: waiting for the take to start. Press GO again once it is recording.";
inline constexpr const char* goWhileTakeFinishes =
    "GO not sent: waiting for the take to finish. Press GO again once it has finished.";

// Why Cue as Next may not act on a device's rundown, in the order it is asked.
// Cueing aims one beat id at one device: only at the device the operator is
// looking at, only when it is the sole command target, and only while the
// rundown shown is the one that device is playing.
inline constexpr const char* cueNeedsSelection = "Select this device again before jumping to a cue.";
inline constexpr const char* cueNeedsSoleTarget = "Check only this device to jump within its rundown.";
inline constexpr const char* cueNeedsIdentity = "Waiting for this device's confirmed identity.";
inline constexpr const char* cueNeedsCurrentRundown = "Waiting for a matching current rundown from this device.";
inline constexpr const char* cueUnavailable = "This cue is unavailable in the current rundown.";

}  // namespace vesk::RemoteSurfacePressSentences
