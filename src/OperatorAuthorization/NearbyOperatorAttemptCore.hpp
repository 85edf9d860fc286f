#pragma once

#include "OperatorAuthorization/NearbyAuthorizationTransport.hpp"
#include "OperatorAuthorization/NearbyOperatorProofMachine.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationClock.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameParser.hpp"
#include "RemoteWireProtocol/NearbyScheduler.hpp"

#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

// What the attempt core needs to know of one kind of connection: its proof
// machine, the event the machine ends with and where the parser hands the
// stream over to the protocol that follows.
template <typename Role>
concept NearbyOperatorRole = requires(typename Role::Machine& machine, const typename Role::Machine& finished,
                                      const NearbyOperatorProofInput& input) {
    typename Role::Event;
    { Role::handoff } -> std::convertible_to<NearbyAuthorizationHandoff>;
    { machine.handle(input) } -> std::same_as<std::vector<NearbyOperatorProofEffect<typename Role::Event>>>;
    { finished.isFinished() } -> std::same_as<bool>;
    { finished.phase() } -> std::same_as<NearbyOperatorProofPhase>;
};

template <typename ProofMachine, NearbyAuthorizationHandoff handoffPoint>
struct NearbyOperatorProofRole {
    using Machine = ProofMachine;
    using Event = typename Machine::Event;
    static constexpr NearbyAuthorizationHandoff handoff = handoffPoint;
};

using CommandRole =
    NearbyOperatorProofRole<NearbyOperatorCommandProofMachine, NearbyAuthorizationHandoff::acceptedCommandResult>;
using VideoRole =
    NearbyOperatorProofRole<NearbyOperatorVideoProofMachine, NearbyAuthorizationHandoff::acceptedVideoResult>;

// Drives one proof machine over one transport: sends what the machine says,
// reads one chunk at a time and parses it into frames until the hand-off,
// feeds every completion, the owner's cancel and the 30-second proof deadline
// to the machine, and carries out the machine's effects one at a time, in
// order and outside its lock, whichever thread a completion arrives on and
// even when a call made while carrying out an effect comes back in. After the
// last effect of a finished attempt it calls the retire action once.
//
// Made shared; every callback it hands out holds it weakly, so a completion or
// deadline that arrives once the owner and the client let go does nothing.
// Releasing it closes and cancels nothing: only the machine closes the
// transport.
template <NearbyOperatorRole Role>
class NearbyOperatorAttemptCore final : public std::enable_shared_from_this<NearbyOperatorAttemptCore<Role>> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    using Machine = typename Role::Machine;
    using Event = typename Role::Event;
    using Effect = NearbyOperatorProofEffect<Event>;
    using Input = NearbyOperatorProofInput;
    // May run on any thread; never two at once for one attempt.
    using EventHandler = std::function<void(const Event&)>;
    // Where the bytes of a completed read are parsed and stepped through the
    // machine, whose checks of the phone's signatures are the handshake's
    // costly part. Empty: on the thread the read completed on.
    using StepQueue = std::function<void(std::function<void()>)>;

    static std::shared_ptr<NearbyOperatorAttemptCore> make(Machine machine,
                                                           std::shared_ptr<NearbyAuthorizationTransport> transport,
                                                           std::shared_ptr<const NearbyAuthorizationClock> clock,
                                                           std::shared_ptr<NearbyScheduler> scheduler,
                                                           EventHandler onEvent, std::function<void()> onRetire,
                                                           StepQueue stepQueue = {});

    NearbyOperatorAttemptCore(MadeByMake, Machine machine, std::shared_ptr<NearbyAuthorizationTransport> transport,
                              std::shared_ptr<const NearbyAuthorizationClock> clock,
                              std::shared_ptr<NearbyScheduler> scheduler, EventHandler onEvent,
                              std::function<void()> onRetire, StepQueue stepQueue);

    // Once, by the client: schedules the deadline, sends the hello and issues
    // the first read. May already deliver the event.
    void start();
    // Steps the machine with the input unless the attempt has finished.
    void handle(const Input& input);

    NearbyOperatorProofPhase phase() const;
    std::optional<NearbyAuthorizationAttemptID> attemptID() const;
    bool isActive() const;

private:
    struct PendingBatch {
        std::vector<Effect> effects;
        std::uint64_t epoch;
        std::size_t nextIndex = 0;
    };

    // Under the lock.
    std::uint64_t monotonicMilliseconds() const;
    void finish();
    bool enqueue(std::vector<Effect> effects);
    bool step(const Input& input, std::vector<Effect>& effects);

    void drain();
    void carryOut(Effect effect);
    void sendFrames(const typename Effect::Send& send);
    void issueNextRead();
    void receiveCompleted(std::optional<Bytes> bytes, bool endOfStream,
                          std::optional<NearbyAuthorizationTransportError> error);
    void scheduleProofDeadline();
    void proofDeadlineFired(std::uint64_t generation);

    const std::shared_ptr<NearbyAuthorizationTransport> transport_;
    const std::shared_ptr<const NearbyAuthorizationClock> clock_;
    const std::shared_ptr<NearbyScheduler> scheduler_;
    const EventHandler onEvent_;
    const std::function<void()> onRetire_;
    const StepQueue stepQueue_;

    // Guards everything below. Never held while calling the transport, the
    // scheduler, the owner or the retire action; the one call made under it is
    // the proof timer's cancel, which neither blocks nor calls back.
    mutable std::mutex lock_;
    Machine machine_;
    std::optional<NearbyAuthorizationFrameParser> parser_;
    bool active_ = true;
    bool readInFlight_ = false;
    std::shared_ptr<NearbyCancellable> proofTimer_;
    // Advanced when the attempt finishes, so that an older deadline no longer counts.
    std::uint64_t timerGeneration_ = 0;
    std::deque<PendingBatch> pendingBatches_;
    // Some thread is carrying out effects; the others only queue theirs.
    bool delivering_ = false;
    // Advanced when the attempt finishes: only the finishing step's batch, and
    // none queued before it, is still carried out.
    std::uint64_t deliveryEpoch_ = 0;
    bool retirePending_ = false;
};

extern template class NearbyOperatorAttemptCore<CommandRole>;
extern template class NearbyOperatorAttemptCore<VideoRole>;

}  // namespace vesk
