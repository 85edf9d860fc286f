/*
 * Drives a proof machine and a scripted phone against each other in memory, and gives tests short
 * ways to look at the outcome. run() feeds the machine from a queue of inputs: each send goes to
 * the phone as encoded bytes, and the parsed reply joins the queue as further inputs. The effects
 * are kept in order in a Run, whose methods pick out words, failure, grant and cancels.
 * expectEndedInFailure then checks such a Run together with the machine's phase.
 */
#pragma once

#include "OperatorAuthorization/NearbyOperatorProofMachine.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameParser.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationLimits.hpp"
#include "support/ScriptedNearbyPhone.hpp"
#include "support/TestOperatorAuthorization.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

// Runs a proof machine against a scripted phone the way its driver will:
// every frame the machine sends is encoded and handed to the phone as bytes,
// and the phone's bytes come back through the frame parser, with the suffix
// behind the hand-off frame.
namespace vesk::NearbyProofHandshake {

using Input = NearbyOperatorProofInput;
using Failure = NearbyOperatorAuthorizationFailure;
using Script = ScriptedNearbyPhoneScript;
using Phase = NearbyOperatorProofPhase;
using Reason = NearbyAuthorizationCancellationReason;
using Strings = std::vector<std::string>;

// A proof machine for the request, proving a fresh operator or the one given,
// on the system's randomness.
template <typename Machine>
Machine proofMachine(typename Machine::Request request, OperatorIdentity identity = testing::newTestOperator()) {
    return Machine(std::move(request), std::move(identity), std::make_shared<SystemTrustRandomness>());
}

inline std::string nameOf(NearbyOperatorProofSendTag tag) {
    switch (tag) {
        case NearbyOperatorProofSendTag::hello:
            return "hello";
        case NearbyOperatorProofSendTag::proof:
            return "proof";
        case NearbyOperatorProofSendTag::cancel:
            return "cancel";
    }
    // Reached only by a value outside the enum, since the switch has no default.
    return "?";
}

// The effects as short words ("send hello", "close", "event"), to compare
// their order at a glance.
template <typename Effect>
std::vector<std::string> wordsOf(const std::vector<Effect>& effects) {
    std::vector<std::string> words;
    for (const Effect& effect : effects) {
        if (const auto* send = std::get_if<typename Effect::Send>(&effect.value)) {
            words.push_back("send " + nameOf(send->tag));
        } else if (std::holds_alternative<typename Effect::Event>(effect.value)) {
            words.push_back("event");
        } else {
            // Whatever is neither a send nor an event is taken for a close.
            words.push_back("close");
        }
    }
    return words;
}

// Joins the frames of all sends into one list, in sending order. Which send a frame belonged to is
// lost.
template <typename Effect>
std::vector<NearbyAuthorizationFrame> framesSent(const std::vector<Effect>& effects) {
    std::vector<NearbyAuthorizationFrame> frames;
    for (const Effect& effect : effects) {
        if (const auto* send = std::get_if<typename Effect::Send>(&effect.value)) {
            frames.insert(frames.end(), send->frames.begin(), send->frames.end());
        }
    }
    return frames;
}

// Gives the first event, or null when there is none. The pointer leads into the given vector, so
// it holds only while that vector lives unchanged.
template <typename Effect>
const typename Effect::Event* eventIn(const std::vector<Effect>& effects) {
    for (const Effect& effect : effects) {
        if (const auto* event = std::get_if<typename Effect::Event>(&effect.value)) return event;
    }
    return nullptr;
}

// Empty in two cases: no event came, or the event finished without a failure. A test that must
// tell them apart has to look at eventIn or the words as well.
template <typename Effect>
std::optional<NearbyOperatorAuthorizationFailure> failureIn(const std::vector<Effect>& effects) {
    const auto* effect = eventIn(effects);
    if (!effect || !effect->event.finished.failure()) return std::nullopt;
    return *effect->event.finished.failure();
}

template <typename Machine>
struct Run {
    std::vector<typename Machine::Effect> effects;

    std::vector<std::string> words() const { return wordsOf(effects); }
    std::optional<NearbyOperatorAuthorizationFailure> failure() const { return failureIn(effects); }
    // Null without an event. Otherwise the result comes from the event stored in effects, so keep
    // the Run alive while using it.
    const typename Machine::Grant* grant() const {
        const auto* effect = eventIn(effects);
        return effect ? effect->event.finished.grant() : nullptr;
    }
    std::vector<NearbyAuthorizationCancel> cancelsSent() const {
        std::vector<NearbyAuthorizationCancel> cancels;
        for (const auto& frame : framesSent(effects)) {
            if (const auto* cancel = frame.template get<NearbyAuthorizationCancel>()) cancels.push_back(*cancel);
        }
        return cancels;
    }
};

// Starts the machine and runs it to the end against the phone's connection.
template <typename Machine>
Run<Machine> run(Machine& machine, ScriptedNearbyPhone::Connection& phone) {
    // The parser has to know which accepted result ends the framed part of the stream, and that
    // depends on the kind of machine.
    constexpr auto handoff = std::is_same_v<Machine, NearbyOperatorCommandProofMachine>
                                 ? NearbyAuthorizationHandoff::acceptedCommandResult
                                 : NearbyAuthorizationHandoff::acceptedVideoResult;
    // Both make and feed are given 0 as the time, so the handshake deadline never draws nearer
    // during a run.
    auto parser =
        NearbyAuthorizationFrameParser::make(0, NearbyAuthorizationLimits::handshakeDeadlineMilliseconds).value();
    Run<Machine> run;
    // Inputs are handled first in, first out, and the loop ends once none are left. That alone
    // doesn't prove the machine finished: a phone that stays silent also empties the queue.
    std::deque<NearbyOperatorProofInput> inputs{NearbyOperatorProofInput::start()};
    while (!inputs.empty()) {
        const auto effects = machine.handle(inputs.front());
        inputs.pop_front();
        for (const auto& effect : effects) {
            run.effects.push_back(effect);
            const auto* send = std::get_if<typename Machine::Effect::Send>(&effect.value);
            if (!send) continue;
            Bytes written;
            for (const NearbyAuthorizationFrame& frame : send->frames) {
                const Bytes encoded = NearbyAuthorizationCodec::encode(frame).value();
                written.insert(written.end(), encoded.begin(), encoded.end());
            }
            // Queued before the phone's reply is looked at, so the machine learns that its send
            // completed before it sees any answer to it.
            inputs.push_back(NearbyOperatorProofInput::sendCompleted(send->tag));
            const Bytes reply = phone.receive(written);
            if (reply.empty()) continue;
            auto parsed = parser.feed(reply, handoff, 0);
            if (!parsed) {
                // A reply that fails to parse reaches the machine as one failure input, with no
                // frames from that reply.
                inputs.push_back(NearbyOperatorProofInput::parserFailure(parsed.error()));
                continue;
            }
            for (std::size_t i = 0; i < parsed->frames.size(); ++i) {
                // Only the last frame of the reply that completed the hand-off carries the suffix.
                // With two frames, index 0 gets nullopt and index 1 gets the unconsumed bytes,
                // which may be empty but are still present.
                const bool handoffFrame = parser.didHandOff() && i + 1 == parsed->frames.size();
                inputs.push_back(NearbyOperatorProofInput::frame(
                    parsed->frames[i], handoffFrame ? std::optional(parsed->unconsumedSuffix) : std::nullopt));
            }
        }
    }
    return run;
}

// What every failed run shows: the machine failed, its last effects are close
// then the event, and a cancel went out only where one was expected.
template <typename Machine>
void expectEndedInFailure(const Machine& machine, const Run<Machine>& run, bool cancelSent) {
    EXPECT_EQ(machine.phase(), Phase::failed);
    const Strings words = run.words();
    // Must come before the end() - 2 below, which would step outside the list if there were fewer
    // than two words.
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(Strings(words.end() - 2, words.end()), (Strings{"close", "event"}));
    EXPECT_EQ(run.cancelsSent().size(), cancelSent ? 1u : 0u);
}

}  // namespace vesk::NearbyProofHandshake
