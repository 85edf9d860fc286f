/*
 * Words who receives the operator's commands: the scope line, the keyboard banner, the dock's
 * disclosure and the offline count. Each function works from its arguments alone and keeps no
 * state. Counts and names arrive separately and are not checked against each other, so the caller
 * must take them from the same set of devices.
 */
#include "RemoteSurfaceModel/Presentation/RemoteCommandScopePresentation.hpp"

#include "RemoteSurfaceModel/Values/RemoteNameCollation.hpp"
#include "RemoteWireProtocol/WireText.hpp"

namespace vesk {

namespace {

std::string remoteCommandScopeJoinedSorted(const std::vector<std::string>& names) {
    return RemoteNameCollation::joinedNameList(names);
}

}  // namespace

RemoteCommandScopeSummary RemoteCommandScopeSummary::make(std::int64_t checkedCount, std::int64_t connectedCount,
                                                          const std::vector<std::string>& connectedNames,
                                                          const std::optional<std::string>& groupName) {
    RemoteCommandScopeSummary summary;
    // The spoken text follows the names, while the visible label below follows the counts.
    if (!connectedNames.empty()) {
        summary.recipientsAccessibilityText = "Checked devices: " + remoteCommandScopeJoinedSorted(connectedNames);
    } else {
        summary.recipientsAccessibilityText = checkedCount <= 0 ? "No devices checked" : "No checked devices connected";
    }

    // Returns before the group name is added, so a group with no checked devices is not named.
    if (checkedCount <= 0) {
        summary.label = "Commands: No devices checked";
        return summary;
    }
    summary.label = "Commands: ";
    if (groupName && !groupName->empty()) summary.label += *groupName + " \u00b7 ";
    const std::string checked = std::to_string(checkedCount);
    // The noun agrees with the checked count, giving "0 of 1 checked device connected" or "3
    // checked devices connected".
    const char* noun = checkedCount == 1 ? " checked device connected" : " checked devices connected";
    if (connectedCount <= 0) {
        summary.label += "0 of " + checked + noun;
    } else if (connectedCount < checkedCount) {
        // At least one device is connected and fewer than are checked, so at least two are checked
        // and the plural is always right.
        summary.label += std::to_string(connectedCount) + " of " + checked + " checked devices connected";
    } else {
        // Prints the checked count, so a connected count above it still cannot read as "4 of 3".
        summary.label += checked + noun;
    }
    return summary;
}

RemoteCommandScopePresentation RemoteCommandScopePresentation::make(const std::string& sourceName, bool sourceIsTarget,
                                                                    const std::vector<std::string>& targetNames) {
    RemoteCommandScopePresentation presentation;
    const std::string targets = remoteCommandScopeJoinedSorted(targetNames);
    presentation.keyboardBanner = targetNames.empty() ? "Computer keyboard has no checked devices"
                                                      : "Computer keyboard is controlling " + targets;
    // The warning stays absent when the source itself receives the commands.
    if (!sourceIsTarget) {
        presentation.sourceTargetMismatchLabel =
            "Status from " + WireText::isolatedForAppending(sourceName) +
            (targetNames.empty() ? std::string(" \u00b7 no devices checked") : " \u00b7 changes go to " + targets);
    }
    return presentation;
}

RemoteTransportTargetDisclosure RemoteTransportTargetDisclosure::make(const std::string& focusedName,
                                                                      const std::string& focusedID,
                                                                      const std::set<std::string>& controlledIDs,
                                                                      bool targetsSelectedDeviceOnly) {
    RemoteTransportTargetDisclosure disclosure;
    disclosure.readoutLabel = "Status from " + focusedName;
    // In this mode the checked devices do not matter, so the result is complete before
    // controlledIDs is read.
    if (targetsSelectedDeviceOnly) {
        disclosure.commandLabel = "Media controls affect only " + focusedName;
        disclosure.focusedPhoneReceivesCommands = true;
        return disclosure;
    }
    disclosure.focusedPhoneReceivesCommands = controlledIDs.contains(focusedID);
    switch (controlledIDs.size()) {
        case 0:
            disclosure.commandLabel = "No devices checked for commands";
            break;
        case 1:
            // The single checked device is either the focused one or another, and the wording
            // tells which.
            disclosure.commandLabel = disclosure.focusedPhoneReceivesCommands ? "Commands go to this device"
                                                                              : "Commands go to 1 other checked device";
            break;
        default:
            // The count includes the focused device if it is checked.
            disclosure.commandLabel = "Commands go to " + std::to_string(controlledIDs.size()) + " checked devices";
            break;
    }
    return disclosure;
}

std::optional<std::string> checkedDevicesOfflineText(std::int64_t checkedCount, std::int64_t connectedCount) {
    // Also covers zero checked devices, where nothing can be offline.
    if (connectedCount >= checkedCount) return std::nullopt;
    if (connectedCount <= 0) {
        return std::to_string(checkedCount) +
               (checkedCount == 1 ? " checked device offline" : " checked devices offline");
    }
    // With 3 checked and 1 connected this gives "2 of 3 checked devices offline". The total is at
    // least two here, so no singular is needed.
    return std::to_string(checkedCount - connectedCount) + " of " + std::to_string(checkedCount) +
           " checked devices offline";
}

}  // namespace vesk
