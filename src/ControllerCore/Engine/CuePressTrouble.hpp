#pragma once

#include "ControllerCore/Engine/CommandRecord.hpp"
#include "ControllerCore/Link/PhoneID.hpp"

#include <utility>
#include <vector>

namespace vesk {

// A cue command of the operator's latest cue press that did not simply work, and the
// phone it is shown under.
struct CuePressTrouble {
    CommandRecordRef record;
    PhoneID shownOn;

    // Out of each phone's records (a record listed under several phones counts once, under
    // the first), the cue commands of the newest cue press that were declined, refused for
    // a reason worth telling, or got no usable answer.
    static std::vector<CuePressTrouble> collect(
        const std::vector<std::pair<PhoneID, std::vector<CommandRecordRef>>>& recordsByPhone);

    friend bool operator==(const CuePressTrouble&, const CuePressTrouble&) = default;
};

}  // namespace vesk
