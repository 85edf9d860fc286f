#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"

namespace vesk {

RemoteBooleanAggregate combineRemoteBooleanAggregate(const std::vector<std::optional<bool>>& flags) {
    if (flags.empty()) return RemoteBooleanAggregate::unavailable;
    bool anyOn = false;
    bool anyOff = false;
    for (const std::optional<bool>& flag : flags) {
        if (!flag) return RemoteBooleanAggregate::unknown;
        (*flag ? anyOn : anyOff) = true;
    }
    if (anyOn && anyOff) return RemoteBooleanAggregate::mixed;
    return anyOn ? RemoteBooleanAggregate::on : RemoteBooleanAggregate::off;
}

}  // namespace vesk
