#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// The scope line under the dock: who receives the operator's commands.
struct RemoteCommandScopeSummary {
    std::string label;
    std::string recipientsAccessibilityText;

    // `checkedCount` devices are checked, `connectedCount` of them connected;
    // `connectedNames` are the connected ones' display names; the group name
    // is left out when absent or empty.
    static RemoteCommandScopeSummary make(std::int64_t checkedCount, std::int64_t connectedCount,
                                          const std::vector<std::string>& connectedNames,
                                          const std::optional<std::string>& groupName);

    friend bool operator==(const RemoteCommandScopeSummary&, const RemoteCommandScopeSummary&) = default;
};

// Whom the computer's keyboard drives, and a warning line when the device the
// operator is looking at is not one that receives the commands.
struct RemoteCommandScopePresentation {
    std::string keyboardBanner;
    std::optional<std::string> sourceTargetMismatchLabel;

    static RemoteCommandScopePresentation make(const std::string& sourceName, bool sourceIsTarget,
                                               const std::vector<std::string>& targetNames);

    friend bool operator==(const RemoteCommandScopePresentation&, const RemoteCommandScopePresentation&) = default;
};

// What the dock says about the focused device: it shows the focused device's
// status, while its commands go to the checked devices (or, for a controller
// that targets the selected device only, to the focused one).
struct RemoteTransportTargetDisclosure {
    std::string readoutLabel;
    std::string commandLabel;
    bool focusedPhoneReceivesCommands = false;

    static RemoteTransportTargetDisclosure make(const std::string& focusedName, const std::string& focusedID,
                                                const std::set<std::string>& controlledIDs,
                                                bool targetsSelectedDeviceOnly);

    friend bool operator==(const RemoteTransportTargetDisclosure&, const RemoteTransportTargetDisclosure&) = default;
};

// "2 of 3 checked devices offline" and its kin; none while every checked
// device is connected.
std::optional<std::string> checkedDevicesOfflineText(std::int64_t checkedCount, std::int64_t connectedCount);

}  // namespace vesk
