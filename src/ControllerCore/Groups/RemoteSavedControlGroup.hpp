#pragma once

#include "Foundation/Uuid.hpp"

#include <string>
#include <vector>

namespace vesk {

// A date as the groups document stores it: seconds since 2001-01-01 00:00:00
// UTC, with fraction. Kept as the double itself so that a date read and
// written again is the same to the last bit.
using RemoteControlGroupDate = double;

struct RemoteSavedControlGroupMember {
    std::string stableDeviceID;        // the member's identity, also in lists
    std::string lastKnownDisplayName;  // shown while the device is absent

    friend bool operator==(const RemoteSavedControlGroupMember&, const RemoteSavedControlGroupMember&) = default;
};

// A named set of devices saved once and recalled as the command recipients.
struct RemoteSavedControlGroup {
    Uuid id;  // made once at creation, never changed
    std::string name;
    RemoteControlGroupDate createdAt = 0;
    RemoteControlGroupDate updatedAt = 0;  // when the name or members last changed
    std::vector<RemoteSavedControlGroupMember> members;

    friend bool operator==(const RemoteSavedControlGroup&, const RemoteSavedControlGroup&) = default;
};

// What one delete removed, handed to the caller so it can undo the delete.
struct RemoteControlGroupDeletion {
    RemoteSavedControlGroup group;
    long index = 0;  // the group's position in the list
    bool wasActive = false;

    friend bool operator==(const RemoteControlGroupDeletion&, const RemoteControlGroupDeletion&) = default;
};

}  // namespace vesk
