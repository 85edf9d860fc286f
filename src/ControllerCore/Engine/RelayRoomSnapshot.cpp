/*
 * Flattens a room client's view and the engine's claim state into one plain value, then words the
 * room's notices from that value. The build step settles the status, code, dates, join order and
 * claim notice once. The notice and expiry methods are const and read the finished snapshot,
 * taking only the current time and a calendar from outside. The platform string is used while
 * building and is not kept.
 */
#include "ControllerCore/Engine/RelayRoomSnapshot.hpp"

#include <algorithm>

namespace vesk {

namespace {

// The phone app words these sentences for a device; every controller platform
// words them for a computer.
std::string relayRoomSnapshotSubject(const std::string& platform) {
    return platform == "ios" ? "This device" : "This computer";
}

}  // namespace

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid. A caller that wants to change it works on a copy, as build() does.
const RelayRoomSnapshot& RelayRoomSnapshot::idle() {
    static const RelayRoomSnapshot snapshot{};
    return snapshot;
}

std::string RelayRoomSnapshot::claimSaveWarning(const std::string& platform) {
    const std::string app = platform == "ios" ? "VeskPlayer" : "VeskController";
    return relayRoomSnapshotSubject(platform) +
           " could not save the relay room in its keychain. The room works now, but if " + app +
           " quits, every device will need a new room code.";
}

std::string RelayRoomSnapshot::claimReadNotice(const std::string& platform) {
    return relayRoomSnapshotSubject(platform) +
           " could not read the saved relay room from its keychain, so it was not reopened. Create a new room and "
           "have the devices join it.";
}

RelayRoomSnapshot RelayRoomSnapshot::build(const std::optional<ClientView>& client, const ClaimState& claim) {
    if (!client) {
        RelayRoomSnapshot snapshot = idle();
        // An unreadable claim is only reported while there is no client; once a client exists,
        // this flag is ignored.
        if (claim.unreadable) snapshot.claimNotice = claimReadNotice(claim.platform);
        return snapshot;
    }
    RelayRoomSnapshot snapshot;
    snapshot.status = client->status;
    snapshot.code = client->code;
    // The creation date is published only together with a code. Without a code there is therefore
    // no expiry either, even if the claim still holds a date.
    if (client->code) snapshot.createdAt = claim.createdAt;
    if (snapshot.createdAt) {
        const RelayRoomLifetime::Expiry expiry = RelayRoomLifetime::expiry(*snapshot.createdAt, claim.lastActivityAt);
        snapshot.expiresAt = expiry.end;
        snapshot.expiryIsIdle = expiry.isIdle;
    }
    // A copy, because the client is const here and the sort and the moves below change the list.
    std::vector<std::pair<std::string, ControllerInstant>> joins = client->pendingJoins;
    // Equal instants fall back to the peer id, so the order never depends on
    // the order the client keeps them in.
    std::sort(joins.begin(), joins.end(), [](const auto& a, const auto& b) {
        // For example, requests b at 5, a at 5 and c at 3 come out as c, a, b.
        if (a.second != b.second) return a.second < b.second;
        return a.first < b.first;
    });
    snapshot.joinRequests.reserve(joins.size());
    for (auto& join : joins) snapshot.joinRequests.push_back(std::move(join.first));
    snapshot.isEnding = client->isEnding;
    // The warning says the room works now, so it waits for a code and not just for an unsaved
    // claim.
    if (claim.unsaved && client->code) snapshot.claimNotice = claimSaveWarning(claim.platform);
    return snapshot;
}

std::optional<std::string> RelayRoomSnapshot::endingNotice() const {
    if (!isEnding) return std::nullopt;
    // These three statuses count as the relay being reachable; whatever else the status holds gets
    // the longer text below.
    if (status.is<RelayRoomStatus::Claiming>() || status.is<RelayRoomStatus::Connecting>() ||
        status.is<RelayRoomStatus::Open>()) {
        return "Ending room\u2026";
    }
    return "Ending room\u2026 The relay cannot be reached, so devices are still in the room. It ends when the "
           "connection returns.";
}

std::optional<std::string> RelayRoomSnapshot::statusNotice() const {
    // Ending outranks the connection status, so a room that is ending while reconnecting shows the
    // ending text.
    if (isEnding) return endingNotice();
    if (status.is<RelayRoomStatus::Reconnecting>()) return "Relay connection lost. Reconnecting\u2026";
    if (const auto* failed = std::get_if<RelayRoomStatus::Failed>(&status.value)) {
        // The match is on the message's opening words, so it depends on the text produced where
        // the failure is raised. A message that starts differently is shown to the user unchanged.
        if (failed->message.starts_with("The relay refused the room (")) {
            return "Couldn't open the room. Check the internet connection and try again.";
        }
        return failed->message;
    }
    return std::nullopt;
}

std::optional<RelayRoomExpiryLine> RelayRoomSnapshot::expiryLine(Date now, const RelayExpiryCalendar& calendar) const {
    if (!code || isEnding || !expiresAt) return std::nullopt;
    return RelayRoomExpiryLine::make(*expiresAt, expiryIsIdle, now, calendar);
}

}  // namespace vesk
