#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

// Holds the maps route seeks for phones behind the relay, which cannot take a
// message per drag step: only the latest position per phone is kept, nothing
// goes out while the operator is still dragging, and a phone gets a seek no
// earlier than a second after it was set and at most once a second. A drag
// across the whole strip so sends one message, the final position.
// Time is passed in; the owner sends what takeDueSeeks returns.
struct MapsSeekCoordinator {
    // How long a position waits, and the least spacing of two seeks to one phone.
    static constexpr double delay = 1;

    struct Pending {
        // 0 to 1; none while a drag has begun but given no position yet.
        std::optional<double> progress;
        bool dragging = false;
        // The seek may go out from this time on.
        ControllerInstant due;
        friend bool operator==(const Pending&, const Pending&) = default;
    };

    std::map<PhoneID, Pending> pending;
    // When a seek was last taken out per phone; never forgotten, so a dropped
    // link does not shorten the spacing.
    std::map<PhoneID, ControllerInstant> lastSent;

    // Replaces the phone's position (clamped into 0…1) and pushes its due
    // time; a drag in progress stays in progress. A progress that is no number
    // is ignored.
    void queueSeek(const PhoneID& phone, double progress, ControllerInstant now);
    void beginDrag(const PhoneID& phone, ControllerInstant now);
    // Releases the held position, due a second from now.
    void finishDrag(const PhoneID& phone, ControllerInstant now);
    // The phone is at another position: a seek aimed at the old one means
    // nothing there and goes, while a drag still under the operator's hand
    // stays a drag, waiting for its next position.
    void positionChanged(const PhoneID& phone);
    void dropPhone(const PhoneID& phone) { pending.erase(phone); }
    void removeAll() { pending.clear(); }

    // The seeks that may go out now, in phone order, taken out of pending.
    std::vector<std::pair<PhoneID, double>> takeDueSeeks(ControllerInstant now);

    friend bool operator==(const MapsSeekCoordinator&, const MapsSeekCoordinator&) = default;
};

}  // namespace vesk
