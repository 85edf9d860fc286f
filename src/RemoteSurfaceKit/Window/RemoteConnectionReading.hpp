#pragma once

#include "ControllerCore/Engine/ControllerDiagnostic.hpp"
#include "RemoteSurfaceModel/Model/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Model/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteConnectionSummary.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteReconnectAttempt.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

class RemoteSurfaceControlling;

// The colour a connection status dot takes; the style turns it into a colour.
enum class RemoteConnectionTint { green, orange, red, secondary };

// What the summary takes besides the devices and the browsing flag: the relay
// room, the network and the last connect attempt, as the controller's relay
// room and connection roles answer them. No facts read as no room, a working
// network and no attempt.
struct RemoteConnectionModelFacts {
    std::optional<std::string> roomCode;
    bool isRoomEnding = false;
    std::optional<RemoteReconnectAttempt> lastAttempt;
    bool isNetworkDown = false;
    RemoteRelayLink relayLink = RemoteRelayLink::ok;
};

// The connection pill and its popover read the connection through these: the
// summary is made afresh for every draw, never kept, so a label cannot lag
// behind the model it was read from.
namespace RemoteConnectionReading {

// The summary of a peer list, the browsing flag and the connection facts;
// entries count once per route.
RemoteConnectionSummary summary(const std::vector<RemotePeer>& peers, bool isBrowsing,
                                const std::optional<RemoteConnectionModelFacts>& facts);
// The same read from a controller now.
RemoteConnectionSummary summary(const RemoteSurfaceControlling& controller);
RemoteConnectionModelFacts modelFacts(const RemoteSurfaceControlling& controller);

// Join requests waiting for the operator.
std::vector<RemoteRelayJoinRequestRow> joinRequests(const RemoteSurfaceControlling& controller);
int pendingApprovalCount(const RemoteSurfaceControlling& controller);
// Whether the relay room can take an approval now.
bool canDecideJoinRequests(const RemoteSurfaceControlling& controller);
// "Device " and the short tag of a relay peer id: the label the joining phone shows.
std::string joinRequestLabel(const std::string& peerID);

// The pill's dot: red without a network, whatever the route.
RemoteConnectionTint pillTint(const RemoteConnectionSummary& summary);
// The popover's dot follows the route alone.
RemoteConnectionTint popoverTint(const RemoteConnectionSummary& summary);
// "Connection: <title>, <detail>", with ", n pending approval(s)." when requests wait.
std::string pillAccessibilityLabel(const RemoteConnectionSummary& summary, int pendingApprovals);

// Up to three distinct messages, newest first.
std::vector<std::string> recentDiagnosticLines(const std::vector<ControllerDiagnostic>& diagnostics);
// The engine's, as the controller reports them.
std::vector<std::string> recentDiagnosticLines(const RemoteSurfaceControlling& controller);
// The popover's report: five header lines, then one line per recent message.
// Only the summary and the messages go in: never the room's token or claim.
std::string diagnosticsReport(const RemoteConnectionSummary& summary, const std::vector<std::string>& recentLines);

// The popover's Reconnect/Rescan button.
std::string reconnectTitle(bool hasPeers);
// Prominent while nothing is connected.
bool reconnectIsProminent(const RemoteConnectionSummary& summary);

}  // namespace RemoteConnectionReading
}  // namespace vesk
