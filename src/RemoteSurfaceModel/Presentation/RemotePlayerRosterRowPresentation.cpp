#include "RemoteSurfaceModel/Presentation/RemotePlayerRosterRowPresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteCommandRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/VeskControllerWebsite.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <variant>

namespace vesk {

namespace {

using RosterRowStatus = RemotePeer::ConnectionStatus;

template <typename Tag>
bool rosterRowHasStatus(const RemotePeer& peer) {
    return std::holds_alternative<Tag>(peer.status.value);
}

// The failure's own message when it advises an update.
const std::string* rosterRowUpdateAdvice(const RemotePeer& peer) {
    if (peer.connectionKind != RemotePeer::ConnectionKind::localNetwork) return nullptr;
    const auto* failed = std::get_if<RosterRowStatus::Failed>(&peer.status.value);
    if (!failed) return nullptr;
    if (failed->message.find("Update VeskPlayer") == std::string::npos &&
        failed->message.find("Update VeskController") == std::string::npos) {
        return nullptr;
    }
    return &failed->message;
}

RemotePlayerRosterRowPresentation::OfflineLine rosterRowOfflineLine(const RemotePeer& peer, const std::string& words,
                                                                    bool isControlled) {
    RemotePlayerRosterRowPresentation::OfflineLine line;
    const bool blocked = RemotePlayerRosterRowPresentation::isRemoteModeBlocked(peer);
    if (isControlled) {
        line.alarming = true;
        line.text =
            words + (peer.status.isOffline() || blocked ? " \u00b7 GO won't reach it" : " \u2014 GO won't reach it");
        line.symbol = blocked ? "iphone.and.arrow.forward" : "wifi.slash";
        line.help = blocked ? RemotePlayerRosterRowPresentation::remoteModeHelp : line.text;
    } else {
        line.text = words;
        line.help = blocked ? std::string(RemotePlayerRosterRowPresentation::remoteModeHelp) : peer.linkStatus.title();
    }
    line.spins = rosterRowHasStatus<RosterRowStatus::Reconnecting>(peer) && !peer.isInRemoteMode;
    line.wraps = rosterRowUpdateAdvice(peer) != nullptr;
    return line;
}

}  // namespace

std::string RemotePlayerRosterRowPresentation::statusWords(const RemotePeer& peer, bool isControlled) {
    if (const std::string* advice = rosterRowUpdateAdvice(peer)) return *advice;
    if (peer.connectionKind == RemotePeer::ConnectionKind::localNetwork &&
        rosterRowHasStatus<RosterRowStatus::Failed>(peer)) {
        return "Couldn't connect \u2014 click to try again";
    }
    if (peer.isInRemoteMode) {
        if (peer.status.isConnected() || rosterRowHasStatus<RosterRowStatus::IdentityConflict>(peer)) {
            return peer.linkStatus.title();
        }
        return RemotePeer::remoteModeDetail;
    }
    if (rosterRowHasStatus<RosterRowStatus::Discovered>(peer) && isControlled) return "Offline";
    return peer.linkStatus.title();
}

bool RemotePlayerRosterRowPresentation::isRemoteModeBlocked(const RemotePeer& peer) {
    return peer.isInRemoteMode && !peer.status.isConnected() &&
           !rosterRowHasStatus<RosterRowStatus::IdentityConflict>(peer);
}

std::optional<double> RemotePlayerRosterRowPresentation::recordingFrameRate(const RemotePeer& peer) {
    if (!peer.status.isConnected() || !peer.state) return std::nullopt;
    const WireState& state = *peer.state;
    if (state.takeState != WireTakeState::recording || !state.timelineRevision) return std::nullopt;
    return state.recordFrameRate;
}

RemotePlayerRosterRowPresentation RemotePlayerRosterRowPresentation::make(const RemotePeer& peer,
                                                                          const std::string& displayName,
                                                                          RemoteRosterPrimaryAction action,
                                                                          bool isControlled) {
    RemotePlayerRosterRowPresentation row;
    const bool connected = peer.status.isConnected();
    row.statusText = statusWords(peer, isControlled);
    row.checkboxEnabled = connected || isControlled;
    row.checkboxLabel = "Check " + displayName + " for GO";
    row.dotLabel = displayName + ": " + row.statusText;
    row.primaryHelp = peer.isSavedOfflinePlaceholder ? WireText::isolatedForAppending(displayName) + " is offline"
                                                     : RemoteRosterRowPresentation::primaryActionLabel(
                                                           action == RemoteRosterPrimaryAction::focus, displayName);

    const std::optional<double> rate = recordingFrameRate(peer);
    if (rate) row.recordingLine = "Recording a take \u00b7 " + WireTakeRecording::frameRateText(*rate) + " fps";
    if (connected && std::holds_alternative<PhoneLinkStatus::NotResponding>(peer.linkStatus.value)) {
        row.notRespondingLine = peer.linkStatus.title();
    }
    if (!connected) {
        row.offlineLine = rosterRowOfflineLine(peer, row.statusText, isControlled);
        row.offersControllerDownload = VeskControllerWebsite::needsControllerUpdate(row.statusText);
    }
    const std::optional<WireHeldDecline> held = peer.heldDecline();
    if (held) row.holdingLine = "Holding: " + held->reason.detail;
    if (peer.state && peer.state->actorTapRefusal)
        row.actorTapLine = "Actor tap refused: " + *peer.state->actorTapRefusal;
    if (peer.state) row.ringLine = peer.state->interruptedRingNotice;

    std::vector<CommandRecord> recent;
    recent.reserve(peer.recentCommands.size());
    for (const CommandRecordRef& record : peer.recentCommands) recent.push_back(record.get());
    for (const CommandRecord& record : RemoteCommandRowPresentation::visibleRecords(recent)) {
        row.commandLines.push_back(
            {RemoteCommandRowPresentation::title(record), RemoteCommandRowPresentation::tone(record)});
    }
    row.actionsLabel = "Device Actions for " + displayName;

    RemoteRosterRowPresentation::AccessibilityParts spoken;
    spoken.leadWord = peer.isSavedOfflinePlaceholder               ? "Offline"
                      : action == RemoteRosterPrimaryAction::focus ? "Focus"
                                                                   : "Connect";
    spoken.name = displayName;
    spoken.statusText = row.statusText;
    spoken.isBlackedOut = RemoteBlackScreenPresentation::isBlackedOut(peer);
    spoken.isRelay = peer.connectionKind == RemotePeer::ConnectionKind::relay;
    if (held) spoken.holdText = held->reason.detail;
    spoken.recordingFrameRate = rate;
    if (peer.state) spoken.actorTapRefusal = peer.state->actorTapRefusal;
    spoken.extraLine = row.ringLine;
    for (const CommandLine& line : row.commandLines) spoken.furtherLines.push_back(line.title);
    row.accessibilityLabel = RemoteRosterRowPresentation::accessibilityLabel(spoken);
    return row;
}

}  // namespace vesk
