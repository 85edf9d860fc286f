#pragma once

#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"
#include "Foundation/Bytes.hpp"

#include <optional>
#include <vector>

namespace vesk {

// The persisted form of the saved groups: compact UTF-8 JSON,
//   {"version":1,"groups":[{"id":"<UUID>","name":…,"createdAt":<seconds since 2001>,
//                           "updatedAt":…,"members":[{"stableDeviceID":…,"lastKnownDisplayName":…}]}]}
struct RemoteControlGroupDocument {
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    std::vector<RemoteSavedControlGroup> groups;

    // Ids upper-case. Never fails: text that is not well-formed UTF-8 is
    // written with replacement characters.
    Bytes encoded() const;

    // All or nothing: a missing key, a value of the wrong JSON type, an id that
    // is not a UUID, text that is not JSON or a version other than 1 makes the
    // whole document unreadable (nothing). Unknown keys are ignored; what
    // parses is taken exactly as stored, without trimming or re-checking.
    static std::optional<RemoteControlGroupDocument> decode(ByteView bytes);

    friend bool operator==(const RemoteControlGroupDocument&, const RemoteControlGroupDocument&) = default;
};

}  // namespace vesk
