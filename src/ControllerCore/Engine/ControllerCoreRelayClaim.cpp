// The relay room's claim in the keychain: written when a room is claimed,
// rewritten on activity and on an end request, read back at start, and the
// warning before the room expires.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Relay/RelayCredentialStore.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "ControllerCore/Relay/RelayRoomLifetime.hpp"

#include <chrono>
#include <utility>

namespace vesk {

namespace {

// Keeps one stored credential in step with the live room client, and turns its times into operator
// messages. Status events and activity reach saveRelayClaim, which builds a credential from the
// client's claim and passes it to keepRelayCredential to be written; loadRelayClaim goes the other
// way and hands a stored claim to a new client. savedRelayCredential_, relayCreatedAt_ and
// relayLastActivityAt_ are the shared state, filled on load and emptied together by
// clearSavedRelayClaim.
double relayClaimSecondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// Claim times are stored and compared again after a restart, so they need a calendar clock;
// diagnostics use clock_ instead.
std::chrono::system_clock::time_point ControllerCore::wallNow() const {
    return wallClock_ ? wallClock_() : std::chrono::system_clock::now();
}

void ControllerCore::saveRelayClaim() {
    if (!relay_) return;
    const std::optional<RelayClaim>& claim = relay_->claim();
    if (!claim) {
        // A client without a claim that has not failed leaves the stored credential alone, so a
        // claim still under way erases nothing.
        if (!relay_->status().is<RelayRoomStatus::Failed>()) return;
        // A room the relay refused or lost cannot be resumed.
        const bool stored = savedRelayCredential_ || (relayCredentials_ && relayCredentials_->load());
        if (!stored) return;
        clearSavedRelayClaim();
        return;
    }
    // The same claim keeps its creation time however often it is saved, so the room's age counts
    // from the first save. Another code or token restarts both times.
    const bool sameClaim = savedRelayCredential_ && savedRelayCredential_->code == claim->code &&
                           savedRelayCredential_->token == claim->token;
    if (!sameClaim) {
        relayCreatedAt_ = wallNow();
        relayLastActivityAt_ = relayCreatedAt_;
    }
    // An end request belongs to its own claim only.
    std::optional<bool> endRequested = sameClaim ? savedRelayCredential_->endRequested : std::nullopt;
    if (relay_->isEnding()) endRequested = true;
    RelayCredential credential{.code = claim->code,
                               .peerId = claim->peerId,
                               .token = claim->token,
                               .createdAt = relayCreatedAt_,
                               .endRequested = endRequested,
                               .lastActivityAt = relayLastActivityAt_};
    keepRelayCredential(credential);
}

void ControllerCore::keepRelayCredential(const RelayCredential& credential) {
    // An equal credential is written again only while the last write is still marked as failed,
    // which makes each later save a retry.
    if (savedRelayCredential_ == credential && !relayClaimUnsaved_) return;
    // Remembered even if the write below fails, so the next save still sees the same claim and
    // keeps its times.
    savedRelayCredential_ = credential;
    if (!relayCredentials_) return;
    const std::string warning = RelayRoomSnapshot::claimSaveWarning(identity_.platform);
    const Expected<void, RelayCredentialStoreError> written = relayCredentials_->saveChecked(credential);
    if (written) {
        relayClaimUnsaved_ = false;
        if (lastError_.value() == std::optional<std::string>(warning)) assignLastError(std::nullopt);
        return;
    }
    // A run of failed writes warns once; a write that succeeds or a cleared claim arms the warning
    // again.
    if (relayClaimUnsaved_) return;
    relayClaimUnsaved_ = true;
    assignLastError(warning);
    recordDiagnostic("relay-claim-save", warning + " (" + written.error().description() + ")", clock_->now());
}

void ControllerCore::clearSavedRelayClaim() {
    if (relayCredentials_) relayCredentials_->clear();
    relayClaimUnsaved_ = false;
    const std::string warning = RelayRoomSnapshot::claimSaveWarning(identity_.platform);
    if (lastError_.value() == std::optional<std::string>(warning)) assignLastError(std::nullopt);
    savedRelayCredential_.reset();
    relayCreatedAt_.reset();
    relayLastActivityAt_.reset();
}

void ControllerCore::noteRelayActivity() {
    if (!relay_ || !relay_->claim() || relay_->isEnding()) return;
    const auto now = wallNow();
    // Limits how often activity rewrites the store. A wall clock set back gives a negative
    // difference, which also counts as too soon.
    if (relayLastActivityAt_ &&
        relayClaimSecondsBetween(*relayLastActivityAt_, now) < RelayRoomLifetime::activityRefreshInterval) {
        return;
    }
    // Set before the save, which copies this time into the credential.
    relayLastActivityAt_ = now;
    saveRelayClaim();
}

void ControllerCore::loadRelayClaim() {
    if (relay_ || !makeRelayRoom_ || !relayCredentials_) return;
    auto loaded = relayCredentials_->loadChecked();
    // A failed read is not an empty store: the entry is left in place and the flag tells the
    // snapshot.
    if (!loaded) {
        relayClaimUnreadable_ = true;
        const std::string notice = RelayRoomSnapshot::claimReadNotice(identity_.platform);
        assignLastError(notice);
        recordDiagnostic("relay-claim-load", notice + " (" + loaded.error().description() + ")", clock_->now());
        publish();
        return;
    }
    if (!*loaded) return;
    RelayCredential credential = std::move(**loaded);
    if (!RelayRoomCode::isCanonical(credential.code) || credential.peerId.empty() || credential.token.empty()) {
        relayCredentials_->clear();
        return;
    }
    // A credential without a creation time skips this check; one exactly at the maximum lifetime
    // is already expired.
    if (credential.createdAt &&
        relayClaimSecondsBetween(*credential.createdAt, wallNow()) >= RelayRoomLifetime::maximumLifetime) {
        relayCredentials_->clear();
        assignLastError(std::string(OperatorSentences::relayRoomExpiredSentence));
        publish();
        return;
    }

    // Restored before the client exists, so that a save caused by its events finds the same claim
    // and does not restart the times.
    savedRelayCredential_ = credential;
    relayCreatedAt_ = credential.createdAt;
    relayLastActivityAt_ = credential.lastActivityAt;
    const std::shared_ptr<RelayRoomClient> client = installRelayRoom(makeRelayRoom_());
    client->shutDown();
    client->resumeClaim(RelayClaim{credential.code, credential.peerId, credential.token});
    // An end the relay never confirmed before the last quit is asked for again.
    if (credential.endRequested == true && relay_ == client) requestRelayRoomEnd(client);
    publish();
}

void ControllerCore::checkRelayRoomExpiry() {
    // With no claim to watch, the flag is reset so that the next room gets its own warning.
    if (!relay_ || !relay_->claim() || relay_->isEnding() || !relayCreatedAt_) {
        relayExpiryWarned_ = false;
        return;
    }
    const RelayRoomLifetime::Expiry expiry = RelayRoomLifetime::expiry(*relayCreatedAt_, relayLastActivityAt_);
    const auto now = wallNow();
    // Activity that moves the end back out of the window arms the warning again. An end already
    // past gives a negative number and falls through to the warning.
    if (relayClaimSecondsBetween(now, expiry.end) >= RelayRoomLifetime::warningWindow) {
        relayExpiryWarned_ = false;
        return;
    }
    if (relayExpiryWarned_) return;
    relayExpiryWarned_ = true;
    assignLastError(RelayRoomExpiryLine::make(expiry.end, expiry.isIdle, now).text);
}

}  // namespace vesk
