#include "RemoteSurfaceModel/Presentation/RemoteRosterRowPresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"

namespace vesk::RemoteRosterRowPresentation {

std::string primaryActionLabel(bool focuses, std::string_view name) {
    if (focuses) return "Focus " + std::string(name);
    return "Connect " + std::string(name) + " without clearing the checked devices";
}

std::string offlineExplanation(std::string_view name, std::optional<Date> lastSeen, Date now,
                               const PhoneDateContext& context) {
    std::string text;
    if (lastSeen) text = "Last seen " + PhonePresentation::shortTimestamp(*lastSeen, now, context) + ". ";
    text += "Commands are not sent to " + std::string(name) +
            " while it is offline. Open VeskPlayer on it and keep it nearby with Wi-Fi on; it reconnects by itself.";
    return text;
}

std::string remoteModeExplanation(std::string_view name) {
    const std::string device(name);
    return device +
           " is being used as a remote, and a phone in Remote Mode can't be controlled. Commands are not "
           "sent to it. Close Remote Mode on " +
           device + "; it reconnects by itself.";
}

std::string accessibilityLabel(const AccessibilityParts& parts) {
    std::vector<std::string> lines;
    lines.push_back(parts.leadWord + " " + parts.name);
    lines.push_back(parts.statusText);
    if (parts.isBlackedOut) lines.emplace_back(RemoteBlackScreenPresentation::badgeText);
    if (parts.isRelay) {
        // Said once: not again when the name or the status already says it, compared as a listener hears it
        // (letter case and accents ignored).
        const std::string relay = PhonePresentation::foldedName("relay");
        if (PhonePresentation::foldedName(parts.name).find(relay) == std::string::npos &&
            PhonePresentation::foldedName(parts.statusText).find(relay) == std::string::npos) {
            lines.emplace_back("Relay");
        }
        lines.emplace_back("control and state only");
    }
    if (parts.holdText) lines.push_back("Holding: " + *parts.holdText);
    if (parts.recordingFrameRate) {
        lines.push_back("Recording a take: " + WireTakeRecording::frameRateText(*parts.recordingFrameRate) + " fps");
    }
    if (parts.actorTapRefusal) lines.push_back("Actor tap refused: " + *parts.actorTapRefusal);
    if (parts.extraLine) lines.push_back(*parts.extraLine);
    lines.insert(lines.end(), parts.furtherLines.begin(), parts.furtherLines.end());

    std::string label;
    for (const std::string& line : lines) {
        if (!label.empty()) label += ", ";
        label += line;
    }
    return label;
}

}  // namespace vesk::RemoteRosterRowPresentation
