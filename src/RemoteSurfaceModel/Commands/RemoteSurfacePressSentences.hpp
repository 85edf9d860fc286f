#pragma once

namespace vesk::RemoteSurfacePressSentences {

// GO is held back for every device while a take changes state: a cue fired
// into a take that is starting or closing lands in the wrong recording.
inline constexpr const char* goWhileTakeStarts =
    "GO not sent: waiting for the take to start. Press GO again once it is recording.";
inline constexpr const char* goWhileTakeFinishes =
    "GO not sent: waiting for the take to finish. Press GO again once it has finished.";

}  // namespace vesk::RemoteSurfacePressSentences
