#include "RemoteSurfaceModel/Presentation/RemoteDevicesPaneRules.hpp"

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

}  // namespace vesk::RemoteDevicesPaneRules
