/*
 * Grades a link's silence against the thresholds of its transport.
 */
#include "RemoteWireProtocol/WireHeartbeat.hpp"

#include <cmath>

namespace vesk::WireHeartbeat {

Liveness liveness(Transport transport, double silence) {
    // Needed before the comparisons: NaN fails every >= test and would come out as alive.
    if (!std::isfinite(silence)) return Liveness::dead;
    switch (transport) {
        case Transport::relay:
            // The larger limit goes first, because 15 s also passes the 6 s suspect test.
            if (silence >= relayDeadAfter) return Liveness::dead;
            if (silence >= relaySuspectAfter) return Liveness::suspect;
            return Liveness::alive;
        case Transport::lan:
            return silence >= lanDeadAfter ? Liveness::dead : Liveness::alive;
    }
    return Liveness::dead;
}

}  // namespace vesk::WireHeartbeat
