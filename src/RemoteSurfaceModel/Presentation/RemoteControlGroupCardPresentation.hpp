#pragma once

#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vesk {

// The texts of one saved group's card in the groups list.
struct RemoteControlGroupCardPresentation {
    // "2/3 online", and as read aloud "2 of 3 online".
    std::string onlineText;
    std::string onlineAccessibilityLabel;
    // "Control Group: <name> · <connected label>".
    std::string disclosureLabel;
    std::string recallLabel;
    std::string editLabel;
    std::string deleteLabel;

    // `connectedLabel` is the surface model's own count of the group's connected members.
    static RemoteControlGroupCardPresentation make(const RemoteSavedControlGroup& group,
                                                   const std::vector<RemotePeer>& peers,
                                                   const std::string& connectedLabel);

    // The card's own count: members whose stable identity a connected peer carries, each once.
    static int onlineMemberCount(const RemoteSavedControlGroup& group, const std::vector<RemotePeer>& peers);

    // The roster's name for the one connected device of this member; otherwise the name it was saved
    // under followed by " · offline", or " · identity conflict" when more than one device claims it.
    static std::string memberLine(const RemoteSavedControlGroupMember& member, const std::vector<RemotePeer>& peers,
                                  const std::function<std::string(const RemotePeer&)>& displayName);

    friend bool operator==(const RemoteControlGroupCardPresentation&,
                           const RemoteControlGroupCardPresentation&) = default;
};

}  // namespace vesk
