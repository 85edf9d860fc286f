/*
 * Reduces the published phone and relay room snapshots to two yes or no answers. Both rest on the
 * same scan of the phones, and only the connection answer goes on to look at the room.
 */
#include "RemoteSurfaceModel/Model/ControllerActivityAssertion.hpp"

#include <variant>

namespace vesk::ControllerActivityPolicy {

bool isActive(const PhoneLinkStatus& status) {
    return std::visit(
        [](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            // The decay strips const and the reference, so the bare case types are compared. A
            // case that is not listed here counts as inactive.
            return std::is_same_v<Case, PhoneLinkStatus::Connecting> ||
                   std::is_same_v<Case, PhoneLinkStatus::Syncing> || std::is_same_v<Case, PhoneLinkStatus::Connected> ||
                   std::is_same_v<Case, PhoneLinkStatus::NotResponding> ||
                   std::is_same_v<Case, PhoneLinkStatus::Reconnecting>;
        },
        status.value);
}

namespace {
bool ControllerActivityAssertionAnyActive(const PhoneSnapshotList& phones) {
    for (std::size_t i = 0; i < phones.size(); ++i) {
        if (isActive(phones[i].status)) return true;
    }
    return false;
}
}  // namespace

bool keepsConnected(const PhoneSnapshotList& phones, const RelayRoomSnapshot& room) {
    if (ControllerActivityAssertionAnyActive(phones)) return true;
    // A code or a running end is enough by itself, whatever the room's status says.
    if (room.code || room.isEnding) return true;
    const RelayRoomStatus& status = room.status;
    return status.is<RelayRoomStatus::Reconnecting>() || status.is<RelayRoomStatus::Claiming>() ||
           status.is<RelayRoomStatus::Connecting>() || status.is<RelayRoomStatus::Open>();
}

bool keepsDisplayAwake(const PhoneSnapshotList& phones) {
    return ControllerActivityAssertionAnyActive(phones);
}

}  // namespace vesk::ControllerActivityPolicy
