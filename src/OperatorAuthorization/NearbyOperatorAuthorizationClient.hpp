#pragma once

#include "Foundation/Uuid.hpp"
#include "OperatorAuthorization/NearbyAuthorizationTransport.hpp"
#include "OperatorAuthorization/NearbyOperatorAttemptCore.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationEvent.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationRequest.hpp"
#include "OperatorAuthorization/OperatorIdentityProviding.hpp"
#include "OperatorAuthorization/VideoAuthorizing.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationClock.hpp"
#include "RemoteWireProtocol/NearbyScheduler.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vesk {

class NearbyOperatorAuthorizationClient;

// The caller's view of one attempt. Copies share the attempt; the handle keeps
// the attempt's core alive, and goes on reporting the finished state after the
// attempt has retired. Safe from any thread.
template <NearbyOperatorRole Role>
class NearbyOperatorAuthorizationAttempt {
public:
    // Ends the attempt with the reason unless it has already finished. Before
    // the attempt has started the cancel is kept and handed over at the start.
    void cancel(NearbyAuthorizationCancellationReason reason) const;
    // idle until the attempt has started; failed when the client refused it.
    NearbyOperatorProofPhase phase() const;
    // True until the attempt has finished; false when the client refused it.
    bool isActive() const;
    // Drawn when the machine starts.
    std::optional<NearbyAuthorizationAttemptID> attemptID() const;
    const Uuid& transportID() const { return transportID_; }

private:
    friend class NearbyOperatorAuthorizationClient;
    using Core = NearbyOperatorAttemptCore<Role>;

    // Where the core arrives once the attempt has started; shared by the
    // handle and the client's start of the attempt.
    struct CoreSlot {
        mutable std::mutex lock;
        std::shared_ptr<Core> core;
        // No core will come: the identity could not be loaded.
        bool abandoned = false;
        std::optional<NearbyAuthorizationCancellationReason> cancelBeforeStart;
    };

    // A refused attempt has no slot.
    NearbyOperatorAuthorizationAttempt(std::shared_ptr<CoreSlot> slot, Uuid transportID)
        : slot_(std::move(slot)), transportID_(transportID) {}

    std::shared_ptr<Core> core() const;

    std::shared_ptr<CoreSlot> slot_;
    Uuid transportID_;
};

using NearbyOperatorCommandAuthorizationAttempt = NearbyOperatorAuthorizationAttempt<CommandRole>;
using NearbyOperatorVideoAuthorizationAttempt = NearbyOperatorAuthorizationAttempt<VideoRole>;

extern template class NearbyOperatorAuthorizationAttempt<CommandRole>;
extern template class NearbyOperatorAuthorizationAttempt<VideoRole>;

// The one entry point through which the controller proves its operator to a
// phone over a freshly opened byte stream: a command attempt ends in a command
// session, a video attempt binds a video connection to one. Each call delivers
// exactly one finished event to its handler, whatever happens; a transport
// that already has an attempt running is refused before the call returns.
//
// The handler may run on the calling thread, on a transport's completion
// thread, on the scheduler's thread or on the start queue's; owners move the
// event to their own thread. Safe to call from any thread, several calls at
// once. Made shared: attempts that finish after the client is gone retire
// without it.
class NearbyOperatorAuthorizationClient final : public VideoAuthorizing,
                                                public std::enable_shared_from_this<NearbyOperatorAuthorizationClient> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    // Runs the start of an attempt: loading the identity, which may wait on
    // the Secret Service, then building and starting the attempt. The running
    // application gives a worker pool, so that the Qt main thread never waits
    // there; running the work at once on the calling thread also serves.
    using StartQueue = std::function<void(std::function<void()>)>;
    // Runs the steps that follow a phone's frames, each checking a signature:
    // given a worker pool, the Qt main thread never checks one, and many
    // phones arriving at once do not hold it for all their handshakes. Empty:
    // on the thread the transport completed its read on.
    using StepQueue = std::function<void(std::function<void()>)>;
    using CommandEventHandler = std::function<void(const NearbyOperatorCommandAuthorizationEvent&)>;
    using VideoEventHandler = VideoAuthorizing::EventHandler;

    static std::shared_ptr<NearbyOperatorAuthorizationClient> make(
        std::shared_ptr<const OperatorIdentityProviding> identityProvider,
        std::shared_ptr<const NearbyAuthorizationClock> clock, std::shared_ptr<NearbyScheduler> scheduler,
        std::shared_ptr<TrustRandomness> randomness, StartQueue startQueue, StepQueue stepQueue = {});

    NearbyOperatorAuthorizationClient(MadeByMake, std::shared_ptr<const OperatorIdentityProviding> identityProvider,
                                      std::shared_ptr<const NearbyAuthorizationClock> clock,
                                      std::shared_ptr<NearbyScheduler> scheduler,
                                      std::shared_ptr<TrustRandomness> randomness, StartQueue startQueue,
                                      StepQueue stepQueue);

    NearbyOperatorCommandAuthorizationAttempt authorizeCommand(NearbyOperatorCommandAuthorizationRequest request,
                                                               std::shared_ptr<NearbyAuthorizationTransport> transport,
                                                               CommandEventHandler onEvent);
    NearbyOperatorVideoAuthorizationAttempt authorizeVideo(NearbyOperatorVideoAuthorizationRequest request,
                                                           std::shared_ptr<NearbyAuthorizationTransport> transport,
                                                           VideoEventHandler onEvent);

    // Transports with an attempt reserved or running.
    std::size_t activeAttemptCount() const;

private:
    struct ActiveAttempt {
        // Drawn by the call that made the entry: removing and attaching go
        // only through it, so a call never touches a later call's entry for
        // the same transport.
        Uuid token;
        std::shared_ptr<NearbyAuthorizationTransport> transport;
        // Absent until the attempt has started; keeps the core alive while it runs.
        std::shared_ptr<void> core;
    };

    void startVideoAuthorization(NearbyOperatorVideoAuthorizationRequest request,
                                 std::shared_ptr<NearbyAuthorizationTransport> transport,
                                 VideoEventHandler onEvent) override;

    template <NearbyOperatorRole Role>
    NearbyOperatorAuthorizationAttempt<Role> authorize(typename Role::Machine::Request request,
                                                       std::shared_ptr<NearbyAuthorizationTransport> transport,
                                                       std::function<void(const typename Role::Event&)> onEvent);
    template <NearbyOperatorRole Role>
    void startAttempt(typename Role::Machine::Request request, std::shared_ptr<NearbyAuthorizationTransport> transport,
                      std::function<void(const typename Role::Event&)> onEvent, Uuid token,
                      std::shared_ptr<typename NearbyOperatorAuthorizationAttempt<Role>::CoreSlot> slot);
    // Removes the entry if it still carries the token.
    void release(const Uuid& transportID, const Uuid& token);

    const std::shared_ptr<const OperatorIdentityProviding> identityProvider_;
    const std::shared_ptr<const NearbyAuthorizationClock> clock_;
    const std::shared_ptr<NearbyScheduler> scheduler_;
    const std::shared_ptr<TrustRandomness> randomness_;
    const StartQueue startQueue_;
    const StepQueue stepQueue_;

    // Guards activeAttempts_ only; never held while calling out.
    mutable std::mutex lock_;
    std::map<Uuid, ActiveAttempt> activeAttempts_;
};

}  // namespace vesk
