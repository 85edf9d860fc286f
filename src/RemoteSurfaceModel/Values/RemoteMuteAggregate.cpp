/*
 * Rewords the aggregate of muted flags as a statement about sound: the flags being off means
 * soundOn, and on means muted.
 */
#include "RemoteSurfaceModel/Values/RemoteMuteAggregate.hpp"

#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"

namespace vesk {

RemoteMuteAggregate remoteMuteAggregate(RemoteBooleanAggregate mutedFlags) {
    switch (mutedFlags) {
        case RemoteBooleanAggregate::unavailable:
            return RemoteMuteAggregate::unavailable;
        case RemoteBooleanAggregate::unknown:
            return RemoteMuteAggregate::unknown;
        case RemoteBooleanAggregate::off:
            return RemoteMuteAggregate::soundOn;
        case RemoteBooleanAggregate::on:
            return RemoteMuteAggregate::muted;
        case RemoteBooleanAggregate::mixed:
            return RemoteMuteAggregate::mixed;
    }
    // The switch names each case and has no default, so a compiler can warn about a new
    // enumerator; other values end here.
    return RemoteMuteAggregate::unknown;
}

}  // namespace vesk
