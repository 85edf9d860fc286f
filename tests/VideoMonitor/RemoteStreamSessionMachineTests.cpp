#include "VideoMonitor/RemoteStreamSessionMachine.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using EffectKind = RemoteStreamSessionEffect::Kind;
using Machine = RemoteStreamSessionMachine;

bool machineTestHas(const RemoteStreamSessionEffects& effects, EffectKind kind) {
    for (const auto& effect : effects) {
        if (effect.kind == kind) return true;
    }
    return false;
}

const RemoteStreamSessionEffect* machineTestFind(const RemoteStreamSessionEffects& effects, EffectKind kind) {
    for (const auto& effect : effects) {
        if (effect.kind == kind) return &effect;
    }
    return nullptr;
}

Machine startedMachine(double now = 0) {
    Machine machine;
    machine.setTargetID("lan:phone-1");
    machine.start(now);
    return machine;
}

TEST(RemoteStreamSessionMachine, RetryDelaysDoubleFromTwoTenthsUpToTwoSeconds) {
    const std::vector<double> expected = {0.2, 0.2, 0.4, 0.8, 1.6, 2.0, 2.0, 2.0};
    for (int attempts = 0; attempts < static_cast<int>(expected.size()); ++attempts) {
        EXPECT_DOUBLE_EQ(Machine::retryDelay(attempts), expected[static_cast<std::size_t>(attempts)]) << attempts;
    }
}

TEST(RemoteStreamSessionMachine, StartAsksThePhoneSchedulesTheFirstAttemptAndArmsTheLongDeadline) {
    Machine machine;
    machine.setTargetID("lan:phone-1");
    const auto effects = machine.start(4);

    EXPECT_EQ(machine.state(), RemoteStreamSessionState::starting());
    ASSERT_NE(machineTestFind(effects, EffectKind::replaceDecoder), nullptr);
    EXPECT_EQ(machineTestFind(effects, EffectKind::replaceDecoder)->generation, machine.streamGeneration());
    EXPECT_TRUE(machineTestHas(effects, EffectKind::requestStart));
    EXPECT_DOUBLE_EQ(machineTestFind(effects, EffectKind::scheduleConnectionAttempt)->delaySeconds, 0.2);
    EXPECT_DOUBLE_EQ(machineTestFind(effects, EffectKind::armFrameDeadline)->delaySeconds, 15);

    EXPECT_TRUE(machine.start(5).empty()) << "a second start while wanted";
    Machine untargeted;
    EXPECT_TRUE(untargeted.start(0).empty());
    EXPECT_EQ(untargeted.state(), RemoteStreamSessionState::stopped());
}

// A refused attempt, or a receiver that ends before it ever connected, at the
// end of the window gives the stream up with the receiver's reason; a missing
// or blank reason shows the sentence for an unavailable channel rather than an
// empty error.
TEST(RemoteStreamSessionMachine, FailureAtTheWindowsEndCarriesAReadableReason) {
    struct Case {
        const char* name;
        bool refused;  // connectReceiver false; otherwise the receiver ended
        std::optional<std::string> reason;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"refused", true, std::nullopt, Machine::unavailableText},
        {"ended with a reason", false, "Connection refused", "Connection refused"},
        {"ended without a reason", false, std::nullopt, Machine::unavailableText},
        {"ended with an empty reason", false, "", Machine::unavailableText},
        {"ended with a blank reason", false, " \t\n", Machine::unavailableText},
    };
    for (const Case& c : cases) {
        Machine probe;
        probe.setTargetID("lan:phone-1");
        const auto startEffects = probe.start(0);
        const auto attemptGeneration = machineTestFind(startEffects, EffectKind::scheduleConnectionAttempt)->generation;
        ASSERT_TRUE(machineTestHas(probe.connectionAttemptDue(attemptGeneration), EffectKind::connectReceiver)) << c.name;

        // Just inside the window the same event only retries.
        const auto inside = c.refused ? probe.connectionRefused(14.9) : probe.receiverDidDisconnect(c.reason, 14.9);
        EXPECT_TRUE(machineTestHas(inside, EffectKind::scheduleConnectionAttempt)) << c.name;
        EXPECT_EQ(probe.state(), RemoteStreamSessionState::starting()) << c.name;

        const auto effects = c.refused ? probe.connectionRefused(15) : probe.receiverDidDisconnect(c.reason, 15);
        EXPECT_EQ(probe.state(), RemoteStreamSessionState::failed(c.expected)) << c.name;
        EXPECT_EQ(probe.stoppedReason(), c.expected) << c.name;
        EXPECT_TRUE(machineTestHas(effects, EffectKind::requestStop)) << c.name;
        EXPECT_TRUE(machineTestHas(effects, EffectKind::disconnectReceiver)) << c.name;
        EXPECT_FALSE(probe.streamRequested()) << c.name;
        EXPECT_TRUE(probe.connectionAttemptDue(attemptGeneration).empty()) << c.name << ": stale attempt";
    }
}

// After the restarts are used up, a drop with only blanks for a reason ends the
// stream as a drop without one does, instead of failing with an empty error.
TEST(RemoteStreamSessionMachine, UsedUpRestartsWithABlankReasonStopInsteadOfFailing) {
    for (const std::optional<std::string>& reason : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
        Machine machine = startedMachine(0);
        double now = 0;
        for (int drop = 0; drop < Machine::automaticRestartLimit; ++drop) {
            machine.receiverDidConnect(now += 1);
            machine.receiverDidDisconnect(reason, now += 1);
            ASSERT_EQ(machine.state(), RemoteStreamSessionState::starting());
        }
        machine.receiverDidConnect(now += 1);
        const auto effects = machine.receiverDidDisconnect(reason, now + 1);
        EXPECT_EQ(machine.state(), RemoteStreamSessionState::stopped());
        EXPECT_EQ(machine.stoppedReason(), std::nullopt);
        EXPECT_TRUE(machineTestHas(effects, EffectKind::requestStop));
    }
}

TEST(RemoteStreamSessionMachine, EverythingIsIgnoredWhileNoStreamIsWanted) {
    Machine machine;
    machine.setTargetID("relay:abc");
    EXPECT_TRUE(machine.receiverDidConnect(1).empty());
    EXPECT_TRUE(machine.receiverDidDisconnect("gone", 1).empty());
    EXPECT_TRUE(machine.frameDecoded(machine.streamGeneration(), 1).empty());
    EXPECT_TRUE(machine.frameDeadlineDue(100).empty());
    EXPECT_TRUE(machine.connectionRefused(100).empty());
    EXPECT_FALSE(machine.acceptsPackets());
    EXPECT_EQ(machine.state(), RemoteStreamSessionState::stopped());
}

TEST(RemoteStreamSessionMachine, ARetargetStopsFirstAndTheSameTargetChangesNothing) {
    Machine machine = startedMachine(0);
    EXPECT_TRUE(machine.setTargetID("lan:phone-1").empty());
    EXPECT_EQ(machine.state(), RemoteStreamSessionState::starting());

    const auto effects = machine.setTargetID("lan:phone-2");
    EXPECT_TRUE(machineTestHas(effects, EffectKind::requestStop));
    EXPECT_EQ(machine.state(), RemoteStreamSessionState::stopped());
    EXPECT_EQ(machine.targetID(), "lan:phone-2");

    const auto cleared = machine.setTargetID(std::nullopt);
    EXPECT_FALSE(machineTestHas(cleared, EffectKind::requestStop)) << "no start was sent since the last stop";
    EXPECT_TRUE(machineTestHas(cleared, EffectKind::disconnectReceiver));
    EXPECT_TRUE(machine.start(1).empty());
}

}  // namespace
}  // namespace vesk
