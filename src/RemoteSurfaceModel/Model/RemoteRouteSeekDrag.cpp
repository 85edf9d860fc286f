/*
 * Holds the drag's device list and a flag that stops it. Cancelling keeps the list, so the drag
 * still counts as open; only `set` clears the flag.
 */
#include "RemoteSurfaceModel/Model/RemoteRouteSeekDrag.hpp"

#include <algorithm>
#include <utility>

namespace vesk {

void RemoteRouteSeekDrag::set(std::optional<std::vector<PhoneID>> targets) {
    targets_ = std::move(targets);
    cancelled_ = false;
}

bool RemoteRouteSeekDrag::moves(const std::vector<PhoneID>& current) const {
    // With no drag open a seek is free to move. The comparison includes order: a drag over {A, B}
    // does not move for {B, A}.
    return !targets_ || (!cancelled_ && *targets_ == current);
}

void RemoteRouteSeekDrag::cancel() {
    if (targets_) cancelled_ = true;
}

void RemoteRouteSeekDrag::cancelForAny(const std::vector<std::string>& ids) {
    if (!targets_) return;
    for (const PhoneID& phone : *targets_) {
        if (std::find(ids.begin(), ids.end(), phone.description()) != ids.end()) cancelled_ = true;
    }
}

}  // namespace vesk
