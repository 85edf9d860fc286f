#include "RemoteSurfaceKit/Monitor/RemoteMonitorTilePresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteMonitorTileCaption.hpp"
#include "RemoteSurfaceModel/Values/RemoteScenePresentation.hpp"

#include <variant>

namespace vesk {

namespace {

bool remoteTileStatusIs(const RemotePeer& peer, auto alternative) {
    return std::holds_alternative<decltype(alternative)>(peer.status.value);
}

std::string remoteTileBeatLine(const std::string& positionLabel, const std::optional<std::string>& beatTitle) {
    std::string line = RemoteMonitorTileCaption::positionText(positionLabel);
    if (beatTitle) line += " \u00b7 " + *beatTitle;
    return line;
}

RemoteMonitorTilePresentation::Placeholder remoteTilePlaceholder(const RemotePeer& peer,
                                                                 const std::optional<std::string>& beatTitle) {
    using Status = RemotePeer::ConnectionStatus;
    const bool connected = peer.status.isConnected();
    const bool conflict = remoteTileStatusIs(peer, Status::IdentityConflict{});
    const bool relay = peer.connectionKind == RemotePeer::ConnectionKind::relay;
    const bool remoteMode = peer.isInRemoteMode && !conflict;
    RemoteMonitorTilePresentation::Placeholder placeholder;

    if (connected) {
        placeholder.symbol = "video.slash";
        placeholder.title = relay ? "No Video over the Internet Relay" : "Live Monitor Unavailable";
    } else if (remoteMode) {
        placeholder.symbol = "iphone.and.arrow.forward";
        placeholder.title = "In Remote Mode";
    } else {
        placeholder.symbol = "wifi.slash";
        placeholder.title = peer.status.isOffline() ? peer.linkStatus.title() : "Offline";
    }

    if (peer.isInRemoteMode && !connected && !conflict) {
        placeholder.description =
            "This device is being used as a remote, and a phone in Remote Mode can't be controlled. Close Remote Mode "
            "on it; it reconnects by itself.";
    } else if (peer.status.isOffline()) {
        placeholder.description =
            "Open VeskPlayer on the device and keep it nearby with Wi-Fi on. It reconnects by itself.";
    } else if (relay) {
        placeholder.description = "Commands still work; the picture needs the device nearby.";
    } else {
        placeholder.description = "Connect to this device when its preview listener is available.";
    }

    if (connected && relay) {
        if (const std::optional<std::string> position = peer.scenePresentation().positionLabel) {
            placeholder.beatLine = remoteTileBeatLine(*position, beatTitle);
        }
    }
    return placeholder;
}

}  // namespace

std::optional<std::string> RemoteMonitorTilePresentation::currentBeatTitle(const RemotePeer& peer) {
    if (!peer.state || !peer.rundown || !peer.state->currentBeatId) return std::nullopt;
    const std::optional<std::size_t> index = peer.rundown->indexOfBeat(*peer.state->currentBeatId);
    if (!index) return std::nullopt;
    return peer.rundown->beats.list()[*index].title;
}

RemoteMonitorTilePresentation RemoteMonitorTilePresentation::make(const RemotePeer& peer,
                                                                  const RemoteStreamSessionState& session,
                                                                  bool isFocused, const std::string& displayName) {
    using Kind = RemoteStreamSessionState::Kind;
    RemoteMonitorTilePresentation tile;
    const bool connected = peer.status.isConnected();
    tile.streamable = connected && peer.canPreview();

    if (connected && session.kind == Kind::streaming) {
        tile.chip = Chip::streaming;
        tile.chipAccessibilityLabel =
            isFocused ? "Streaming video; inspecting " + displayName : "Streaming video from " + displayName;
    } else if (connected && isFocused) {
        tile.chip = Chip::inspecting;
        tile.chipAccessibilityLabel = "Inspecting " + displayName;
    }
    tile.showsStopButton = tile.streamable && session.isActive();
    tile.showsBlackScreenBadge = connected && peer.isBlackScreen();

    const std::optional<std::string> beatTitle = currentBeatTitle(peer);
    if (tile.streamable) {
        tile.showsInspect = !isFocused;
        tile.showsRetry = session.kind == Kind::failed;
    } else {
        tile.placeholder = remoteTilePlaceholder(peer, beatTitle);
        tile.showsInspect = connected && !isFocused;
    }

    const RemoteScenePresentation scene = peer.scenePresentation();
    tile.caption =
        RemoteMonitorTileCaption::caption(scene.sceneTitle, scene.positionLabel, beatTitle, peer.canPreview());
    tile.statusDotAccessibilityLabel = "Device status: " + peer.statusDetail();
    tile.inspectAccessibilityLabel = "Inspect " + displayName;
    tile.stopAccessibilityLabel = std::string(stopTitle) + " for " + displayName;
    tile.retryAccessibilityLabel = std::string(retryTitle) + " for " + displayName;
    return tile;
}

}  // namespace vesk
