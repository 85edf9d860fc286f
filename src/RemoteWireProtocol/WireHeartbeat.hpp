#pragma once

// Whether a link is still heard. Silence is the time since anything last
// arrived from the phone.
namespace vesk::WireHeartbeat {

enum class Transport { lan, relay };

enum class Liveness { alive, suspect, dead };

// Seconds between two pings to a phone.
inline constexpr double pingInterval = 2;
// A nearby link has no suspect stage: it is dead after this much silence.
inline constexpr double lanDeadAfter = 6;
// A relay link is suspect (the phone is shown as not responding) from this
// much silence, and dead only from relayDeadAfter.
inline constexpr double relaySuspectAfter = 6;
inline constexpr double relayDeadAfter = 15;

// Each threshold counts from the silence reaching it (6 s on a nearby link is
// dead). A silence that is not a finite number cannot show that the phone was
// heard, so it counts as dead.
Liveness liveness(Transport transport, double silence);

}  // namespace vesk::WireHeartbeat
