#pragma once

#include "RemoteSurfaceModel/Presentation/RemoteCommandScopePresentation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The dock's status source, scope line, warning and GO hint. Rebuilt on every
// view update, so it is a function of the values below only; the model side
// gathers them from the controller.
struct RemoteTransportDockPresentation {
    struct Warning {
        std::string text;
        // A symbol name; the style maps it to an icon.
        std::string systemImage;
        bool isCaution = false;

        friend bool operator==(const Warning&, const Warning&) = default;
    };

    struct Inputs {
        // The focused device's display name; none without a focused device.
        std::optional<std::string> focusedName;
        // Devices checked for commands, and the display names of the
        // connected ones among them.
        std::int64_t checkedCount = 0;
        std::vector<std::string> connectedNames;
        std::optional<std::string> activeGroupName;
        // The controller's source/target mismatch line.
        std::optional<std::string> mismatchLabel;
        bool selectionKeepsRecipients = true;
    };

    std::string sourceLabel;
    RemoteCommandScopeSummary scopeSummary;
    std::optional<Warning> warning;
    bool hasConnectedCommandTargets = false;
    std::string goAccessibilityHint;

    static RemoteTransportDockPresentation make(const Inputs& inputs);

    // The warning and GO hint alone, from the counts they depend on: for a
    // reader that shows the warning without naming every connected device.
    // `mismatchLabel` is read only with a focused device and connected targets.
    struct Notice {
        std::optional<Warning> warning;
        std::string goAccessibilityHint;
    };
    static Notice notice(const std::optional<std::string>& focusedName, std::int64_t checkedCount,
                         std::int64_t connectedCount, const std::optional<std::string>& mismatchLabel,
                         bool selectionKeepsRecipients);

    friend bool operator==(const RemoteTransportDockPresentation&, const RemoteTransportDockPresentation&) = default;
};

}  // namespace vesk
