#pragma once

#include "Foundation/Uuid.hpp"

#include <optional>
#include <set>

namespace vesk {

// Which surfaces (windows showing the controls) are up. The operator's
// commands need one; touch forwarding pauses while none is, and comes back
// as it was when one reappears.
class RemoteSurfaceVisibility {
public:
    struct Appeared {
        // The first surface after none: the panes read again.
        bool first = false;
        // Touch forwarding as it was before the last surface closed.
        std::optional<bool> restoredTouchForwarding;
    };

    Appeared appear(const Uuid& surface);
    // Whether this took the last surface away.
    bool disappear(const Uuid& surface);
    bool anyShown() const { return !surfaces_.empty(); }
    // Touch forwarding as it is when it pauses for no surface; a second
    // pause before a reopen keeps the first value.
    void keepTouchForwardingForReopen(bool enabled);

private:
    std::set<Uuid> surfaces_;
    std::optional<bool> touchForwardingBeforeClose_;
};

}  // namespace vesk
