/*
 * Drives the sequence machine with sample frames and checks which frame it accepts in which state.
 * One table lists frame prefixes that lead to each state, a second lists the permitted moves, and
 * the first test crosses the prefixes with every sample frame. The second test changes the attempt
 * or the generation of a later frame and expects a refusal that leaves the state alone. Machines
 * are rebuilt from a prefix for each check, because an accepted frame moves the machine on.
 */
#include "RemoteWireProtocol/NearbyAuthorizationSamples.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSequenceMachine.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace NearbySamples;
using Error = NearbyAuthorizationError;
using Socket = NearbyAuthorizationSocketKind;
using State = NearbyAuthorizationSequenceState;

struct Named {
    const char* name;
    NearbyAuthorizationFrame frame;
};

// Every kind, and both outcomes of each result.
const std::vector<Named>& everyFrame() {
    static const std::vector<Named> frames = {
        {"hello", hello()},
        {"challenge", challenge()},
        {"proof", proof()},
        {"cancel", cancel()},
        {"acceptedResult", acceptedResult()},
        {"rejectedResult", rejectedResult()},
        {"videoHello", videoHello()},
        {"videoChallenge", videoChallenge()},
        {"videoProof", videoProof()},
        {"acceptedVideoResult", acceptedVideoResult()},
        {"rejectedVideoResult", rejectedVideoResult()},
    };
    return frames;
}

// The reference stays valid because everyFrame() keeps its vector in a static. A misspelt name
// throws, so a mistake in a table cannot pass for a refused frame.
const NearbyAuthorizationFrame& frameNamed(const std::string& name) {
    for (const Named& n : everyFrame()) {
        if (name == n.name) return n.frame;
    }
    throw std::logic_error("no sample frame " + name);
}

// Replays the prefix through accept(), so a state is reached only by the route a real exchange
// would take. The error text is read only when the expectation fails, since the streamed part of a
// gtest assertion is not evaluated on success.
NearbyAuthorizationSequenceMachine machineAfter(Socket socket, const std::vector<std::string>& prefix) {
    NearbyAuthorizationSequenceMachine machine(socket);
    for (const std::string& name : prefix) {
        const auto accepted = machine.accept(frameNamed(name));
        EXPECT_TRUE(accepted) << name << ": " << accepted.error().description();
    }
    return machine;
}

// A situation to test from: feeding the prefix to a new machine for this socket must end in this
// state.
struct Reached {
    Socket socket;
    State state;
    std::vector<std::string> prefix;
};

// Both sockets appear in all seven states. Video has a second terminalRejected row because a video
// attempt may also be rejected straight after its hello, before any challenge, which a command
// attempt may not.
const Reached reachable[] = {
    {Socket::command, State::waitingForHello, {}},
    {Socket::command, State::waitingForChallenge, {"hello"}},
    {Socket::command, State::waitingForProof, {"hello", "challenge"}},
    {Socket::command, State::waitingForAuthorizationResult, {"hello", "challenge", "proof"}},
    {Socket::command, State::accepted, {"hello", "challenge", "proof", "acceptedResult"}},
    {Socket::command, State::terminalRejected, {"hello", "challenge", "proof", "rejectedResult"}},
    {Socket::command, State::terminalCancelled, {"hello", "cancel"}},
    {Socket::video, State::waitingForHello, {}},
    {Socket::video, State::waitingForChallenge, {"videoHello"}},
    {Socket::video, State::waitingForProof, {"videoHello", "videoChallenge"}},
    {Socket::video, State::waitingForAuthorizationResult, {"videoHello", "videoChallenge", "videoProof"}},
    {Socket::video, State::accepted, {"videoHello", "videoChallenge", "videoProof", "acceptedVideoResult"}},
    {Socket::video, State::terminalRejected, {"videoHello", "videoChallenge", "videoProof", "rejectedVideoResult"}},
    {Socket::video, State::terminalRejected, {"videoHello", "rejectedVideoResult"}},
    {Socket::video, State::terminalCancelled, {"videoHello", "videoChallenge", "cancel"}},
};

// The only moves there are; every other frame in every state is refused.
struct Move {
    Socket socket;
    State from;
    const char* frame;
    State to;
};
// Cancel is absent here because it is permitted in several states on both sockets; the test below
// adds that rule itself.
const Move moves[] = {
    {Socket::command, State::waitingForHello, "hello", State::waitingForChallenge},
    {Socket::command, State::waitingForChallenge, "challenge", State::waitingForProof},
    {Socket::command, State::waitingForProof, "proof", State::waitingForAuthorizationResult},
    {Socket::command, State::waitingForAuthorizationResult, "acceptedResult", State::accepted},
    {Socket::command, State::waitingForAuthorizationResult, "rejectedResult", State::terminalRejected},
    {Socket::video, State::waitingForHello, "videoHello", State::waitingForChallenge},
    {Socket::video, State::waitingForChallenge, "videoChallenge", State::waitingForProof},
    {Socket::video, State::waitingForChallenge, "rejectedVideoResult", State::terminalRejected},
    {Socket::video, State::waitingForProof, "videoProof", State::waitingForAuthorizationResult},
    {Socket::video, State::waitingForAuthorizationResult, "acceptedVideoResult", State::accepted},
    {Socket::video, State::waitingForAuthorizationResult, "rejectedVideoResult", State::terminalRejected},
};

bool isTerminal(State s) {
    return s == State::accepted || s == State::terminalRejected || s == State::terminalCancelled;
}

// Crosses 15 situations with 11 frames, 165 pairs. Each pair must either make the listed move or
// return the exact error and keep its state.
TEST(NearbyAuthorizationSequenceMachine, EveryFrameInEveryStateMovesOrIsRefusedWithoutChange) {
    for (const Reached& r : reachable) {
        for (const Named& f : everyFrame()) {
            SCOPED_TRACE(std::string(r.socket == Socket::command ? "command" : "video") + " after " +
                         std::to_string(r.prefix.size()) + " frames (" + (r.prefix.empty() ? "" : r.prefix.back()) +
                         "), then " + f.name);
            // A new machine for each pair, since an accepted frame in one pair would change the
            // starting state of the next.
            auto machine = machineAfter(r.socket, r.prefix);
            ASSERT_EQ(machine.state(), r.state);
            EXPECT_EQ(machine.isTerminal(), isTerminal(r.state));

            // Stays empty when no move matches, which means that the frame must be refused.
            std::optional<State> next;
            for (const Move& m : moves) {
                if (m.socket == r.socket && m.from == r.state && f.name == std::string(m.frame)) next = m.to;
            }
            const bool isCancel = f.frame.kind() == NearbyAuthorizationFrameKind::authorizationCancel;
            // Cancel works between the hello and the end of the attempt: while waiting for the
            // challenge, the proof or the result. Before the hello there is no attempt to cancel,
            // and a terminal state accepts nothing.
            if (isCancel && !isTerminal(r.state) && r.state != State::waitingForHello) next = State::terminalCancelled;

            const auto accepted = machine.accept(f.frame);
            if (next) {
                EXPECT_TRUE(accepted) << accepted.error().description();
                EXPECT_EQ(machine.state(), *next);
                continue;
            }
            // Default wording for a misplaced frame, such as a proof sent before any hello. The
            // order of the branches below matters: a cancel in a terminal state is reported as a
            // closed socket, not as a missing hello.
            std::string expected = "next proof frame";
            if (isTerminal(r.state)) {
                expected = "closed socket";
            } else if (isCancel) {
                expected = "hello";
            } else if (r.socket == Socket::video && r.state == State::waitingForChallenge &&
                       f.name == std::string("acceptedVideoResult")) {
                expected = "challenge";
            }
            EXPECT_EQ(accepted, Unexpected(Error::invalidSequence(expected, f.frame.kind())));
            EXPECT_EQ(machine.state(), r.state);
        }
    }
}

TEST(NearbyAuthorizationSequenceMachine, LaterFramesMustCarryTheHellosAttempt) {
    const auto otherAttempt = [](NearbyAuthorizationFrame frame) {
        // Works for any record kind because each one has an attemptID member. The frame is taken
        // by value, so the shared sample stays as it was.
        std::visit([](auto& record) { record.attemptID = {uuid("11111111-2222-4333-8444-555555555555")}; },
                   frame.record);
        return frame;
    };
    const auto otherGeneration = [](NearbyAuthorizationFrame frame) {
        std::visit([](auto& record) { record.routeAttemptGeneration = generation + 1; }, frame.record);
        return frame;
    };
    struct Case {
        Socket socket;
        std::vector<std::string> prefix;
        const char* frame;
    };
    const Case cases[] = {
        {Socket::command, {"hello"}, "challenge"},
        {Socket::command, {"hello"}, "cancel"},
        {Socket::command, {"hello", "challenge"}, "proof"},
        {Socket::command, {"hello", "challenge", "proof"}, "acceptedResult"},
        {Socket::video, {"videoHello"}, "videoChallenge"},
        // The binding is checked before an early accepting result is refused.
        {Socket::video, {"videoHello"}, "acceptedVideoResult"},
        {Socket::video, {"videoHello"}, "rejectedVideoResult"},
        {Socket::video, {"videoHello", "videoChallenge", "videoProof"}, "rejectedVideoResult"},
    };
    for (const Case& c : cases) {
        using Alter = NearbyAuthorizationFrame (*)(NearbyAuthorizationFrame);
        // Converting both lambdas to one function pointer type lets them share a list; this is
        // possible because neither captures anything.
        for (const Alter alter : {Alter(otherAttempt), Alter(otherGeneration)}) {
            SCOPED_TRACE(c.frame);
            auto machine = machineAfter(c.socket, c.prefix);
            const State before = machine.state();
            EXPECT_EQ(machine.accept(alter(frameNamed(c.frame))),
                      Unexpected(Error::recoveryMismatch("sequenceAttempt")));
            EXPECT_EQ(machine.state(), before);
            // The untouched frame must still be accepted after the refusal, so the refusal cannot
            // have used up the step. The accepting video result is the exception: even with the
            // right attempt it is too early after the hello alone.
            EXPECT_TRUE(machine.accept(frameNamed(c.frame)) || c.frame == std::string("acceptedVideoResult"));
        }
    }

    // The attempt and generation come from the accepted hello; a machine that has seen no frame
    // has no attempt.
    auto machine = machineAfter(Socket::command, {"hello"});
    EXPECT_EQ(machine.attemptID(), attemptID());
    EXPECT_EQ(machine.routeAttemptGeneration(), generation);
    EXPECT_EQ(NearbyAuthorizationSequenceMachine(Socket::video).attemptID(), std::nullopt);
}

}  // namespace
}  // namespace vesk
