#pragma once

#include "ControllerCore/Engine/CommandRecord.hpp"
#include "ControllerCore/Engine/PhoneLinkStatus.hpp"
#include "ControllerCore/Engine/PhonePresentation.hpp"
#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/SharedOptional.hpp"
#include "RemoteSurfaceModel/Values/RemoteScenePresentation.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// The surface's view of one device link: what every row, tile, dock scope and
// menu entry reads. A plain value, rebuilt from the engine's snapshot of the
// link; a saved group member that no link carries is a placeholder peer.
struct RemotePeer {
    using Date = std::chrono::system_clock::time_point;

    enum class ConnectionKind { localNetwork, relay };

    // The engine's link status folded into what the surface tells apart.
    struct ConnectionStatus {
        struct Failed {
            std::string message;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Offline {
            std::optional<Date> lastSeen;
            friend bool operator==(const Offline&, const Offline&) = default;
        };
        struct Discovered {
            friend bool operator==(const Discovered&, const Discovered&) = default;
        };
        struct Connecting {
            friend bool operator==(const Connecting&, const Connecting&) = default;
        };
        struct Connected {
            friend bool operator==(const Connected&, const Connected&) = default;
        };
        struct Reconnecting {
            friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
        };
        struct IdentityConflict {
            static constexpr const char* label = "Conflicting device identity";
            friend bool operator==(const IdentityConflict&, const IdentityConflict&) = default;
        };

        std::variant<Failed, Offline, Discovered, Connecting, Connected, Reconnecting, IdentityConflict> value;

        static ConnectionStatus fromLinkStatus(const PhoneLinkStatus& status);
        // The engine status a peer made without one carries.
        PhoneLinkStatus linkStatus() const;

        // The failure's message, "Offline" (with the last contact, in the given
        // context), "Available", "Connecting…", "Connected", "Reconnecting…" or
        // "Conflicting device identity".
        std::string label(Date now, const PhoneDateContext& context) const;

        bool isConnected() const { return std::holds_alternative<Connected>(value); }
        // The devices Connect All dials.
        bool isUnavailable() const {
            return std::holds_alternative<Failed>(value) || std::holds_alternative<Discovered>(value);
        }
        bool isOffline() const { return std::holds_alternative<Offline>(value); }

        friend bool operator==(const ConnectionStatus&, const ConnectionStatus&) = default;
    };

    static constexpr const char* missingIDPrefix = "missing:";
    static constexpr const char* remoteModeDetail = "In Remote Mode";

    std::string id;
    std::optional<std::string> stableDeviceID;
    bool hasDurableIdentity = true;
    std::string name;
    std::optional<std::string> platform;
    ConnectionStatus status;
    PhoneLinkStatus linkStatus;
    // The two large members are shared between copies: a roster rebuild
    // copies every unchanged peer, and compares them, at a pointer's cost.
    SharedOptional<WireState> state;
    SharedOptional<PhoneRundown> rundown;
    ConnectionKind connectionKind = ConnectionKind::localNetwork;
    std::vector<CommandRecordRef> recentCommands;
    bool previewAuthorized = true;
    bool isSavedOfflinePlaceholder = false;
    bool isInRemoteMode = false;

    // The general constructor: a trimmed stable id (blank gives none), the link
    // status derived from the status when absent, preview authorized unless
    // said otherwise; a durable identity, not a placeholder, not in Remote Mode.
    static RemotePeer make(std::string id, std::optional<std::string> stableDeviceID, std::string name,
                           std::optional<std::string> platform, ConnectionStatus status,
                           std::optional<PhoneLinkStatus> linkStatus, std::optional<WireState> state,
                           std::optional<PhoneRundown> rundown, ConnectionKind connectionKind,
                           std::vector<CommandRecordRef> recentCommands, std::optional<bool> previewAuthorized);
    // The roster's peer of one engine snapshot.
    static RemotePeer fromSnapshot(const PhoneSnapshot& snapshot);
    // A saved group member with no current link: offline, with its connection
    // id ("missing:" and the stable id), name and transport.
    static RemotePeer savedPlaceholder(std::string connectionID, const std::string& stableDeviceID, std::string name,
                                       ConnectionKind connectionKind);
    // Whether the peer built from `snapshot` could differ from one built from
    // `previous`: compares only what the peer is made of.
    static bool snapshotChangesPeer(const PhoneSnapshot& previous, const PhoneSnapshot& snapshot);

    // "In Remote Mode" while the device says so and is neither connected nor
    // in conflict; otherwise the engine status's title.
    std::string statusDetail() const;
    bool showsRemoteMode() const;
    std::optional<PhoneID> phoneID() const { return PhoneID::fromDescription(id); }
    RemoteScenePresentation scenePresentation() const;
    bool isBlackScreen() const { return state && state->isBlackScreen; }
    bool isVFXMode() const { return state && state->isVFXMode; }
    std::optional<WireHeldDecline> heldDecline() const { return state ? state->heldDecline : std::nullopt; }
    bool canPreview() const { return connectionKind == ConnectionKind::localNetwork && previewAuthorized; }
    // "Device " and the id's short tag.
    static std::string fallbackName(std::string_view id);

    // The peers whose stable device id is not in the set, in order; a peer
    // without a stable id always stays, and no set (or an empty one) hides nothing.
    static std::vector<RemotePeer> withoutHiddenDevices(const std::vector<RemotePeer>& peers,
                                                        const std::optional<std::set<std::string>>& hidden);

    // Roster display order: names as people read them in the current locale
    // (letter case ignored, "Phone 2" before "Phone 10"), then the stable
    // device id (else the id) in plain text order. Equal pairs are unordered.
    static bool displaysBefore(const RemotePeer& a, const RemotePeer& b);
    // Sorts into display order; unordered pairs keep their places, so rows do
    // not swap between redraws.
    static void sortForDisplay(std::vector<RemotePeer>& peers);
    // The indexes of `peers` in the order `sortForDisplay` would leave them.
    static std::vector<std::size_t> displayOrder(const std::vector<RemotePeer>& peers);

    // The one link to act on among candidates that must all be one durable
    // device: nearby before relay, then the smaller id. None when there is no
    // candidate, the candidates are not one device, or two are nearby.
    static std::optional<RemotePeer> soleDevicePeer(const std::vector<RemotePeer>& candidates);
    // One entry per durable device, at the place the device first appears,
    // the preferred link of each; peers without a durable identity stay.
    static std::vector<RemotePeer> collapseByStableDevice(const std::vector<RemotePeer>& peers,
                                                          const std::optional<std::string>& selectedID,
                                                          const std::set<std::string>& checkedIDs,
                                                          const std::set<std::string>& controlledIDs);
    // The same as positions in `peers`, without copying a peer.
    static std::vector<std::size_t> collapsedIndices(const std::vector<RemotePeer>& peers,
                                                     const std::optional<std::string>& selectedID,
                                                     const std::set<std::string>& checkedIDs,
                                                     const std::set<std::string>& controlledIDs);
    // Whether `a` represents its device before `b`.
    static bool isPreferredRepresentative(const RemotePeer& a, const RemotePeer& b,
                                          const std::optional<std::string>& selectedID,
                                          const std::set<std::string>& checkedIDs,
                                          const std::set<std::string>& controlledIDs);

    friend bool operator==(const RemotePeer&, const RemotePeer&) = default;
};

// List helpers the model's targeting and monitor code share.
namespace RemotePeerList {

// The peers' ids that are also in the set, once each, in plain text order.
std::vector<std::string> sortedCommonIDs(const std::vector<RemotePeer>& peers, const std::set<std::string>& ids);
std::vector<std::string> phoneIDStrings(const std::set<PhoneID>& phones);
std::optional<std::string> idIfInSet(const std::optional<std::string>& id, const std::set<std::string>& ids);
// Each id's stable device key: the stable id of the first peer with that id
// that has a durable one, else the id itself.
std::string stableDeviceKey(const std::vector<RemotePeer>& peers, const std::string& id);
std::vector<std::string> stableDeviceKeys(const std::vector<RemotePeer>& peers, const std::set<std::string>& ids);

}  // namespace RemotePeerList
}  // namespace vesk
