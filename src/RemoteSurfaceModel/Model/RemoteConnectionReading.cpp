/*
 * Derives what the connection pill, its popover and the diagnostics text show from peers and
 * controller state. The controller overloads gather the live values and pass them to overloads
 * that take plain values, so the rules can run without a controller. The tints, labels and report
 * then read the resulting summary; nothing is stored between calls.
 */
#include "RemoteSurfaceModel/Model/RemoteConnectionReading.hpp"

#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRelayJoinRequestPresentation.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vesk::RemoteConnectionReading {

RemoteConnectionSummary summary(const std::vector<RemotePeer>& peers, bool isBrowsing,
                                const std::optional<RemoteConnectionModelFacts>& facts) {
    int relayConnected = 0;
    int lanConnected = 0;
    for (const RemotePeer& peer : peers) {
        // Peers that are not connected are left out of both route counts but still count in the
        // total passed on below.
        if (!peer.status.isConnected()) continue;
        if (peer.connectionKind == RemotePeer::ConnectionKind::relay) {
            // Every connection kind other than relay is counted as local.
            ++relayConnected;
        } else {
            ++lanConnected;
        }
    }
    // Without model facts, the default-constructed ones stand in; this local must outlive the
    // reference bound to it.
    const RemoteConnectionModelFacts neutral;
    const RemoteConnectionModelFacts& known = facts ? *facts : neutral;
    return RemoteConnectionSummary::make(relayConnected, lanConnected, known.roomCode, known.lastAttempt, isBrowsing,
                                         static_cast<int>(peers.size()), known.isRoomEnding, known.isNetworkDown,
                                         known.relayLink);
}

RemoteConnectionModelFacts modelFacts(const RemoteSurfaceControlling& controller) {
    return RemoteConnectionModelFacts{
        .roomCode = controller.relayRoomCode(),
        .isRoomEnding = controller.isRelayRoomEnding(),
        .lastAttempt = controller.lastReconnectAttempt().value(),
        .isNetworkDown = controller.isNetworkDown(),
        .relayLink = controller.relayLink(),
    };
}

RemoteConnectionSummary summary(const RemoteSurfaceControlling& controller) {
    return summary(controller.peers().value(), controller.isBrowsing(), modelFacts(controller));
}

std::vector<RemoteRelayJoinRequestRow> joinRequests(const RemoteSurfaceControlling& controller) {
    return controller.relayJoinRequestRows();
}

int pendingApprovalCount(const RemoteSurfaceControlling& controller) {
    return static_cast<int>(joinRequests(controller).size());
}

bool canDecideJoinRequests(const RemoteSurfaceControlling& controller) {
    return controller.isRelayRoomOpen();
}

std::string joinRequestLabel(const std::string& peerID) {
    return RemotePeer::fallbackName(peerID);
}

// The order of the tests is the priority: a network that is down wins over any route, a route wins
// over searching, and searching wins over plain browsing.
RemoteConnectionTint pillTint(const RemoteConnectionSummary& summary) {
    using Route = RemoteConnectionSummary::Route;
    if (summary.isNetworkDown) return RemoteConnectionTint::red;
    switch (summary.route) {
        case Route::relay:
        case Route::mixed:
            return RemoteConnectionTint::orange;
        case Route::localNetwork:
            return RemoteConnectionTint::green;
        case Route::disconnected:
            // With no device connected, the route gives no colour and the tests after the switch
            // decide.
            break;
    }
    if (summary.isSearching()) return RemoteConnectionTint::secondary;
    return summary.isBrowsing ? RemoteConnectionTint::orange : RemoteConnectionTint::red;
}

// Unlike the pill, this looks at the route first, so a local connection stays green here even when
// the network is marked down, where the pill turns red.
RemoteConnectionTint popoverTint(const RemoteConnectionSummary& summary) {
    using Route = RemoteConnectionSummary::Route;
    switch (summary.route) {
        case Route::localNetwork:
            return RemoteConnectionTint::green;
        case Route::relay:
        case Route::mixed:
            return RemoteConnectionTint::orange;
        case Route::disconnected:
            break;
    }
    if (!summary.isBrowsing) return RemoteConnectionTint::red;
    // The quiet tint is for a search that has nothing to show yet: network up, no known peers and
    // no room code. A known peer or an open room makes it orange.
    if (!summary.isNetworkDown && summary.knownPeerCount == 0 && summary.totalConnectedCount == 0 &&
        !summary.roomCode) {
        return RemoteConnectionTint::secondary;
    }
    return RemoteConnectionTint::orange;
}

std::string pillAccessibilityLabel(const RemoteConnectionSummary& summary, int pendingApprovals) {
    std::string label = "Connection: ";
    label += summary.title();
    label += ", ";
    label += summary.detail();
    // Zero adds nothing to the label; 1 adds "1 pending approval." and 3 adds "3 pending
    // approvals."
    if (pendingApprovals >= 1) {
        label += ", ";
        label += std::to_string(pendingApprovals);
        label += pendingApprovals == 1 ? " pending approval." : " pending approvals.";
    }
    return label;
}

std::vector<std::string> recentDiagnosticLines(const std::vector<ControllerDiagnostic>& diagnostics) {
    constexpr std::size_t shown = 3;
    std::vector<std::string> lines;
    // Walks from the back of the list and stops at three distinct messages: A, B, B, C, A gives A,
    // C, B. The limit is tested before each step, so repeats do not use up a place.
    for (auto it = diagnostics.rbegin(); it != diagnostics.rend() && lines.size() < shown; ++it) {
        if (std::find(lines.begin(), lines.end(), it->message) == lines.end()) lines.push_back(it->message);
    }
    return lines;
}

std::vector<std::string> recentDiagnosticLines(const RemoteSurfaceControlling& controller) {
    return recentDiagnosticLines(controller.connectionDiagnostics());
}

std::string diagnosticsReport(const RemoteConnectionSummary& summary, const std::vector<std::string>& recentLines) {
    std::string report = "VeskController diagnostics";
    report += "\nMode: ";
    report += summary.title();
    report += "\nStatus: ";
    report += summary.detail();
    report += "\nLast attempt: ";
    report += summary.lastAttempt ? summary.lastAttempt->statusText() : std::string("none yet");
    report += "\nRoom: ";
    report += summary.roomCode ? RemoteRelayCode::displayText(*summary.roomCode) : std::string("none");
    for (const std::string& line : recentLines) {
        report += "\nDiagnostic: ";
        // Messages are escaped so that a line break inside one cannot start a false line in the
        // report.
        report += WireText::escapedForOneLine(line);
    }
    return report;
}

std::string reconnectTitle(bool hasPeers) {
    return hasPeers ? "Reconnect" : "Rescan";
}

// Reconnecting is the main action when no device is connected; one connected device is enough to
// make it secondary.
bool reconnectIsProminent(const RemoteConnectionSummary& summary) {
    return summary.totalConnectedCount == 0;
}

}  // namespace vesk::RemoteConnectionReading
