/*
 * Keeps the set of surfaces now up and reports only its steps between empty and occupied, so a
 * repeated appear or an unknown disappear returns nothing to act on.
 */
#include "RemoteSurfaceModel/Model/RemoteSurfaceVisibility.hpp"

#include <utility>

namespace vesk {

RemoteSurfaceVisibility::Appeared RemoteSurfaceVisibility::appear(const Uuid& surface) {
    const bool wasEmpty = surfaces_.empty();
    surfaces_.insert(surface);
    if (!wasEmpty) return {};
    // The exchange clears the kept value, so each is handed back once and a later pause can store
    // a new one.
    return Appeared{.first = true, .restoredTouchForwarding = std::exchange(touchForwardingBeforeClose_, std::nullopt)};
}

bool RemoteSurfaceVisibility::disappear(const Uuid& surface) {
    const bool wasEmpty = surfaces_.empty();
    surfaces_.erase(surface);
    return !wasEmpty && surfaces_.empty();
}

void RemoteSurfaceVisibility::keepTouchForwardingForReopen(bool enabled) {
    if (!touchForwardingBeforeClose_) touchForwardingBeforeClose_ = enabled;
}

}  // namespace vesk
