#include "RemoteSurfaceModel/Presentation/RemoteDevicesPaneRules.hpp"

#include "ControllerCore/Engine/PhonePresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteCommandRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterRowPresentation.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <QString>

#include <variant>

namespace vesk::RemoteDevicesPaneRules {

namespace {

using Status = RemotePeer::ConnectionStatus;

bool isPaneStatus(const RemotePeer& peer, auto tag) {
    return std::holds_alternative<decltype(tag)>(peer.status.value);
}

std::string trimmedText(std::string_view text) {
    return QString::fromUtf8(text).trimmed().toStdString();
}

}  // namespace

const char* filterLabel(RemoteRosterFilter filter) {
    return filter == RemoteRosterFilter::onlyInspected ? "Only inspected" : "All";
}

std::vector<RemotePeer> visiblePeers(const std::vector<RemotePeer>& roster,
                                     const RemoteRoster::RemoteDisplayNames& names, RemoteRosterFilter filter,
                                     const std::optional<std::string>& selectedID, std::string_view searchText) {
    const QString search = QString::fromUtf8(searchText).trimmed();
    std::vector<RemotePeer> visible;
    for (const RemotePeer& peer : roster) {
        if (filter == RemoteRosterFilter::onlyInspected && (!selectedID || *selectedID != peer.id)) continue;
        // Qt's case-insensitive match folds letter case only, so "é" never matches "e".
        if (!search.isEmpty() &&
            !QString::fromStdString(names.displayName(peer)).contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        visible.push_back(peer);
    }
    return visible;
}

RemoteRosterPrimaryAction primaryAction(const RemotePeer& peer) {
    const bool dialable = isPaneStatus(peer, Status::Failed{}) || isPaneStatus(peer, Status::Discovered{});
    return peer.connectionKind == RemotePeer::ConnectionKind::localNetwork && dialable
               ? RemoteRosterPrimaryAction::connect
               : RemoteRosterPrimaryAction::focus;
}

RemoteRosterSessionIdentity sessionIdentity(const RemotePeer& peer) {
    return RemoteRosterSessionIdentity::make(peer.id, peer.stableDeviceID,
                                             peer.connectionKind == RemotePeer::ConnectionKind::relay
                                                 ? RemoteControlGroupTransport::relay
                                                 : RemoteControlGroupTransport::localNetwork);
}

std::vector<RemoteRosterSessionIdentity> sessionIdentities(const std::vector<RemotePeer>& roster) {
    std::vector<RemoteRosterSessionIdentity> sessions;
    sessions.reserve(roster.size());
    for (const RemotePeer& peer : roster) sessions.push_back(sessionIdentity(peer));
    return sessions;
}

std::set<std::string> rememberedIDs(std::string_view stored) {
    std::set<std::string> ids;
    std::size_t start = 0;
    while (start <= stored.size()) {
        const std::size_t end = std::min(stored.find('\n', start), stored.size());
        std::string id = trimmedText(stored.substr(start, end - start));
        if (!id.empty()) ids.insert(std::move(id));
        start = end + 1;
    }
    return ids;
}

std::string storedText(const std::set<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) text += '\n';
        text += id;
    }
    return text;
}

std::optional<std::string> rememberableID(std::string_view stableID) {
    std::string id = trimmedText(stableID);
    if (id.empty() || id.find('\n') != std::string::npos || id.find('\r') != std::string::npos) return std::nullopt;
    return id;
}

std::string afterToggle(std::string_view stored, std::string_view stableID, bool expanded) {
    std::set<std::string> ids = rememberedIDs(stored);
    const std::optional<std::string> id = rememberableID(stableID);
    if (id) {
        if (expanded) {
            ids.insert(*id);
        } else {
            ids.erase(*id);
        }
    }
    return storedText(ids);
}

bool isRemoteModeBlocked(const RemotePeer& peer) {
    return peer.isInRemoteMode && !peer.status.isConnected() && !isPaneStatus(peer, Status::IdentityConflict{});
}

namespace {

// The failure's own message when it advises an update.
const std::string* devicesPaneUpdateAdvice(const RemotePeer& peer) {
    if (peer.connectionKind != RemotePeer::ConnectionKind::localNetwork) return nullptr;
    const auto* failed = std::get_if<Status::Failed>(&peer.status.value);
    if (!failed) return nullptr;
    if (failed->message.find("Update VeskPlayer") == std::string::npos &&
        failed->message.find("Update VeskController") == std::string::npos) {
        return nullptr;
    }
    return &failed->message;
}

}  // namespace

std::string statusText(const RemotePeer& peer, bool isControlled) {
    if (const std::string* advice = devicesPaneUpdateAdvice(peer)) return *advice;
    if (peer.connectionKind == RemotePeer::ConnectionKind::localNetwork &&
        std::holds_alternative<Status::Failed>(peer.status.value)) {
        return "Couldn't connect \u2014 click to try again";
    }
    if (peer.isInRemoteMode) {
        if (peer.status.isConnected() || isPaneStatus(peer, Status::IdentityConflict{})) return peer.linkStatus.title();
        return RemotePeer::remoteModeDetail;
    }
    if (isPaneStatus(peer, Status::Discovered{}) && isControlled) return "Offline";
    return peer.linkStatus.title();
}

bool checkboxEnabled(const RemotePeer& peer, bool isControlled) {
    return peer.status.isConnected() || isControlled;
}

std::optional<double> recordingFrameRate(const RemotePeer& peer) {
    if (!peer.status.isConnected() || !peer.state) return std::nullopt;
    const WireState& state = *peer.state;
    if (state.takeState != WireTakeState::recording || !state.timelineRevision) return std::nullopt;
    return state.recordFrameRate;
}

OfflineLine offlineLine(const RemotePeer& peer, bool isControlled) {
    OfflineLine line;
    const std::string words = statusText(peer, isControlled);
    const bool blocked = isRemoteModeBlocked(peer);
    if (isControlled) {
        line.alarming = true;
        line.text =
            words + (peer.status.isOffline() || blocked ? " \u00b7 GO won't reach it" : " \u2014 GO won't reach it");
        line.symbol = blocked ? "iphone.and.arrow.forward" : "wifi.slash";
        line.help = blocked ? remoteModeHelp : line.text;
    } else {
        line.text = words;
        line.help = blocked ? std::string(remoteModeHelp) : peer.linkStatus.title();
    }
    line.spins = isPaneStatus(peer, Status::Reconnecting{}) && !peer.isInRemoteMode;
    line.wraps = devicesPaneUpdateAdvice(peer) != nullptr;
    return line;
}

std::string accessibilityLabel(const RemotePeer& peer, const std::string& displayName, RemoteRosterPrimaryAction action,
                               bool isControlled) {
    std::vector<std::string> parts;
    const char* verb = peer.isSavedOfflinePlaceholder               ? "Offline"
                       : action == RemoteRosterPrimaryAction::focus ? "Focus"
                                                                    : "Connect";
    parts.push_back(std::string(verb) + " " + displayName);
    parts.push_back(statusText(peer, isControlled));
    if (peer.status.isConnected() && peer.isBlackScreen()) parts.emplace_back("Screen blacked out");
    if (peer.connectionKind == RemotePeer::ConnectionKind::relay) {
        // Read as a listener would: letter case and accents ignored.
        if (PhonePresentation::foldedName(displayName).find(PhonePresentation::foldedName("relay")) ==
            std::string::npos) {
            parts.emplace_back("Relay");
        }
        parts.emplace_back("control and state only");
    }
    if (const std::optional<WireHeldDecline> held = peer.heldDecline())
        parts.push_back("Holding: " + held->reason.detail);
    if (const std::optional<double> rate = recordingFrameRate(peer)) {
        parts.push_back("Recording a take: " + WireTakeRecording::frameRateText(*rate) + " fps");
    }
    if (peer.state && peer.state->actorTapRefusal)
        parts.push_back("Actor tap refused: " + *peer.state->actorTapRefusal);
    if (peer.state && peer.state->interruptedRingNotice) parts.push_back(*peer.state->interruptedRingNotice);
    std::vector<CommandRecord> records;
    records.reserve(peer.recentCommands.size());
    for (const CommandRecordRef& record : peer.recentCommands) records.push_back(record.get());
    for (const CommandRecord& record : RemoteCommandRowPresentation::visibleRecords(records)) {
        parts.push_back(RemoteCommandRowPresentation::title(record));
    }
    std::string label;
    for (const std::string& part : parts) {
        if (!label.empty()) label += ", ";
        label += part;
    }
    return label;
}

std::string primaryHelp(const RemotePeer& peer, const std::string& displayName, RemoteRosterPrimaryAction action) {
    if (peer.isSavedOfflinePlaceholder) return WireText::isolatedForAppending(displayName) + " is offline";
    return RemoteRosterRowPresentation::primaryActionLabel(action == RemoteRosterPrimaryAction::focus, displayName);
}

}  // namespace vesk::RemoteDevicesPaneRules
