#pragma once

#include <string>
#include <vector>

namespace vesk::OperatorSentences {

// Joins sentences into one line: empty ones are skipped, and a sentence that does not
// already end in ".", "!", "?" or "…" gets a full stop before the next one. Nothing is
// added after the last.
std::string joinSentences(const std::vector<std::string>& sentences);

// Why a phone's link ended or is not there, as its row shows it.
inline constexpr const char* stopSentence = "Remote control stopped.";
inline constexpr const char* dialTimeoutSentence = "The device did not answer in time.";
inline constexpr const char* channelClosedSentence = "The connection closed.";
inline constexpr const char* reconnectingSentence = "Reconnecting.";
inline constexpr const char* operatorDisconnectedSentence = "Disconnected by the operator.";
inline constexpr const char* replacedSentence = "Replaced by a new connection.";
inline constexpr const char* removedFromListSentence = "Removed from the list.";
inline constexpr const char* changedRecordSentence = "The device came back on a new connection.";

// Nearby devices.
inline constexpr const char* unprovenIdentitySentence =
    "The connection did not prove this controller's identity to the device, so nothing was sent. Reconnect.";
inline constexpr const char* olderPlayerSentence = "That device has an older VeskPlayer. Update VeskPlayer on it.";
// A nearby device that answers under a pinned device id with another key.
inline constexpr const char* pinnedKeyMismatchSentence =
    "This phone presented a different key than the one this computer knows it by, so it was not connected. If "
    "the phone was reset or VeskPlayer was reinstalled on it, it has a new key: remove it from the list to trust "
    "the new key.";

// The relay room and its phones.
inline constexpr const char* relayGoneSentence =
    "Relay device did not come back. Open VeskPlayer on it, or release it from the room.";
inline constexpr const char* relayUnavailableSentence = "Relay is not available in this build.";
inline constexpr const char* relayStillEndingSentence =
    "The last room is still ending. You can create a new room once the relay confirms it has ended.";
inline constexpr const char* relayDownSentence =
    "The relay connection is down. Wait for it to reconnect, then try again.";
inline constexpr const char* joinExpiredSentence = "That request expired — ask the phone to join again";
inline constexpr const char* relayRoomEndedSentence = "The relay room ended.";
inline constexpr const char* releasingSentence = "Releasing from the room…";
inline constexpr const char* releasedSentence = "Released from the relay room.";
inline constexpr const char* deviceLeftRelaySentence = "The device left the relay.";
inline constexpr const char* seatRemovedSentence = "The relay seat was removed.";
inline constexpr const char* relayDroppedSentence = "The relay connection dropped.";
inline constexpr const char* relayRoomExpiredSentence =
    "Your last relay room has expired (a room lasts 24 hours). Create a new room and have the devices join it.";
inline constexpr const char* relayDeviceKeySentence =
    "A relay device claimed an identity whose key does not match the one this controller knows on the local "
    "network; it is treated as a separate device.";
inline constexpr const char* relayNotInRoomSentence =
    "This device is not in the relay room right now. Open VeskPlayer on it and it rejoins by itself. If it left "
    "the room, release it here and join again with the room code.";

// Details of commands refused before sending.
inline constexpr const char* offlineRefusalDetail = "Device offline";
inline constexpr const char* clockPendingRefusal = "Clock synchronization is pending — press again shortly";
inline constexpr const char* clockUnsupportedRefusal =
    "This device's VeskPlayer cannot synchronize its clock; update VeskPlayer";
inline constexpr const char* mapsPositionRefusal = "The phone's Maps position is unavailable — press again shortly";
inline constexpr const char* relayBudgetRefusal = "The relay is keeping room for GO. Try this again in a moment.";
inline constexpr const char* unsupportedExtensionRefusal = "Unsupported extension command";
inline constexpr const char* extensionNotEnabledRefusal = "The device does not support this extension";

}  // namespace vesk::OperatorSentences
