#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Relay/RelayRoomLifetime.hpp"
#include "ControllerCore/Relay/RelayRoomStatus.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// The relay room as the surface shows it: the connection pill, the popover,
// the join-approval banner and the room's expiry line read only this.
struct RelayRoomSnapshot {
    using Date = std::chrono::system_clock::time_point;

    RelayRoomStatus status;
    std::optional<std::string> code;
    // Peer ids waiting for approval, oldest request first.
    std::vector<std::string> joinRequests;
    std::optional<Date> createdAt;
    // An end was asked of the relay and it has not confirmed it yet.
    bool isEnding = false;
    std::optional<Date> expiresAt;
    // The end comes from idleness rather than age; false without an end.
    bool expiryIsIdle = false;
    // About the saved claim: the keychain-save warning or the keychain-read notice.
    std::optional<std::string> claimNotice;

    // What a room client shows of itself to the snapshot.
    struct ClientView {
        RelayRoomStatus status = {};
        std::optional<std::string> code = std::nullopt;
        // Peer id and the instant its request arrived, in any order.
        std::vector<std::pair<std::string, ControllerInstant>> pendingJoins = {};
        bool isEnding = false;
    };
    // What the engine keeps of the room's claim.
    struct ClaimState {
        std::optional<Date> createdAt = std::nullopt;
        std::optional<Date> lastActivityAt = std::nullopt;
        bool unsaved = false;
        bool unreadable = false;
        // The controller's platform word picks the sentences' wording.
        std::string platform = {};
    };

    // Status idle, no code, no requests, no dates, no notice: the snapshot
    // while the engine has no room client.
    static const RelayRoomSnapshot& idle();
    // The snapshot of a room client, or idle() merged with a read notice
    // when there is none.
    static RelayRoomSnapshot build(const std::optional<ClientView>& client, const ClaimState& claim);

    // The sentences about the saved claim.
    static std::string claimSaveWarning(const std::string& platform);
    static std::string claimReadNotice(const std::string& platform);

    // While ending: the short text when the relay is reachable, the long one otherwise.
    std::optional<std::string> endingNotice() const;
    std::optional<std::string> statusNotice() const;
    // When the room ends, for a room with a code that is not ending.
    std::optional<RelayRoomExpiryLine> expiryLine(Date now, const RelayExpiryCalendar& calendar) const;

    friend bool operator==(const RelayRoomSnapshot&, const RelayRoomSnapshot&) = default;
};

}  // namespace vesk
