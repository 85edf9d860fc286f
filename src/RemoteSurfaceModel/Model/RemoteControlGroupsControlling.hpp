#pragma once

#include "ControllerCore/Groups/RemoteControlGroupError.hpp"
#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"
#include "Foundation/Expected.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The saved control groups as the groups tab shows and edits them. A refusal
// reaches the caller and changes nothing; a success reconciles the checked
// recipients. Main thread only.
class RemoteControlGroupsControlling {
public:
    virtual ~RemoteControlGroupsControlling() = default;

    virtual const Published<std::vector<RemoteSavedControlGroup>>& controlGroups() const = 0;
    // Why the saved groups could not all be read, until they are.
    virtual const Published<std::optional<std::string>>& controlGroupRecoveryMessage() const = 0;
    // The active saved group's name; none without one.
    virtual std::optional<std::string> activeControlGroupName() const = 0;
    // "none connected", or the connected members over all members ("2/3").
    virtual std::string controlGroupConnectedLabel(const RemoteSavedControlGroup& group) const = 0;

    virtual Expected<void, RemoteControlGroupError> recallControlGroup(const Uuid& group) = 0;
    virtual Expected<Uuid, RemoteControlGroupOperationError> createControlGroup(
        const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) = 0;
    virtual Expected<void, RemoteControlGroupOperationError> updateControlGroup(
        const Uuid& group, const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) = 0;
    // The deletion, kept for its undo.
    virtual Expected<RemoteControlGroupDeletion, RemoteControlGroupOperationError> deleteControlGroupForUndo(
        const Uuid& group) = 0;
    virtual Expected<void, RemoteControlGroupOperationError> undoControlGroupDeletion(
        const RemoteControlGroupDeletion& deletion) = 0;
    virtual Expected<void, RemoteControlGroupOperationError> deleteUnreadableControlGroups() = 0;
};

}  // namespace vesk
