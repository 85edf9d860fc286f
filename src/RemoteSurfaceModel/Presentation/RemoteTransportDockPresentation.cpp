#include "RemoteSurfaceModel/Presentation/RemoteTransportDockPresentation.hpp"

#include "RemoteWireProtocol/WireText.hpp"

namespace vesk {

RemoteTransportDockPresentation RemoteTransportDockPresentation::make(const Inputs& inputs) {
    const auto connectedCount = static_cast<std::int64_t>(inputs.connectedNames.size());
    const bool keeps = inputs.selectionKeepsRecipients;
    RemoteTransportDockPresentation dock;
    dock.sourceLabel = "Status from: " + inputs.focusedName.value_or("No device selected");
    dock.scopeSummary = RemoteCommandScopeSummary::make(inputs.checkedCount, connectedCount, inputs.connectedNames,
                                                        inputs.activeGroupName);
    dock.hasConnectedCommandTargets = connectedCount > 0;
    const std::string actions = keeps ? "Back and GO" : "Previous, Next, and GO";

    if (!inputs.focusedName) {
        dock.warning =
            Warning{keeps ? "Select a device to inspect its status. Check a connected device to send actions."
                          : "Select a device to use Previous, Next, and GO.",
                    "iphone", false};
        dock.goAccessibilityHint = dock.warning->text;
    } else if (inputs.checkedCount <= 0) {
        dock.warning = Warning{"Status is from " + WireText::isolatedForAppending(*inputs.focusedName) +
                                   ". Check at least one device to use " + actions + ".",
                               "info.circle.fill", false};
        dock.goAccessibilityHint = dock.warning->text;
    } else if (connectedCount <= 0) {
        dock.warning = Warning{"Status is from " + WireText::isolatedForAppending(*inputs.focusedName) +
                                   ". No checked device is connected, so " + actions + " are unavailable.",
                               "exclamationmark.triangle.fill", true};
        dock.goAccessibilityHint = "GO has no connected checked devices.";
    } else if (inputs.mismatchLabel) {
        dock.warning = Warning{*inputs.mismatchLabel, "info.circle", false};
        dock.goAccessibilityHint = *inputs.mismatchLabel + ". GO advances the connected checked devices.";
    } else {
        dock.goAccessibilityHint =
            keeps ? "GO performs the next action on connected checked devices."
                  : "GO advances the connected checked devices. Its label comes from the focused device.";
    }
    return dock;
}

}  // namespace vesk
