/*
 * Drives the authorization client against scripted phone transports, so each test decides when the
 * phone's answers arrive. A call to authorizeCommand reserves the transport's identifier, passes
 * the start of the attempt to a start queue and reports the outcome through the event handler it
 * was given. The tests follow that reservation from the refusal of a duplicate to its release when
 * the attempt ends, and cover cancels that come before the start or after the end. The handlers
 * and queues made by the helpers point back into those helpers, which therefore have to outlive
 * the attempts that use them.
 */
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"

#include "OperatorAuthorization/ScriptedPhoneTransport.hpp"
#include "support/ManualNearbyAuthorizationClock.hpp"
#include "support/NearbyProofHandshake.hpp"
#include "support/ScriptedNearbyPhone.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

using Event = NearbyOperatorCommandAuthorizationEvent;
using Failure = NearbyOperatorAuthorizationFailure;
using Phase = NearbyOperatorProofPhase;
using Reason = NearbyAuthorizationCancellationReason;
using Client = NearbyOperatorAuthorizationClient;

// Events of one call, from whatever thread.
class Events {
public:
    // The handler keeps a bare pointer to this object, so the object must stay at its address
    // until no attempt can report any more.
    Client::CommandEventHandler handler() {
        return [this](const Event& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        };
    }
    // Returns a copy made under the lock, so a test can look through the events while another
    // thread may still be adding one.
    std::vector<Event> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Gives a failure only when exactly one event came and that event was a failure. No event, two
    // events or a grant all give nullopt, so comparing the result with an expected failure also
    // checks that the handler ran just once. The lock is taken inside all(), and must not be held
    // here too because std::mutex is not recursive.
    std::optional<Failure> failure() const {
        const auto events = all();
        if (events.size() != 1 || !events.front().finished.failure()) return std::nullopt;
        return *events.front().finished.failure();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// Fails the first time it is asked, then gives the identity.
class FailingOnceIdentityProvider final : public OperatorIdentityProviding {
public:
    Expected<OperatorIdentity, TrustStoreError> operatorIdentity() const override {
        // exchange returns the old value: the first call reads false and fails, later ones read
        // true and go on to the identity. Being atomic, it lets just one call fail even if several
        // threads ask together.
        if (!failed_.exchange(true)) return Unexpected(TrustStoreError::storageFailure(1002));
        return identity_;
    }

private:
    OperatorIdentity identity_ = testing::newTestOperator();
    mutable std::atomic<bool> failed_{false};
};

// Keeps the queued starts until the test runs them.
class HeldStarts {
public:
    // The queue appends to held_ without a lock, so calls that use it have to come from the thread
    // that also runs runAll.
    Client::StartQueue queue() {
        return [this](std::function<void()> work) { held_.push_back(std::move(work)); };
    }
    void runAll() {
        // The list is emptied before anything runs. A start that queues more work then appends to
        // the fresh list instead of changing the one being walked, and that work waits for the
        // next runAll.
        auto work = std::exchange(held_, {});
        for (auto& start : work) start();
    }
    std::size_t count() const { return held_.size(); }

private:
    std::vector<std::function<void()>> held_;
};

// Runs the start inside the call that queues it, so with this queue an attempt has already sent
// its hello by the time authorizeCommand returns.
void runAtOnce(std::function<void()> work) {
    work();
}

// The clock and the scheduler are not handed back to the test, so no test here can move them
// forward; attempts end through the phone, a cancel or a failed start.
std::shared_ptr<Client> clientWith(std::shared_ptr<const OperatorIdentityProviding> identity,
                                   Client::StartQueue startQueue = runAtOnce) {
    return Client::make(std::move(identity), std::make_shared<ManualNearbyAuthorizationClock>(),
                        std::make_shared<ManualScheduler>(), std::make_shared<SystemTrustRandomness>(),
                        std::move(startQueue));
}

std::shared_ptr<Client> client() {
    return clientWith(std::make_shared<StaticOperatorIdentityProvider>(testing::newTestOperator()));
}

// Only the device identifier varies, so two requests for the same phone are equal and a refusal
// must come from the transport, not from the request.
NearbyOperatorCommandAuthorizationRequest requestFor(const ScriptedNearbyPhone& phone) {
    return {phone.deviceID(), 5, std::nullopt};
}

// Shows that the reservation goes by the transport's identifier and not by the object: the second
// call is refused both for the same transport and for a different one that carries the same id.
TEST(NearbyOperatorAuthorizationClient, RefusesASecondAttemptOnATransportWhoseAttemptIsRunning) {
    for (const bool sameObject : {false, true}) {
        SCOPED_TRACE(sameObject ? "the very same transport" : "another transport with the same id");
        ScriptedNearbyPhone phone("phone-A");
        const auto authorizer = client();
        auto transport =
            std::make_shared<ScriptedPhoneTransport>(phone.connect(NearbyAuthorizationSocketKind::command));
        Events first;
        const auto running = authorizer->authorizeCommand(requestFor(phone), transport, first.handler());
        ASSERT_EQ(running.phase(), Phase::waitingForChallenge);

        // The other transport has no phone behind it. It needs none, because the call is refused
        // before anything would be sent.
        auto second = sameObject ? transport : std::make_shared<ScriptedPhoneTransport>(std::nullopt, transport->id());
        Events refusedEvents;
        const auto refused = authorizer->authorizeCommand(requestFor(phone), second, refusedEvents.handler());

        EXPECT_EQ(refusedEvents.failure(), Failure::transportFailed("duplicateTransport"));
        // A separate duplicate is closed, but the very same object is left open, since closing it
        // would cut off the attempt that is still running on it.
        EXPECT_EQ(second->isClosed(), !sameObject);
        EXPECT_EQ(refused.phase(), Phase::failed);
        EXPECT_FALSE(refused.isActive());
        // A refused call never starts a handshake, so it has no attempt id, yet its handle still
        // tells which transport it was for.
        EXPECT_EQ(refused.attemptID(), std::nullopt);
        EXPECT_EQ(refused.transportID(), transport->id());
        // Cancelling a refused attempt does nothing: its one event has already been delivered and
        // no second one may follow.
        refused.cancel(Reason::operatorCancelled);
        EXPECT_EQ(refusedEvents.all().size(), 1u);

        // The running attempt went on untouched and still finishes.
        EXPECT_TRUE(first.all().empty());
        EXPECT_EQ(running.phase(), Phase::waitingForChallenge);
        EXPECT_EQ(authorizer->activeAttemptCount(), 1u);
        // Two deliveries are needed because the phone speaks twice: first its challenge, which the
        // client answers with a proof, then its result.
        ASSERT_TRUE(transport->deliverFromPhone());
        ASSERT_TRUE(transport->deliverFromPhone());
        ASSERT_EQ(first.all().size(), 1u);
        EXPECT_NE(first.all().front().finished.grant(), nullptr);
    }
}

// A failed load has to undo the reservation as well as report the failure, otherwise the
// identifier would stay blocked for every later attempt.
TEST(NearbyOperatorAuthorizationClient, AnIdentityThatCannotBeLoadedEndsTheAttemptAndFreesTheTransport) {
    ScriptedNearbyPhone phone("phone-A");
    const auto authorizer = clientWith(std::make_shared<FailingOnceIdentityProvider>());
    auto transport = std::make_shared<ScriptedPhoneTransport>(phone.connect(NearbyAuthorizationSocketKind::command));
    Events failed;
    const auto attempt = authorizer->authorizeCommand(requestFor(phone), transport, failed.handler());

    EXPECT_EQ(failed.failure(), Failure::identityUnavailable("storageFailure(1002)"));
    EXPECT_TRUE(transport->isClosed());
    // The hello carries the operator's identity, so without one nothing may have reached the
    // phone.
    EXPECT_TRUE(transport->sent().empty());
    EXPECT_EQ(attempt.phase(), Phase::failed);
    EXPECT_FALSE(attempt.isActive());
    EXPECT_EQ(authorizer->activeAttemptCount(), 0u);

    // The same identifier at once, now that the identity loads.
    auto again = std::make_shared<ScriptedPhoneTransport>(phone.connect(NearbyAuthorizationSocketKind::command),
                                                          transport->id());
    Events second;
    const auto retry = authorizer->authorizeCommand(requestFor(phone), again, second.handler());
    // No event means the retry was not refused as a duplicate. The provider's second load
    // succeeds, so the attempt gets as far as waiting for the challenge.
    EXPECT_TRUE(second.all().empty());
    EXPECT_EQ(retry.phase(), Phase::waitingForChallenge);
}

TEST(NearbyOperatorAuthorizationClient, AFinishedAttemptFreesItsTransportAndAnswersNothingMore) {
    ScriptedNearbyPhone phone("phone-A");
    const auto authorizer = client();
    auto transport = std::make_shared<ScriptedPhoneTransport>(phone.connect(NearbyAuthorizationSocketKind::command));
    Events events;
    const auto attempt = authorizer->authorizeCommand(requestFor(phone), transport, events.handler());
    const auto attemptID = attempt.attemptID();
    ASSERT_TRUE(attemptID.has_value());
    // Delivers no bytes together with the end of the stream, which the client reports as a closed
    // transport.
    ASSERT_TRUE(transport->deliver(std::nullopt, true));
    ASSERT_EQ(events.failure(), Failure::transportClosed());
    EXPECT_EQ(authorizer->activeAttemptCount(), 0u);

    // The attempt is already over, so this cancel must neither add an event nor replace the
    // recorded failure.
    attempt.cancel(Reason::operatorCancelled);
    EXPECT_EQ(events.all().size(), 1u);
    EXPECT_EQ(attempt.phase(), Phase::failed);
    EXPECT_FALSE(attempt.isActive());
    // The handle keeps the attempt id after the end, unlike that of a refused call, which never
    // had one.
    EXPECT_EQ(attempt.attemptID(), attemptID);

    auto again = std::make_shared<ScriptedPhoneTransport>(phone.connect(NearbyAuthorizationSocketKind::command),
                                                          transport->id());
    Events second;
    const auto next = authorizer->authorizeCommand(requestFor(phone), again, second.handler());
    // The new transport carries the old identifier and is accepted, because the reservation went
    // away with the first attempt.
    EXPECT_TRUE(next.isActive());
    EXPECT_EQ(authorizer->activeAttemptCount(), 1u);
}

// Holds the starts back to look at the time between the reservation and the start. A cancel in
// that gap has to be remembered and reported once the queue runs the start.
TEST(NearbyOperatorAuthorizationClient, StartsAttemptsOnItsStartQueueAndKeepsACancelThatComesFirst) {
    ScriptedNearbyPhone phone("phone-A");
    HeldStarts starts;
    auto provider = std::make_shared<FailingOnceIdentityProvider>();
    // The failing first load belongs to an attempt of its own.
    const auto authorizer = clientWith(provider, starts.queue());
    auto unlucky = std::make_shared<ScriptedPhoneTransport>();
    Events unluckyEvents;
    // The returned handle is dropped at once. The queued start still runs and reports to
    // unluckyEvents, so an attempt does not depend on its handle being kept.
    authorizer->authorizeCommand(requestFor(phone), unlucky, unluckyEvents.handler());

    auto transport = std::make_shared<ScriptedPhoneTransport>(phone.connect(NearbyAuthorizationSocketKind::command));
    Events events;
    const auto attempt = authorizer->authorizeCommand(requestFor(phone), transport, events.handler());
    // Reserved before the call returned, started by the queue only.
    EXPECT_EQ(authorizer->activeAttemptCount(), 2u);
    EXPECT_EQ(starts.count(), 2u);
    // Active but idle: the identifier is taken, while the attempt id is only assigned when the
    // handshake starts.
    EXPECT_EQ(attempt.phase(), Phase::idle);
    EXPECT_TRUE(attempt.isActive());
    EXPECT_EQ(attempt.attemptID(), std::nullopt);
    EXPECT_TRUE(events.all().empty());

    // The first cancel decides the reason. The later shutdown is ignored, so the event below
    // carries operatorCancelled.
    attempt.cancel(Reason::operatorCancelled);
    attempt.cancel(Reason::shutdown);
    EXPECT_TRUE(events.all().empty());
    // The starts run in the order they were queued, so the unlucky attempt uses up the failing
    // load and the second one ends through its cancel, not through a missing identity.
    starts.runAll();

    EXPECT_EQ(unluckyEvents.failure(), Failure::identityUnavailable("storageFailure(1002)"));
    EXPECT_EQ(events.failure(), Failure::cancelled(Reason::operatorCancelled));
    // The cancel is seen before the hello goes out, so the transport is closed without a byte
    // having been sent.
    EXPECT_TRUE(transport->sent().empty());
    EXPECT_TRUE(transport->isClosed());
    EXPECT_EQ(attempt.phase(), Phase::failed);
    EXPECT_EQ(authorizer->activeAttemptCount(), 0u);
}

TEST(NearbyOperatorAuthorizationClient, AnAttemptThatOutlivesTheClientStillFinishes) {
    ScriptedNearbyPhone phone("phone-A");
    auto authorizer = client();
    auto transport = std::make_shared<ScriptedPhoneTransport>(phone.connect(NearbyAuthorizationSocketKind::command));
    Events events;
    const auto attempt = authorizer->authorizeCommand(requestFor(phone), transport, events.handler());
    // Gives up the test's only reference to the client while the handle and the transport live on.
    // The handshake must still run to its grant without reaching back into a destroyed client.
    authorizer.reset();

    ASSERT_TRUE(transport->deliverFromPhone());
    ASSERT_TRUE(transport->deliverFromPhone());
    ASSERT_EQ(events.all().size(), 1u);
    EXPECT_NE(events.all().front().finished.grant(), nullptr);
    EXPECT_FALSE(attempt.isActive());
}

// Many threads present transports with one identifier at the same moment: the
// reservation lets exactly one through, every other call is refused before it
// returns, and each gets exactly one event.
TEST(NearbyOperatorAuthorizationClientThreads, OnlyOneOfManySimultaneousCallsOnATransportRuns) {
    constexpr int callers = 8;
    const auto authorizer = client();
    const Uuid sharedID = Uuid::random();
    ScriptedNearbyPhone phone("phone-A");
    std::vector<std::shared_ptr<ScriptedPhoneTransport>> transports;
    for (int i = 0; i < callers; ++i) {
        // No phone answers on these transports, so the winning attempt stays in its waiting phase.
        // If it could finish, it would free the identifier and a late caller might get through as
        // well.
        transports.push_back(std::make_shared<ScriptedPhoneTransport>(std::nullopt, sharedID));
    }
    // Sized once and never grown: Events holds a mutex and cannot be moved, and the handlers keep
    // the addresses of its elements.
    std::vector<Events> events(callers);
    // Each thread writes only the slot of its own index, so no lock is needed; the joins below
    // make the slots safe to read here.
    std::vector<std::optional<NearbyOperatorCommandAuthorizationAttempt>> attempts(callers);
    std::latch ready(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            // Every thread waits until all eight have arrived, which makes the calls overlap as
            // closely as possible.
            ready.arrive_and_wait();
            attempts[i] = authorizer->authorizeCommand(requestFor(phone), transports[i], events[i].handler());
        });
    }
    for (auto& thread : threads) thread.join();

    int running = 0;
    for (int i = 0; i < callers; ++i) {
        if (attempts[i]->isActive()) {
            ++running;
            EXPECT_TRUE(events[i].all().empty());
            EXPECT_FALSE(transports[i]->isClosed());
            // The cancel delivers its event before it returns, so the next line can read it
            // without waiting. It also frees the last reservation, which is why the count after
            // the loop is zero.
            attempts[i]->cancel(Reason::shutdown);
            EXPECT_EQ(events[i].failure(), Failure::cancelled(Reason::shutdown));
        } else {
            EXPECT_EQ(events[i].failure(), Failure::transportFailed("duplicateTransport"));
            EXPECT_TRUE(transports[i]->isClosed());
        }
    }
    EXPECT_EQ(running, 1);
    EXPECT_EQ(authorizer->activeAttemptCount(), 0u);
}

}  // namespace
}  // namespace vesk
