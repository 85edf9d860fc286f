/*
 * Admits at most one attempt per transport id, builds its core on the start queue and gives
 * callers a handle through which they watch or cancel it. A call first reserves a map entry under
 * a fresh token, then queues the start, which loads the identity, builds the core and publishes it
 * both in the entry and in the slot shared with the handle. The entry keeps a running core alive
 * until its retire action releases it, while the slot lets the handle go on reading the result
 * afterwards. Both locks are dropped before calling a core, a transport or a handler, since any of
 * these may come back in.
 */
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"

#include <utility>

namespace vesk {

template <NearbyOperatorRole Role>
auto NearbyOperatorAuthorizationAttempt<Role>::core() const -> std::shared_ptr<Core> {
    if (!slot_) return nullptr;
    std::lock_guard lock(slot_->lock);
    return slot_->core;
}

// Before a core exists the reason is parked in the slot, where startAttempt picks it up. The first
// one wins: cancelling with A and then B before the start leaves A. A refused or abandoned attempt
// ignores the call.
template <NearbyOperatorRole Role>
void NearbyOperatorAuthorizationAttempt<Role>::cancel(NearbyAuthorizationCancellationReason reason) const {
    if (!slot_) return;
    std::shared_ptr<Core> core;
    {
        std::lock_guard lock(slot_->lock);
        core = slot_->core;
        if (!core && !slot_->abandoned && !slot_->cancelBeforeStart) slot_->cancelBeforeStart = reason;
    }
    // Called after unlocking, because the core may deliver its event at once and a handler that
    // asks this handle for its phase would lock the slot again.
    if (core) core->handle(NearbyOperatorProofInput::cancel(reason));
}

template <NearbyOperatorRole Role>
NearbyOperatorProofPhase NearbyOperatorAuthorizationAttempt<Role>::phase() const {
    if (!slot_) return NearbyOperatorProofPhase::failed;
    std::shared_ptr<Core> core;
    {
        std::lock_guard lock(slot_->lock);
        if (slot_->abandoned) return NearbyOperatorProofPhase::failed;
        core = slot_->core;
    }
    // No core and not abandoned means the start is still queued or loading the identity.
    return core ? core->phase() : NearbyOperatorProofPhase::idle;
}

template <NearbyOperatorRole Role>
bool NearbyOperatorAuthorizationAttempt<Role>::isActive() const {
    if (!slot_) return false;
    std::shared_ptr<Core> core;
    {
        std::lock_guard lock(slot_->lock);
        if (slot_->abandoned) return false;
        core = slot_->core;
    }
    return core ? core->isActive() : true;
}

template <NearbyOperatorRole Role>
std::optional<NearbyAuthorizationAttemptID> NearbyOperatorAuthorizationAttempt<Role>::attemptID() const {
    const auto started = core();
    return started ? started->attemptID() : std::nullopt;
}

// The member templates are defined only in this source file, so a further role needs its own
// instantiation here and an extern declaration in the header.
template class NearbyOperatorAuthorizationAttempt<CommandRole>;
template class NearbyOperatorAuthorizationAttempt<VideoRole>;

std::shared_ptr<NearbyOperatorAuthorizationClient> NearbyOperatorAuthorizationClient::make(
    std::shared_ptr<const OperatorIdentityProviding> identityProvider,
    std::shared_ptr<const NearbyAuthorizationClock> clock, std::shared_ptr<NearbyScheduler> scheduler,
    std::shared_ptr<TrustRandomness> randomness, StartQueue startQueue, StepQueue stepQueue) {
    // Shared ownership is required: authorize calls shared_from_this, which throws for an object
    // no shared_ptr owns.
    return std::make_shared<NearbyOperatorAuthorizationClient>(
        MadeByMake{}, std::move(identityProvider), std::move(clock), std::move(scheduler), std::move(randomness),
        std::move(startQueue), std::move(stepQueue));
}

NearbyOperatorAuthorizationClient::NearbyOperatorAuthorizationClient(
    MadeByMake, std::shared_ptr<const OperatorIdentityProviding> identityProvider,
    std::shared_ptr<const NearbyAuthorizationClock> clock, std::shared_ptr<NearbyScheduler> scheduler,
    std::shared_ptr<TrustRandomness> randomness, StartQueue startQueue, StepQueue stepQueue)
    : identityProvider_(std::move(identityProvider)),
      clock_(std::move(clock)),
      scheduler_(std::move(scheduler)),
      randomness_(std::move(randomness)),
      startQueue_(std::move(startQueue)),
      stepQueue_(std::move(stepQueue)) {}

NearbyOperatorCommandAuthorizationAttempt NearbyOperatorAuthorizationClient::authorizeCommand(
    NearbyOperatorCommandAuthorizationRequest request, std::shared_ptr<NearbyAuthorizationTransport> transport,
    CommandEventHandler onEvent) {
    return authorize<CommandRole>(std::move(request), std::move(transport), std::move(onEvent));
}

NearbyOperatorVideoAuthorizationAttempt NearbyOperatorAuthorizationClient::authorizeVideo(
    NearbyOperatorVideoAuthorizationRequest request, std::shared_ptr<NearbyAuthorizationTransport> transport,
    VideoEventHandler onEvent) {
    return authorize<VideoRole>(std::move(request), std::move(transport), std::move(onEvent));
}

void NearbyOperatorAuthorizationClient::startVideoAuthorization(NearbyOperatorVideoAuthorizationRequest request,
                                                                std::shared_ptr<NearbyAuthorizationTransport> transport,
                                                                VideoEventHandler onEvent) {
    // The handle is dropped, so from the start on the map entry is what keeps this attempt's core
    // alive, and the handler is the caller's only view of it.
    authorizeVideo(std::move(request), std::move(transport), std::move(onEvent));
}

std::size_t NearbyOperatorAuthorizationClient::activeAttemptCount() const {
    std::lock_guard lock(lock_);
    return activeAttempts_.size();
}

// Reserves the transport id before queueing anything, so of two simultaneous calls with one id
// exactly one inserts and the other is refused. The transport must not be null.
template <NearbyOperatorRole Role>
NearbyOperatorAuthorizationAttempt<Role> NearbyOperatorAuthorizationClient::authorize(
    typename Role::Machine::Request request, std::shared_ptr<NearbyAuthorizationTransport> transport,
    std::function<void(const typename Role::Event&)> onEvent) {
    using Attempt = NearbyOperatorAuthorizationAttempt<Role>;
    using Outcome = decltype(std::declval<typename Role::Event>().finished);
    const Uuid transportID = transport->id();
    const Uuid token = Uuid::random();

    std::shared_ptr<NearbyAuthorizationTransport> running;
    {
        std::lock_guard lock(lock_);
        const auto [entry, inserted] = activeAttempts_.try_emplace(transportID, ActiveAttempt{token, transport, {}});
        // Copied out so that closing and reporting happen without the lock; a handler may then
        // start another attempt from inside the callback.
        if (!inserted) running = entry->second.transport;
    }
    if (running) {
        // The attempt already running keeps its transport open.
        if (running != transport) transport->close();
        if (onEvent) {
            onEvent(typename Role::Event{
                Outcome::failed(NearbyOperatorAuthorizationFailure::transportFailed("duplicateTransport"))});
        }
        return Attempt(nullptr, transportID);
    }

    auto slot = std::make_shared<typename Attempt::CoreSlot>();
    // The job holds the client strongly, so a queued start still runs and reports if the owner
    // lets go meanwhile. A queue that runs work at once may finish the attempt before authorize
    // returns.
    startQueue_([self = shared_from_this(), request = std::move(request), transport, onEvent = std::move(onEvent),
                 token, slot]() mutable {
        self->startAttempt<Role>(std::move(request), std::move(transport), std::move(onEvent), token, std::move(slot));
    });
    return Attempt(std::move(slot), transportID);
}

template <NearbyOperatorRole Role>
void NearbyOperatorAuthorizationClient::startAttempt(
    typename Role::Machine::Request request, std::shared_ptr<NearbyAuthorizationTransport> transport,
    std::function<void(const typename Role::Event&)> onEvent, Uuid token,
    std::shared_ptr<typename NearbyOperatorAuthorizationAttempt<Role>::CoreSlot> slot) {
    using Core = NearbyOperatorAttemptCore<Role>;
    using Outcome = decltype(std::declval<typename Role::Event>().finished);
    const Uuid transportID = transport->id();

    auto identity = identityProvider_->operatorIdentity();
    if (!identity) {
        // Entry and slot are settled before the handler runs: from inside it the handle already
        // reads failed, and a new attempt under the same transport id is not refused as a
        // duplicate.
        release(transportID, token);
        {
            std::lock_guard lock(slot->lock);
            slot->abandoned = true;
        }
        transport->close();
        if (onEvent) {
            onEvent(typename Role::Event{Outcome::failed(
                NearbyOperatorAuthorizationFailure::identityUnavailable(identity.error().description()))});
        }
        return;
    }

    typename Role::Machine machine(std::move(request), *std::move(identity), randomness_);
    // A strong reference here would form a cycle while the attempt runs: client, map entry, core,
    // retire action, client.
    std::weak_ptr<NearbyOperatorAuthorizationClient> weak = weak_from_this();
    auto core = Core::make(
        std::move(machine), transport, clock_, scheduler_, std::move(onEvent),
        [weak, transportID, token] {
            if (const auto client = weak.lock()) client->release(transportID, token);
        },
        stepQueue_);
    {
        // Attached before the core starts, since start may finish the attempt and retire it at
        // once, which removes the entry.
        std::lock_guard lock(lock_);
        const auto entry = activeAttempts_.find(transportID);
        if (entry != activeAttempts_.end() && entry->second.token == token) entry->second.core = core;
    }
    std::optional<NearbyAuthorizationCancellationReason> cancelled;
    {
        std::lock_guard lock(slot->lock);
        // Publishing the core and reading the parked reason under one lock leaves no gap: a
        // concurrent cancel either parked its reason earlier and is seen here, or finds the core
        // and goes to it directly.
        slot->core = core;
        cancelled = slot->cancelBeforeStart;
    }
    // A cancel that came first ends the attempt before anything is sent.
    if (cancelled) {
        core->handle(NearbyOperatorProofInput::cancel(*cancelled));
    } else {
        core->start();
    }
}

void NearbyOperatorAuthorizationClient::release(const Uuid& transportID, const Uuid& token) {
    // Let go of the entry after unlocking: it may hold the last reference to
    // the core, whose callbacks belong to the owner.
    std::optional<ActiveAttempt> released;
    // Locals are destroyed in reverse order, so this guard, declared after the released entry,
    // unlocks first. Swapping the two would destroy the core under the lock.
    std::lock_guard lock(lock_);
    const auto entry = activeAttempts_.find(transportID);
    // If an attempt with token A has gone and a later one holds the same id with token B, a
    // release carrying A leaves B's entry alone. Releasing twice is harmless too.
    if (entry != activeAttempts_.end() && entry->second.token == token) {
        released = std::move(entry->second);
        activeAttempts_.erase(entry);
    }
}

}  // namespace vesk
