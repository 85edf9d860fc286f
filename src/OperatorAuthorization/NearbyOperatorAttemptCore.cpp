/*
 * Runs one handshake attempt by feeding inputs from the transport, the deadline timer and the
 * parser to a state machine and carrying out the effects it returns. Machine, parser and flags
 * change under lock_; effects are queued in batches and carried out outside it by one thread at a
 * time, in the order they were produced. Received bytes go through the parser into the machine and
 * come back out as sends, events or a close, and each step then asks for the next read. The step
 * that finishes the machine cancels the timer, drops older undelivered effects and leaves the
 * retirement callback to run last.
 */
#include "OperatorAuthorization/NearbyOperatorAttemptCore.hpp"

#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationLimits.hpp"

#include <iterator>
#include <limits>
#include <utility>
#include <variant>

namespace vesk {

namespace {

// The scheduler counts in seconds.
constexpr double proofDeadlineSeconds =
    static_cast<double>(NearbyAuthorizationLimits::handshakeDeadlineMilliseconds) / 1000.0;

}  // namespace

// Only builds the attempt; nothing is sent, read or timed until start(). A shared_ptr has to own
// it, because handle() and drain() call shared_from_this() and the transport and timer callbacks
// hold weak pointers to it.
template <NearbyOperatorRole Role>
auto NearbyOperatorAttemptCore<Role>::make(Machine machine, std::shared_ptr<NearbyAuthorizationTransport> transport,
                                           std::shared_ptr<const NearbyAuthorizationClock> clock,
                                           std::shared_ptr<NearbyScheduler> scheduler, EventHandler onEvent,
                                           std::function<void()> onRetire, StepQueue stepQueue)
    -> std::shared_ptr<NearbyOperatorAttemptCore> {
    return std::make_shared<NearbyOperatorAttemptCore>(MadeByMake{}, std::move(machine), std::move(transport),
                                                       std::move(clock), std::move(scheduler), std::move(onEvent),
                                                       std::move(onRetire), std::move(stepQueue));
}

template <NearbyOperatorRole Role>
NearbyOperatorAttemptCore<Role>::NearbyOperatorAttemptCore(MadeByMake, Machine machine,
                                                           std::shared_ptr<NearbyAuthorizationTransport> transport,
                                                           std::shared_ptr<const NearbyAuthorizationClock> clock,
                                                           std::shared_ptr<NearbyScheduler> scheduler,
                                                           EventHandler onEvent, std::function<void()> onRetire,
                                                           StepQueue stepQueue)
    : transport_(std::move(transport)),
      clock_(std::move(clock)),
      scheduler_(std::move(scheduler)),
      onEvent_(std::move(onEvent)),
      onRetire_(std::move(onRetire)),
      stepQueue_(std::move(stepQueue)),
      machine_(std::move(machine)) {}

template <NearbyOperatorRole Role>
std::uint64_t NearbyOperatorAttemptCore<Role>::monotonicMilliseconds() const {
    // Fractions are cut off, so 1.2345 s becomes 1234 ms. The negated test below also catches NaN,
    // for which every ordered comparison is false.
    const double milliseconds = clock_->monotonicNow() * 1000;
    // A clock that breaks its contract must not make the conversion undefined:
    // nonsense below counts as the origin, past the range as its end (where the
    // parser's window cannot be made).
    if (!(milliseconds > 0)) return 0;
    // This is 2^64, which a double holds exactly; converting it or anything larger to a 64-bit
    // unsigned integer is undefined.
    if (milliseconds >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(milliseconds);
}

template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::start() {
    std::optional<NearbyAuthorizationError> parserError;
    {
        std::lock_guard lock(lock_);
        auto parser = NearbyAuthorizationFrameParser::make(monotonicMilliseconds(),
                                                           NearbyAuthorizationLimits::handshakeDeadlineMilliseconds);
        if (parser) {
            parser_ = *std::move(parser);
        } else {
            parserError = parser.error();
        }
    }
    if (parserError) {
        // Without a parser no read is ever issued, and the failure needs no deadline.
        handle(Input::parserFailure(*std::move(parserError)));
        return;
    }
    scheduleProofDeadline();
    handle(Input::start());
}

template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::handle(const Input& input) {
    // Carrying out an effect may let go of the last other reference.
    const auto keepAlive = this->shared_from_this();
    bool deliverer = false;
    {
        std::lock_guard lock(lock_);
        if (!active_) return;
        std::vector<Effect> effects;
        // finish() has to come before enqueue(): it raises the delivery epoch, and the last batch
        // must carry the new one or drain() would throw it away.
        if (step(input, effects)) finish();
        deliverer = enqueue(std::move(effects));
    }
    // The lock is released first because carrying out an effect can come back into handle(), for
    // instance when a frame cannot be encoded. That inner call finds the deliverer role taken and
    // only queues; the outer drain() picks its batch up.
    if (deliverer) drain();
    issueNextRead();
}

// Under the lock; true when the machine is now finished.
template <NearbyOperatorRole Role>
bool NearbyOperatorAttemptCore<Role>::step(const Input& input, std::vector<Effect>& effects) {
    auto produced = machine_.handle(input);
    effects.insert(effects.end(), std::make_move_iterator(produced.begin()), std::make_move_iterator(produced.end()));
    return machine_.isFinished();
}

// Called under the lock. The active_ check lets it act once, so retirement falls due once. Raising
// the epoch makes earlier batches stale: if it goes from 0 to 1 while batches of epoch 0 wait,
// drain() discards what is left of them and delivers the final batch stamped 1.
template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::finish() {
    if (!active_) return;
    active_ = false;
    ++deliveryEpoch_;
    retirePending_ = true;
    // A timer callback already under way may escape the cancel below; the new generation makes
    // proofDeadlineFired() ignore it.
    ++timerGeneration_;
    if (proofTimer_) {
        proofTimer_->cancel();
        proofTimer_.reset();
    }
}

// Under the lock; true when this thread has become the deliverer. An empty
// batch still claims a free deliverer role, so that a due retirement runs.
template <NearbyOperatorRole Role>
bool NearbyOperatorAttemptCore<Role>::enqueue(std::vector<Effect> effects) {
    if (!effects.empty()) pendingBatches_.push_back(PendingBatch{std::move(effects), deliveryEpoch_});
    if (delivering_) return false;
    delivering_ = true;
    return true;
}

// Run by the thread that claimed the deliverer role, until no work is left. It takes one effect at
// a time under the lock and carries it out without it, so a finish in between stops the remaining
// effects of older batches. Retirement waits until the queue is empty.
template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::drain() {
    const auto keepAlive = this->shared_from_this();
    const std::function<void()>& retire = onRetire_;
    for (;;) {
        std::optional<Effect> effect;
        bool retireDue = false;
        {
            std::lock_guard lock(lock_);
            while (!pendingBatches_.empty()) {
                PendingBatch& batch = pendingBatches_.front();
                if (batch.nextIndex >= batch.effects.size() || batch.epoch != deliveryEpoch_) {
                    pendingBatches_.pop_front();
                    continue;
                }
                effect = std::move(batch.effects[batch.nextIndex++]);
                break;
            }
            if (!effect) {
                if (retirePending_) {
                    retirePending_ = false;
                    retireDue = true;
                } else {
                    // Given up under the same lock that found the queue empty: a batch added later
                    // sees the role free and its own thread drains it, so none is stranded.
                    delivering_ = false;
                }
            }
        }
        if (effect) {
            carryOut(*std::move(effect));
        } else if (retireDue) {
            if (retire) retire();
        } else {
            return;
        }
    }
}

template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::carryOut(Effect effect) {
    if (const auto* send = std::get_if<typename Effect::Send>(&effect.value)) {
        sendFrames(*send);
    } else if (const auto* event = std::get_if<typename Effect::Event>(&effect.value)) {
        if (onEvent_) onEvent_(event->event);
    } else {
        transport_->close();
    }
}

// Encodes the frames of one send into a single buffer, so they leave in order as one write with
// one completion carrying the send's tag.
template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::sendFrames(const typename Effect::Send& send) {
    Bytes buffer;
    for (const NearbyAuthorizationFrame& frame : send.frames) {
        auto encoded = NearbyAuthorizationCodec::encode(frame);
        if (!encoded) {
            // Nothing of this send goes out, and no completion follows for it.
            handle(Input::parserFailure(encoded.error()));
            return;
        }
        buffer.insert(buffer.end(), encoded->begin(), encoded->end());
    }
    std::weak_ptr<NearbyOperatorAttemptCore> weak = this->weak_from_this();
    transport_->send(std::move(buffer), [weak, transportID = transport_->id(),
                                         tag = send.tag](std::optional<NearbyAuthorizationTransportError> error) {
        const auto self = weak.lock();
        if (!self || self->transport_->id() != transportID) return;
        if (error) {
            self->handle(Input::sendFailed(tag, error->description));
        } else {
            self->handle(Input::sendCompleted(tag));
        }
    });
}

// At most one read is outstanding, which keeps chunks in order. None is issued after the finish,
// without a parser, or once the parser has handed off; from then on the attempt takes nothing more
// from the stream.
template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::issueNextRead() {
    {
        std::lock_guard lock(lock_);
        if (!active_ || readInFlight_ || !parser_ || parser_->didHandOff()) return;
        // Set before receive() is called: setting it afterwards could overwrite the reset by a
        // completion that already ran, and no further read would follow.
        readInFlight_ = true;
    }
    std::weak_ptr<NearbyOperatorAttemptCore> weak = this->weak_from_this();
    transport_->receive([weak, transportID = transport_->id()](std::optional<Bytes> bytes, bool endOfStream,
                                                               std::optional<NearbyAuthorizationTransportError> error) {
        const auto self = weak.lock();
        if (!self || self->transport_->id() != transportID) return;
        if (!self->stepQueue_) {
            self->receiveCompleted(std::move(bytes), endOfStream, std::move(error));
            return;
        }
        // The read stays in flight until the step ran, so no later chunk can
        // overtake this one; the queued step holds the attempt weakly too.
        self->stepQueue_([weak, bytes = std::move(bytes), endOfStream, error = std::move(error)]() mutable {
            if (const auto queued = weak.lock()) {
                queued->receiveCompleted(std::move(bytes), endOfStream, std::move(error));
            }
        });
    });
}

// Turns one finished read into machine inputs and queues the effects of all of them as one batch.
// Bytes are handled before the end of the stream, so frames in the last chunk still reach the
// machine.
template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::receiveCompleted(std::optional<Bytes> bytes, bool endOfStream,
                                                       std::optional<NearbyAuthorizationTransportError> error) {
    bool deliverer = false;
    {
        std::lock_guard lock(lock_);
        readInFlight_ = false;
        if (!active_) return;
        std::vector<Effect> effects;
        bool terminal = false;
        if (error) {
            // Whatever came with the error is not trusted.
            terminal = step(Input::transportFailed(error->description), effects);
        } else {
            if (bytes && !bytes->empty()) {
                if (!parser_) {
                    terminal = step(Input::parserFailure(NearbyAuthorizationError::parserAlreadyHandedOff()), effects);
                } else {
                    // Fed to a copy, so that a refused chunk leaves the parser as it was.
                    NearbyAuthorizationFrameParser parser = *parser_;
                    auto parsed = parser.feed(*bytes, Role::handoff, monotonicMilliseconds());
                    if (parsed) {
                        // Adopted before the frames are stepped, because didHandOff() below has to
                        // reflect this chunk.
                        parser_ = std::move(parser);
                        for (std::size_t i = 0; i < parsed->frames.size() && !terminal; ++i) {
                            // Only the last frame of a chunk that reached the handoff carries the
                            // leftover bytes. With three frames and a handoff, frames 0 and 1 get
                            // none and frame 2 gets the suffix, even when that is empty.
                            const bool handoffFrame = parser_->didHandOff() && i + 1 == parsed->frames.size();
                            terminal = step(
                                Input::frame(std::move(parsed->frames[i]),
                                             handoffFrame ? std::optional(parsed->unconsumedSuffix) : std::nullopt),
                                effects);
                        }
                    } else {
                        terminal = step(Input::parserFailure(parsed.error()), effects);
                    }
                }
            }
            if (endOfStream && !terminal) terminal = step(Input::transportClosed(), effects);
        }
        if (terminal) finish();
        deliverer = enqueue(std::move(effects));
    }
    if (deliverer) drain();
    issueNextRead();
}

// The generation is read first and the scheduler is called without the lock. The attempt may
// finish before the timer is stored; finish() then had no timer to cancel, so it is cancelled here
// instead.
template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::scheduleProofDeadline() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(lock_);
        generation = timerGeneration_;
    }
    std::weak_ptr<NearbyOperatorAttemptCore> weak = this->weak_from_this();
    auto timer = scheduler_->schedule(proofDeadlineSeconds, [weak, generation] {
        if (const auto self = weak.lock()) self->proofDeadlineFired(generation);
    });
    std::lock_guard lock(lock_);
    if (active_) {
        proofTimer_ = std::move(timer);
    } else if (timer) {
        timer->cancel();
    }
}

template <NearbyOperatorRole Role>
void NearbyOperatorAttemptCore<Role>::proofDeadlineFired(std::uint64_t generation) {
    {
        std::lock_guard lock(lock_);
        if (!active_ || timerGeneration_ != generation) return;
    }
    handle(Input::proofDeadlineElapsed());
}

template <NearbyOperatorRole Role>
NearbyOperatorProofPhase NearbyOperatorAttemptCore<Role>::phase() const {
    std::lock_guard lock(lock_);
    return machine_.phase();
}

template <NearbyOperatorRole Role>
std::optional<NearbyAuthorizationAttemptID> NearbyOperatorAttemptCore<Role>::attemptID() const {
    std::lock_guard lock(lock_);
    return machine_.attemptID();
}

// Turns false with the finishing step, which can be before its last effects and the retirement
// callback have run.
template <NearbyOperatorRole Role>
bool NearbyOperatorAttemptCore<Role>::isActive() const {
    std::lock_guard lock(lock_);
    return active_;
}

// The member bodies are in a source file, so each role used elsewhere needs its instantiation
// here; another role would fail to link.
template class NearbyOperatorAttemptCore<CommandRole>;
template class NearbyOperatorAttemptCore<VideoRole>;

}  // namespace vesk
