// The relay room as the engine holds and publishes it.

#include "ControllerCore/Engine/ControllerCore.hpp"

namespace vesk {

std::optional<RelayClaim> ControllerCore::relayClaim() const {
    // No room client is ever made until the relay can be reached from the
    // engine, so there is no claim either.
    return std::nullopt;
}

void ControllerCore::publishRelayRoom() {
    // The client's own view joins here once the engine holds a room client.
    const std::optional<RelayRoomSnapshot::ClientView> client;
    relayRoom_.set(RelayRoomSnapshot::build(client, RelayRoomSnapshot::ClaimState{
                                                        .createdAt = relayCreatedAt_,
                                                        .lastActivityAt = relayLastActivityAt_,
                                                        .unsaved = relayClaimUnsaved_,
                                                        .unreadable = relayClaimUnreadable_,
                                                        .platform = identity_.platform,
                                                    }));
}

}  // namespace vesk
