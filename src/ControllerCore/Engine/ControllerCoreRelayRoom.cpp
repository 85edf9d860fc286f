// The relay room as the engine holds and publishes it: creating it, ending
// it, the client's events and the snapshot.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "ControllerCore/Relay/URLSessionRelayHTTPClient.hpp"
#include "ControllerCore/Relay/URLSessionRelaySocketFactory.hpp"
#include "Foundation/Overloaded.hpp"

#include <utility>

namespace vesk {

// Holds the current room client in relay_ and links it to the rest of the engine. Its events pass
// through the callback set by installRelayRoom to handleRelayRoomEvent, which updates the claim,
// seats or ledger and then publishes. Leaving a room has two stages: discardRelayRoom removes the
// relay phones at once, but a client with a claim stays in relay_ until the end is confirmed and
// relayClientRetired lets it go. Until then createRelayRoom refuses to open another.
ControllerCore::MakeRelayRoom ControllerCore::liveRelayRoomFactory(const RelayEndpoint& endpoint,
                                                                   std::shared_ptr<ControllerClock> clock) {
    // Without a factory createRelayRoom reports that the relay is unavailable, and loadRelayClaim
    // does nothing.
    if (!endpoint.isAvailable()) return nullptr;
    // Each call makes its own HTTP client and socket factory; rooms share only the endpoint and
    // the clock.
    return [endpoint, clock = std::move(clock)] {
        return RelayRoomClient::make(endpoint, std::make_shared<URLSessionRelayHTTPClient>(),
                                     std::make_shared<URLSessionRelaySocketFactory>(), clock,
                                     &RelayRoomClient::randomJitter);
    };
}

std::optional<RelayClaim> ControllerCore::relayClaim() const {
    if (!relay_) return std::nullopt;
    return relay_->claim();
}

bool ControllerCore::isRelayRoomOpen() const {
    return relay_ && relay_->isOpen();
}

// Without a room there is nothing to pause, so the answer is false. With one, a network that is
// down, a room that is not open or a quiet client is enough alone.
bool ControllerCore::relayPaused() const {
    if (!relay_) return false;
    return isNetworkDown_.value() || !relay_->isOpen() || relay_->isQuiet();
}

// With no room, no relay limit applies, hence true.
bool ControllerCore::relayMaySendSettings() const {
    return !relay_ || relay_->maySendSettings();
}

void ControllerCore::tickRelayRoom() {
    // The client may report events that drop it from inside its own tick.
    if (const std::shared_ptr<RelayRoomClient> client = relay_) client->tick();
}

void ControllerCore::relayNetworkPathChanged() {
    if (const std::shared_ptr<RelayRoomClient> client = relay_) client->networkPathChanged();
    publish();
}

void ControllerCore::shutDownRelayRoom() {
    if (const std::shared_ptr<RelayRoomClient> client = relay_) client->shutDown();
}

std::shared_ptr<RelayRoomClient> ControllerCore::installRelayRoom(std::shared_ptr<RelayRoomClient> client) {
    // Replaces whatever was held without shutting it down, so callers first make sure that no
    // client is in use.
    relay_ = client;
    // Weak on both sides: the client stores this callback, and a strong pointer to itself in it
    // would keep the client alive for good.
    std::weak_ptr<ControllerCore> weakEngine = weak_from_this();
    std::weak_ptr<RelayRoomClient> weakClient = client;
    client->setOnEvent([weakEngine, weakClient](const RelayRoomEvent& event) {
        const auto self = weakEngine.lock();
        const auto current = weakClient.lock();
        // Events of a replaced client change nothing.
        if (self && current && self->relay_ == current) self->handleRelayRoomEvent(event);
    });
    return client;
}

void ControllerCore::createRelayRoom() {
    if (!makeRelayRoom_) {
        assignLastError(std::string(OperatorSentences::relayUnavailableSentence));
        return;
    }
    // Asks for the old room's end first. If that is confirmed within the call, relay_ is already
    // empty and creation goes on; otherwise the next check stops it, and the operator has to ask
    // again later.
    if (relay_ && relay_->claim()) discardRelayRoom();
    if (relay_ && relay_->isEnding()) {
        assignLastError(std::string(OperatorSentences::relayStillEndingSentence));
        publish();
        return;
    }
    // Reached with no client or with one that is not ending, such as a failed one without a claim;
    // this removes it and clears the stored credential.
    discardRelayRoom();
    // The new room takes the place of the entry that could not be read, so its notice no longer
    // applies.
    relayClaimUnreadable_ = false;
    const std::shared_ptr<RelayRoomClient> client = installRelayRoom(makeRelayRoom_());
    client->claimRoom();
    publish();
}

void ControllerCore::discardRelayRoom() {
    // Only this sentence is cleared; another error on show stays.
    if (lastError_.value() == std::optional<std::string>(OperatorSentences::relayNotInRoomSentence))
        assignLastError(std::nullopt);
    // A credential can be stored with no client, for instance after a failed read, so the store is
    // cleared here too.
    if (!relay_) {
        clearSavedRelayClaim();
        publish();
        return;
    }

    dropRelayLinks(OperatorSentences::relayRoomEndedSentence, false, true);
    if (std::erase_if(rows_, [](const auto& entry) { return entry.first.route == PhoneID::Route::relay; }) != 0) {
        noteRowsChanged();
    }
    // Pruned by the same test as the order list below, so that neither keeps a relay phone the
    // other has dropped.
    std::erase_if(rundowns_, [](const auto& entry) { return entry.first.phone.route == PhoneID::Route::relay; });
    std::erase_if(rundownOrder_, [](const RundownKey& key) { return key.phone.route == PhoneID::Route::relay; });
    relaySeats_.clear();
    relayHolds_.clear();
    relayDevices_.clear();
    std::erase_if(relayRecoveryDeadlines_,
                  [](const auto& entry) { return entry.first.route == PhoneID::Route::relay; });

    // Keeps the client alive after relay_ is reset below.
    const std::shared_ptr<RelayRoomClient> client = relay_;
    // A claimed room must be ended at the relay, so the client and its credential stay until the
    // answer. One already ending is not asked twice.
    if (client->claim()) {
        if (!client->isEnding()) requestRelayRoomEnd(client);
    } else {
        // Let go and silenced before the shutdown, so that events raised by it no longer reach the
        // engine.
        relay_.reset();
        client->setOnEvent(nullptr);
        client->shutDown();
        clearSavedRelayClaim();
    }
    publish();
}

void ControllerCore::requestRelayRoomEnd(const std::shared_ptr<RelayRoomClient>& client) {
    const std::optional<RelayClaim>& claim = client->claim();
    if (!claim) return;
    // Stored before the request goes out: if the app quits before the answer, loadRelayClaim finds
    // the mark and asks again.
    keepRelayCredential(RelayCredential{.code = claim->code,
                                        .peerId = claim->peerId,
                                        .token = claim->token,
                                        .createdAt = relayCreatedAt_,
                                        .endRequested = true,
                                        .lastActivityAt = relayLastActivityAt_});
    std::weak_ptr<ControllerCore> weakEngine = weak_from_this();
    std::weak_ptr<RelayRoomClient> weakClient = client;
    client->endRoom([weakEngine, weakClient](bool confirmed) {
        const auto self = weakEngine.lock();
        const auto ended = weakClient.lock();
        if (self && ended) self->relayClientRetired(ended, confirmed);
    });
}

void ControllerCore::relayClientRetired(const std::shared_ptr<RelayRoomClient>& client, bool confirmed) {
    // Without confirmation the client and the stored end request both stay. A late answer for a
    // replaced client is ignored, as it would otherwise clear the newer room's credential.
    if (!confirmed || relay_ != client) return;
    relay_.reset();
    client->setOnEvent(nullptr);
    clearSavedRelayClaim();
    publish();
}

void ControllerCore::handleRelayRoomEvent(const RelayRoomEvent& event) {
    // The handler may drop the room; the client stays alive to the end of it.
    const std::shared_ptr<RelayRoomClient> keepAlive = relay_;
    std::visit(Overloaded{
                   [&](const RelayRoomEvent::StatusChanged& changed) {
                       // Runs for each status: it stores a newly won claim, and clears the stored
                       // one when the client has failed and holds no claim.
                       saveRelayClaim();
                       if (changed.status.is<RelayRoomStatus::Reconnecting>()) {
                           relayConnectionDropped();
                       } else if (const auto* failed = std::get_if<RelayRoomStatus::Failed>(&changed.status.value)) {
                           recordDiagnostic("relay-room", failed->message, clock_->now());
                           relayConnectionDropped();
                       }
                   },
                   [&](const RelayRoomEvent::JoinRequested&) {},
                   [&](const RelayRoomEvent::JoinExpired&) {
                       assignLastError(std::string(OperatorSentences::joinExpiredSentence));
                   },
                   [&](const RelayRoomEvent::PhoneAvailable& available) { relaySeatAvailable(available.peerId); },
                   [&](const RelayRoomEvent::PhoneDisconnected& gone) { relaySeatDisconnected(gone.peerId); },
                   [&](const RelayRoomEvent::SeatRemoved& removed) {
                       forgetRelayPhone(PhoneID{PhoneID::Route::relay, removed.peerId},
                                        OperatorSentences::seatRemovedSentence);
                   },
                   [&](const RelayRoomEvent::Frame& frame) { relayFrame(frame.from, frame.message); },
                   [&](const RelayRoomEvent::RecipientOffline& offline) {
                       // The ledger is noted as changed only if a record was really marked.
                       if (ledger_.markRelayRefusal(RelayRefusal::recipientOffline,
                                                    PhoneID{PhoneID::Route::relay, offline.peerId})) {
                           noteLedgerChanged();
                       }
                   },
                   [&](const RelayRoomEvent::RateLimited&) {
                       // This refusal names no phone, so none is passed on.
                       if (ledger_.markRelayRefusal(RelayRefusal::rateLimited)) noteLedgerChanged();
                   },
               },
               event.value);
    // Also what brings a join request to the surface: its handler is empty, and publishRelayRoom
    // reads the pending joins from the client.
    publish();
}

void ControllerCore::publishRelayRoom() {
    // Stays empty without a room, yet the claim state is passed all the same, so an unreadable or
    // unsaved claim can still be reported.
    std::optional<RelayRoomSnapshot::ClientView> client;
    if (relay_) {
        RelayRoomSnapshot::ClientView view{
            .status = relay_->status(), .code = relay_->roomCode(), .pendingJoins = {}, .isEnding = relay_->isEnding()};
        view.pendingJoins.assign(relay_->pendingJoins().begin(), relay_->pendingJoins().end());
        client = std::move(view);
    }
    relayRoom_.set(RelayRoomSnapshot::build(client, RelayRoomSnapshot::ClaimState{
                                                        .createdAt = relayCreatedAt_,
                                                        .lastActivityAt = relayLastActivityAt_,
                                                        .unsaved = relayClaimUnsaved_,
                                                        .unreadable = relayClaimUnreadable_,
                                                        .platform = identity_.platform,
                                                    }));
}

}  // namespace vesk
