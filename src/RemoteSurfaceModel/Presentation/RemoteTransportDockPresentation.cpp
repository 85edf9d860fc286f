#include "RemoteSurfaceModel/Presentation/RemoteTransportDockPresentation.hpp"

#include "RemoteWireProtocol/WireText.hpp"

namespace vesk {

RemoteTransportDockPresentation RemoteTransportDockPresentation::make(const Inputs& inputs) {
    const auto connectedCount = static_cast<std::int64_t>(inputs.connectedNames.size());
    RemoteTransportDockPresentation dock;
    dock.sourceLabel = "Status from: " + inputs.focusedName.value_or("No device selected");
    dock.scopeSummary = RemoteCommandScopeSummary::make(inputs.checkedCount, connectedCount, inputs.connectedNames,
                                                        inputs.activeGroupName);
    dock.hasConnectedCommandTargets = connectedCount > 0;
    Notice notice = RemoteTransportDockPresentation::notice(inputs.focusedName, inputs.checkedCount, connectedCount,
                                                            inputs.mismatchLabel, inputs.selectionKeepsRecipients);
    dock.warning = std::move(notice.warning);
    dock.goAccessibilityHint = std::move(notice.goAccessibilityHint);
    return dock;
}

RemoteTransportDockPresentation::Notice RemoteTransportDockPresentation::notice(
    const std::optional<std::string>& focusedName, std::int64_t checkedCount, std::int64_t connectedCount,
    const std::optional<std::string>& mismatchLabel, bool selectionKeepsRecipients) {
    const bool keeps = selectionKeepsRecipients;
    const std::string actions = keeps ? "Back and GO" : "Previous, Next, and GO";
    Notice notice;
    if (!focusedName) {
        notice.warning =
            Warning{keeps ? "Select a device to inspect its status. Check a connected device to send actions."
                          : "Select a device to use Previous, Next, and GO.",
                    "iphone", false};
        notice.goAccessibilityHint = notice.warning->text;
    } else if (checkedCount <= 0) {
        notice.warning = Warning{"Status is from " + WireText::isolatedForAppending(*focusedName) +
                                     ". Check at least one device to use " + actions + ".",
                                 "info.circle.fill", false};
        notice.goAccessibilityHint = notice.warning->text;
    } else if (connectedCount <= 0) {
        notice.warning = Warning{"Status is from " + WireText::isolatedForAppending(*focusedName) +
                                     ". No checked device is connected, so " + actions + " are unavailable.",
                                 "exclamationmark.triangle.fill", true};
        notice.goAccessibilityHint = "GO has no connected checked devices.";
    } else if (mismatchLabel) {
        notice.warning = Warning{*mismatchLabel, "info.circle", false};
        notice.goAccessibilityHint = *mismatchLabel + ". GO advances the connected checked devices.";
    } else {
        notice.goAccessibilityHint =
            keeps ? "GO performs the next action on connected checked devices."
                  : "GO advances the connected checked devices. Its label comes from the focused device.";
    }
    return notice;
}

}  // namespace vesk
