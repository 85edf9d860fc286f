/*
 * Drives a proof handshake attempt against a scripted phone, with time moved by hand. Starting the
 * core arms a deadline, sends the hello and asks for a read; the phone's bytes then lead to the
 * proof, and the attempt ends with one finished event, a grant or a failure, and one retirement.
 * The tests read the outcome from the recorder, the transport and the phone. Later ones hold back
 * the steps that process read bytes, or let completions and steps run on several threads.
 */
#include "OperatorAuthorization/NearbyOperatorAttemptCore.hpp"

#include "OperatorAuthorization/ScriptedPhoneTransport.hpp"
#include "support/ManualNearbyAuthorizationClock.hpp"
#include "support/NearbyProofHandshake.hpp"
#include "support/ScriptedNearbyPhone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Core = NearbyOperatorAttemptCore<CommandRole>;
using Event = NearbyOperatorCommandAuthorizationEvent;
using Input = NearbyOperatorProofInput;
using Failure = NearbyOperatorAuthorizationFailure;
using Script = ScriptedNearbyPhoneScript;
using Phase = NearbyOperatorProofPhase;
using Reason = NearbyAuthorizationCancellationReason;
using Stage = ScriptedNearbyPhone::Connection::Stage;
using Strings = std::vector<std::string>;

// What one attempt told its owner and the client, from whatever thread.
class Recorder {
public:
    // The handler captures this, so the recorder must outlive the core's use of it. The event is
    // stored before alsoDo runs, and alsoDo runs outside the lock, so it may call back into the
    // core or read the recorder without blocking on mutex_.
    Core::EventHandler onEvent(std::function<void(const Event&)> alsoDo = {}) {
        return [this, alsoDo](const Event& event) {
            {
                std::lock_guard lock(mutex_);
                events_.push_back(event);
            }
            if (alsoDo) alsoDo(event);
        };
    }
    // Counts instead of setting a flag, so that a second retirement shows. Only retirement wakes a
    // waiter; the threaded tests then expect the event to be recorded already.
    std::function<void()> onRetire() {
        return [this] {
            {
                std::lock_guard lock(mutex_);
                ++retired_;
            }
            changed_.notify_all();
        };
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int retired() const {
        std::lock_guard lock(mutex_);
        return retired_;
    }
    // The predicate is checked before waiting, so a retirement that came earlier is not missed.
    // False means the timeout passed without one.
    bool waitUntilRetired(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return retired_ > 0; });
    }
    // The one event's failure, when there is exactly one event and it is a failure.
    std::optional<Failure> failure() const {
        const auto all = events();
        if (all.size() != 1 || !all.front().finished.failure()) return std::nullopt;
        return *all.front().finished.failure();
    }
    // Also empty after two events, so a test that expects a grant fails on a duplicate as well as
    // on a failure.
    std::optional<NearbyOperatorCommandAuthorizationGrant> grant() const {
        const auto all = events();
        if (all.size() != 1 || !all.front().finished.grant()) return std::nullopt;
        return *all.front().finished.grant();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    int retired_ = 0;
};

// Schedules on a manual scheduler but never calls anything off, so that a
// deadline fires even after its attempt has finished.
class UncancellingScheduler final : public NearbyScheduler {
public:
    explicit UncancellingScheduler(std::shared_ptr<ManualScheduler> inner) : inner_(std::move(inner)) {}

    // The caller gets a handle with no tie to the inner one, so the work stays on inner_ until
    // time reaches it, whatever the caller cancels.
    std::shared_ptr<NearbyCancellable> schedule(double delaySeconds, std::function<void()> work) override {
        inner_->schedule(delaySeconds, std::move(work));
        return std::make_shared<Ignored>();
    }

private:
    struct Ignored final : NearbyCancellable {
        void cancel() override {}
    };
    std::shared_ptr<ManualScheduler> inner_;
};

// Callers pass the ID of the phone the attempt will talk to; a grant later reports it as
// targetDeviceID.
Core::Machine coreMachineFor(const std::string& deviceID) {
    return NearbyProofHandshake::proofMachine<Core::Machine>({deviceID, 3, std::nullopt});
}

// One command attempt against a scripted phone, on a manual clock and scheduler.
struct Rig {
    // A null deadlines falls back to the rig's own scheduler. With an empty steps, the bytes of a
    // read are handled before deliverFromPhone returns, which is what lets most tests check the
    // outcome on the next line.
    void make(Script script = {}, std::function<void(const Event&)> alsoOnEvent = {},
              std::shared_ptr<NearbyScheduler> deadlines = nullptr, Core::StepQueue steps = {}) {
        transport = std::make_shared<ScriptedPhoneTransport>(
            phone.connect(NearbyAuthorizationSocketKind::command, std::move(script)));
        core = Core::make(coreMachineFor("phone-A"), transport, clock, deadlines ? deadlines : scheduler,
                          recorder.onEvent(std::move(alsoOnEvent)), recorder.onRetire(), std::move(steps));
    }
    // Started, hello sent, and the phone's challenge answered with the proof.
    void makeWaitingForResult() {
        make();
        core->start();
        ASSERT_TRUE(transport->deliverFromPhone());
        ASSERT_EQ(core->phase(), Phase::waitingForResult);
    }

    ScriptedNearbyPhone phone{"phone-A"};
    std::shared_ptr<ManualNearbyAuthorizationClock> clock = std::make_shared<ManualNearbyAuthorizationClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Declared before core and so destroyed after it, because the core's handlers point to the
    // recorder.
    Recorder recorder;
    std::shared_ptr<ScriptedPhoneTransport> transport;
    std::shared_ptr<Core> core;
};

TEST(NearbyOperatorAttemptCore, GrantsWithTheBytesBehindTheResultAndReadsNoFurther) {
    Rig rig;
    Script script;
    script.commandSessionID = "session-9";
    // These bytes arrive in the same chunk as the result. The grant must carry them on untouched,
    // since the transport will not deliver them a second time.
    script.bytesAfterAcceptedResult = {0x00, 0x00, 0x00, 0x02, '{', '}'};
    rig.make(script);

    rig.core->start();
    // The whole 30 seconds are armed at start; the empty list further down shows that the grant
    // called the deadline off.
    EXPECT_EQ(rig.scheduler->pendingDelays(), std::vector<double>{30.0});
    EXPECT_EQ(rig.core->phase(), Phase::waitingForChallenge);
    EXPECT_TRUE(rig.core->attemptID().has_value());
    ASSERT_TRUE(rig.transport->deliverFromPhone());
    // The challenge, the operator's proof, and the result with the wire's first bytes in one chunk.
    ASSERT_TRUE(rig.transport->deliverFromPhone());

    const auto grant = rig.recorder.grant();
    ASSERT_TRUE(grant.has_value()) << ::testing::PrintToString(rig.recorder.failure());
    EXPECT_EQ(grant->session.commandSessionID, "session-9");
    EXPECT_EQ(grant->unconsumedSuffix, (Bytes{0x00, 0x00, 0x00, 0x02, '{', '}'}));
    EXPECT_EQ(rig.transport->sent().size(), 2u);
    // One read for the challenge and one for the result. A third would take bytes that belong to
    // the next user of the connection, which is also why the grant leaves the transport open.
    EXPECT_EQ(rig.transport->receivesAsked(), 2u);
    EXPECT_FALSE(rig.transport->isReadWaiting());
    EXPECT_FALSE(rig.transport->isClosed());
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
    EXPECT_EQ(rig.recorder.retired(), 1);
    EXPECT_FALSE(rig.core->isActive());
    EXPECT_EQ(rig.core->phase(), Phase::granted);
    EXPECT_EQ(rig.transport->withPhone([](const auto& c) { return c.stage(); }), Stage::accepted);
}

TEST(NearbyOperatorAttemptCore, HowAReadEndsDecidesWhatTheMachineHears) {
    const NearbyAuthorizationTransportError reset{"Connection reset by peer"};
    struct Case {
        const char* name;
        bool proofSentFirst;
        // Delivers the read under test to an attempt that has just started or, with
        // proofSentFirst, one that already waits for its result.
        std::function<void(ScriptedPhoneTransport&)> read;
        std::optional<Failure> failure;  // nothing: a grant, or no event at all
        bool granted;
    };
    // Bytes that come with the end of the stream still count, so the first case is a grant, while
    // an error outweighs the challenge it came with. A read that brings neither bytes, end nor
    // error is simply asked for again.
    const std::vector<Case> cases{
        {"the phone's result and the end of the stream in one read", true,
         [](ScriptedPhoneTransport& t) { t.deliverFromPhone(true); }, std::nullopt, true},
        {"the end of the stream alone", false, [](ScriptedPhoneTransport& t) { t.deliver(std::nullopt, true); },
         Failure::transportClosed(), false},
        {"the phone's challenge together with an error", false,
         [&](ScriptedPhoneTransport& t) { t.deliver(t.takeOutbox(), true, reset); },
         Failure::transportFailed("Connection reset by peer"), false},
        {"a frame length the handshake does not allow", false,
         [](ScriptedPhoneTransport& t) {
             // Four bytes of length, here 1, and a body of that length: the frame is complete, so
             // the refusal comes from the length itself and not from missing bytes.
             t.deliver(Bytes{0x00, 0x00, 0x00, 0x01, 0x00});
         },
         Failure::protocolViolation("parser: " + NearbyAuthorizationError::invalidFrameLength(1).description()), false},
        {"nothing at all", false, [](ScriptedPhoneTransport& t) { t.deliver(std::nullopt); }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.proofSentFirst) {
            rig.makeWaitingForResult();
        } else {
            rig.make();
            rig.core->start();
        }
        const std::size_t sentBefore = rig.transport->sent().size();
        c.read(*rig.transport);

        if (c.granted) {
            EXPECT_TRUE(rig.recorder.grant().has_value()) << ::testing::PrintToString(rig.recorder.failure());
        } else if (c.failure) {
            EXPECT_EQ(rig.recorder.failure(), c.failure);
            // Bytes that came with an error were never read: no proof went out.
            EXPECT_FALSE(rig.transport->withPhone([](const auto& conn) { return conn.proofVerified(); }));
        } else {
            EXPECT_TRUE(rig.recorder.events().empty());
            EXPECT_TRUE(rig.transport->isReadWaiting());
            EXPECT_EQ(rig.transport->receivesAsked(), 2u);
            EXPECT_EQ(rig.transport->sent().size(), sentBefore);
        }
        EXPECT_EQ(rig.recorder.retired(), c.granted || c.failure ? 1 : 0);
    }
}

TEST(NearbyOperatorAttemptCore, ACancelFromInsideTheFinishedEventChangesNothing) {
    Rig rig;
    // Takes rig by reference because rig.core is assigned only after this lambda is built; it is
    // looked up when the event comes.
    rig.make({}, [&rig](const Event&) { rig.core->handle(Input::cancel(Reason::shutdown)); });
    rig.core->start();
    ASSERT_TRUE(rig.transport->deliver(std::nullopt, true));

    EXPECT_EQ(rig.recorder.failure(), Failure::transportClosed());
    EXPECT_EQ(rig.recorder.events().size(), 1u);
    // The one message is the hello. A cancel that was still acted on could have added another for
    // the phone.
    EXPECT_EQ(rig.transport->sent().size(), 1u);
    EXPECT_EQ(rig.recorder.retired(), 1);
}

TEST(NearbyOperatorAttemptCore, ASendThatCompletesInsideSendIsHandledAfterIt) {
    Rig rig;
    rig.make({}, [&rig](const Event&) { rig.transport->note("event"); });
    // The failure is reported while the core is still inside send. The log below fixes the order:
    // the completion waits until send has returned, then the transport is closed, and only then
    // does the owner hear of it.
    rig.transport->failSendsWith("Broken pipe");
    rig.core->start();

    EXPECT_EQ(rig.recorder.failure(), Failure::transportFailed("Broken pipe"));
    EXPECT_EQ(rig.transport->log(), (Strings{"send", "send returned", "close", "event"}));
    EXPECT_EQ(rig.recorder.retired(), 1);
}

TEST(NearbyOperatorAttemptCore, TheProofDeadlineEndsAWaitingAttemptThirtySecondsAfterItsStart) {
    Rig rig;
    rig.make();
    rig.core->start();
    rig.scheduler->advance(29.9);
    EXPECT_TRUE(rig.recorder.events().empty());
    rig.scheduler->advance(0.1);

    EXPECT_EQ(rig.recorder.failure(), Failure::proofDeadlineExceeded());
    // The two sides hear different reasons: the owner gets the exceeded deadline, the phone a
    // cancel marked operatorCancelled.
    EXPECT_EQ(rig.transport->withPhone([](const auto& c) { return c.operatorCancelReason(); }),
              std::optional(Reason::operatorCancelled));
    EXPECT_TRUE(rig.transport->isClosed());
    EXPECT_EQ(rig.recorder.retired(), 1);
}

TEST(NearbyOperatorAttemptCore, ADeadlineThatFiresAfterTheAttemptFinishedDoesNothing) {
    Rig rig;
    rig.make({}, {}, std::make_shared<UncancellingScheduler>(rig.scheduler));
    rig.core->start();
    ASSERT_TRUE(rig.transport->deliver(std::nullopt, true));
    // The deadline is still pending although the attempt is over, which proves that the advance
    // below really fires it.
    ASSERT_EQ(rig.scheduler->pendingDelays(), std::vector<double>{30.0});
    rig.scheduler->advance(30);

    EXPECT_EQ(rig.recorder.events().size(), 1u);
    EXPECT_EQ(rig.recorder.failure(), Failure::transportClosed());
    EXPECT_EQ(rig.recorder.retired(), 1);
}

TEST(NearbyOperatorAttemptCore, AParserThatCannotBeMadeFailsTheAttemptWithoutDeadlineOrRead) {
    Rig rig;
    rig.make();
    // Past every millisecond count: the parser's window cannot end.
    rig.clock->set(std::numeric_limits<double>::infinity());
    // The parser has to exist before anything is sent or read, so its failure leaves the phone
    // untouched, yet the owner still gets one event and one retirement.
    rig.core->start();

    EXPECT_EQ(rig.recorder.failure(),
              Failure::protocolViolation(
                  "parser: " + NearbyAuthorizationError::invalidField("deadlineAtMilliseconds").description()));
    EXPECT_TRUE(rig.transport->sent().empty());
    EXPECT_EQ(rig.transport->receivesAsked(), 0u);
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
    EXPECT_EQ(rig.recorder.retired(), 1);
}

TEST(NearbyOperatorAttemptCore, TheParserWindowRunsOnTheGivenClock) {
    Rig rig;
    rig.make();
    rig.core->start();
    // Only the clock moves; the scheduler stands still and no deadline fires. The elapsed time is
    // noticed when the phone's bytes are handled, and it gives the same failure as the scheduled
    // deadline.
    rig.clock->advance(30);
    ASSERT_TRUE(rig.transport->deliverFromPhone());

    EXPECT_EQ(rig.recorder.failure(), Failure::proofDeadlineExceeded());
}

// Keeps the queued steps until the test runs them.
class HeldSteps {
public:
    Core::StepQueue queue() {
        return [this](std::function<void()> step) { held_.push_back(std::move(step)); };
    }
    void runAll() {
        // Takes the list out before running it. A step queued meanwhile lands in the emptied held_
        // and waits for the next runAll, and the loop never walks a vector that is growing.
        auto steps = std::exchange(held_, {});
        for (auto& step : steps) step();
    }
    std::size_t count() const { return held_.size(); }

private:
    std::vector<std::function<void()>> held_;
};

TEST(NearbyOperatorAttemptCore, TheBytesOfAReadAreSteppedOnlyByTheStepQueueAndNoLaterReadOvertakesThem) {
    Rig rig;
    HeldSteps steps;
    rig.make({}, {}, nullptr, steps.queue());
    rig.core->start();
    ASSERT_EQ(rig.transport->sent().size(), 1u);

    ASSERT_TRUE(rig.transport->deliverFromPhone());
    // The challenge arrived but waits for its step: no proof, and no second read.
    EXPECT_EQ(steps.count(), 1u);
    EXPECT_EQ(rig.core->phase(), Phase::waitingForChallenge);
    EXPECT_EQ(rig.transport->sent().size(), 1u);
    EXPECT_EQ(rig.transport->receivesAsked(), 1u);

    // This one step handles the challenge, sends the proof and asks for the next read. Asking only
    // now is what keeps a later read from overtaking these bytes.
    steps.runAll();
    EXPECT_EQ(rig.core->phase(), Phase::waitingForResult);
    EXPECT_EQ(rig.transport->sent().size(), 2u);
    EXPECT_EQ(rig.transport->receivesAsked(), 2u);

    ASSERT_TRUE(rig.transport->deliverFromPhone());
    EXPECT_TRUE(rig.recorder.events().empty());
    steps.runAll();
    ASSERT_TRUE(rig.recorder.grant().has_value()) << ::testing::PrintToString(rig.recorder.failure());
    EXPECT_EQ(rig.recorder.retired(), 1);
    EXPECT_EQ(rig.transport->withPhone([](const auto& c) { return c.stage(); }), Stage::accepted);
}

// A step still queued when the attempt ends, or when the attempt is gone, changes nothing.
TEST(NearbyOperatorAttemptCore, AQueuedStepOfAnAttemptThatEndedOrWasReleasedDoesNothing) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "cancelled");
        Rig rig;
        HeldSteps steps;
        rig.make({}, {}, nullptr, steps.queue());
        rig.core->start();
        ASSERT_TRUE(rig.transport->deliverFromPhone());
        ASSERT_EQ(steps.count(), 1u);

        if (release) {
            // The queued step must not keep the core alive, or running it would still answer the
            // challenge.
            rig.core.reset();
        } else {
            rig.core->handle(Input::cancel(Reason::operatorCancelled));
            EXPECT_EQ(rig.recorder.failure(), Failure::cancelled(Reason::operatorCancelled));
        }
        // Counted after the cancel, which may itself send the phone a message; the step must add
        // none.
        const std::size_t sent = rig.transport->sent().size();
        steps.runAll();
        EXPECT_EQ(rig.transport->sent().size(), sent);
        EXPECT_EQ(rig.transport->receivesAsked(), 1u);
        EXPECT_EQ(rig.recorder.events().size(), release ? 0u : 1u);
        EXPECT_FALSE(rig.recorder.grant().has_value());
    }
}

// Completions of every attempt arrive on four threads, two threads start
// attempts, a third cancels some and a fourth lets 30 seconds pass while the
// rest is under way. Whatever the interleaving, each attempt ends exactly once
// and retires exactly once.
TEST(NearbyOperatorAttemptCoreThreads, EveryAttemptFinishesOnceWhicheverThreadsItsCompletionsComeOn) {
    constexpr int attemptCount = 24;
    auto clock = std::make_shared<ManualNearbyAuthorizationClock>();
    auto scheduler = std::make_shared<ManualScheduler>();
    struct Attempt {
        std::unique_ptr<ScriptedNearbyPhone> phone;
        std::shared_ptr<ScriptedPhoneTransport> transport;
        std::shared_ptr<Core> core;
        Recorder recorder;
        bool silent = false;
    };
    std::vector<std::unique_ptr<Attempt>> attempts;
    // Declared after attempts and so destroyed first, while the attempts its completions belong to
    // still exist.
    CompletionThreads threads(4);
    for (int i = 0; i < attemptCount; ++i) {
        auto attempt = std::make_unique<Attempt>();
        const std::string deviceID = "phone-" + std::to_string(i);
        attempt->phone = std::make_unique<ScriptedNearbyPhone>(deviceID);
        // Every fourth phone never answers.
        attempt->silent = i % 4 == 3;
        // Without a connection there is no phone to answer, so attempts 3, 7, 11 and so on up to
        // 23 can end only by a cancel or the deadline.
        std::optional<ScriptedNearbyPhone::Connection> connection;
        if (!attempt->silent) connection = attempt->phone->connect(NearbyAuthorizationSocketKind::command);
        attempt->transport = std::make_shared<ScriptedPhoneTransport>(std::move(connection), Uuid::random(), &threads);
        attempt->core = Core::make(coreMachineFor(deviceID), attempt->transport, clock, scheduler,
                                   attempt->recorder.onEvent(), attempt->recorder.onRetire());
        attempts.push_back(std::move(attempt));
    }

    const auto startEvery = [&](int first) {
        for (int i = first; i < attemptCount; i += 2) attempts[i]->core->start();
    };
    std::thread evenStarter(startEvery, 0);
    std::thread oddStarter(startEvery, 1);
    std::thread canceller([&] {
        // Cancels attempts 0, 3, 6 and so on up to 21. Each cancel may come before the start,
        // during the handshake or after the grant, and still only one ending may be reported.
        for (int i = 0; i < attemptCount; i += 3) attempts[i]->core->handle(Input::cancel(Reason::operatorCancelled));
    });
    evenStarter.join();
    oddStarter.join();
    // Begins once both starters have joined, when every attempt has been started. An attempt
    // started after this single advance would have a deadline that never comes, and a silent one
    // would wait forever.
    std::thread deadline([&] { scheduler->advance(30); });
    canceller.join();
    deadline.join();

    for (int i = 0; i < attemptCount; ++i) {
        SCOPED_TRACE(i);
        Attempt& attempt = *attempts[i];
        // These are real seconds, a bound on a hang, unlike the 30 on the manual scheduler.
        // Waiting for retirement also ensures that the event is there to be read.
        ASSERT_TRUE(attempt.recorder.waitUntilRetired(20s));
        const auto events = attempt.recorder.events();
        ASSERT_EQ(events.size(), 1u);
        if (const auto* grant = events.front().finished.grant()) {
            EXPECT_FALSE(attempt.silent);
            EXPECT_EQ(grant->session.targetDeviceID, "phone-" + std::to_string(i));
        } else {
            const Failure& failure = *events.front().finished.failure();
            // A phone that answers can end this way too, since a cancel or the deadline may
            // overtake its handshake. A different failure would mean that the threads had
            // disturbed the exchange.
            EXPECT_TRUE(failure == Failure::cancelled(Reason::operatorCancelled) ||
                        failure == Failure::proofDeadlineExceeded())
                << ::testing::PrintToString(failure);
            EXPECT_TRUE(attempt.transport->isClosed());
        }
        EXPECT_FALSE(attempt.core->isActive());
    }
    // Nothing is left to arrive late.
    EXPECT_TRUE(scheduler->pendingDelays().empty());
    // Counts again after every attempt has been waited for, so that a duplicate arriving after its
    // own check above still shows.
    for (const auto& attempt : attempts) {
        EXPECT_EQ(attempt->recorder.events().size(), 1u);
        EXPECT_EQ(attempt->recorder.retired(), 1);
    }
}

// Reads complete on two threads and their steps run on three others, as in
// the application, where the steps of many phones run on a worker pool: every
// attempt is granted exactly once and retires once.
TEST(NearbyOperatorAttemptCoreThreads, StepsOnWorkerThreadsGrantEveryAttemptOnce) {
    constexpr int attemptCount = 16;
    auto clock = std::make_shared<ManualNearbyAuthorizationClock>();
    auto scheduler = std::make_shared<ManualScheduler>();
    struct Attempt {
        std::unique_ptr<ScriptedNearbyPhone> phone;
        std::shared_ptr<ScriptedPhoneTransport> transport;
        std::shared_ptr<Core> core;
        Recorder recorder;
    };
    std::vector<std::unique_ptr<Attempt>> attempts;
    // Completions and steps get separate threads, so a step may already run while the completion
    // that queued it is still returning.
    CompletionThreads completions(2);
    CompletionThreads stepThreads(3);
    for (int i = 0; i < attemptCount; ++i) {
        auto attempt = std::make_unique<Attempt>();
        const std::string deviceID = "phone-" + std::to_string(i);
        attempt->phone = std::make_unique<ScriptedNearbyPhone>(deviceID);
        attempt->transport = std::make_shared<ScriptedPhoneTransport>(
            attempt->phone->connect(NearbyAuthorizationSocketKind::command), Uuid::random(), &completions);
        attempt->core = Core::make(coreMachineFor(deviceID), attempt->transport, clock, scheduler,
                                   attempt->recorder.onEvent(), attempt->recorder.onRetire(),
                                   [&stepThreads](std::function<void()> step) { stepThreads.post(std::move(step)); });
        attempts.push_back(std::move(attempt));
    }
    // Nothing is cancelled and no time passes in this test, so a grant is the only right ending
    // for each attempt.
    for (const auto& attempt : attempts) attempt->core->start();

    for (int i = 0; i < attemptCount; ++i) {
        SCOPED_TRACE(i);
        Attempt& attempt = *attempts[i];
        ASSERT_TRUE(attempt.recorder.waitUntilRetired(20s));
        const auto grant = attempt.recorder.grant();
        ASSERT_TRUE(grant.has_value()) << ::testing::PrintToString(attempt.recorder.failure());
        EXPECT_EQ(grant->session.targetDeviceID, "phone-" + std::to_string(i));
        EXPECT_EQ(attempt.recorder.retired(), 1);
        EXPECT_FALSE(attempt.transport->isClosed());
    }
}

}  // namespace
}  // namespace vesk
