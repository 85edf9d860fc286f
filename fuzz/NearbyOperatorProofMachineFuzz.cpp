// Drives both proof machines with arbitrary phone bytes interleaved with the
// driver's other inputs (send completions, transport trouble, the owner's
// cancel, the deadline), and checks the shape of what they answer: sends carry
// only hellos, proofs and cancels of the attempt, at most one event ever comes
// and it is the last effect, a failure is closed just before its event, and a
// finished machine answers nothing.

#include "OperatorAuthorization/NearbyOperatorProofMachine.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameParser.hpp"
#include "common/NearbyProofFuzzFixture.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <variant>
#include <vector>

namespace {

using namespace vesk;
using Input = NearbyOperatorProofInput;
using Tag = NearbyOperatorProofSendTag;
using Operation = fuzzing::ProofMachineOperation;

void require(bool holds) {
    if (!holds) std::abort();
}

template <typename Machine>
struct Checker {
    Machine machine;
    bool eventSeen = false;

    void step(const Input& input) {
        const bool wasFinished = machine.isFinished();
        const auto effects = machine.handle(input);
        if (wasFinished) {
            require(effects.empty());
            return;
        }
        for (std::size_t i = 0; i < effects.size(); ++i) {
            const auto& value = effects[i].value;
            if (const auto* send = std::get_if<typename Machine::Effect::Send>(&value)) {
                require(!eventSeen && send->frames.size() == 1);
                const NearbyAuthorizationFrame& frame = send->frames.front();
                switch (send->tag) {
                    case Tag::hello:
                        require(frame.get<NearbyOperatorHello>() || frame.get<NearbyVideoHello>());
                        break;
                    case Tag::proof:
                        require(frame.get<NearbyOperatorProof>() || frame.get<NearbyVideoProof>());
                        break;
                    case Tag::cancel:
                        require(frame.get<NearbyAuthorizationCancel>() &&
                                frame.get<NearbyAuthorizationCancel>()->attemptID == *machine.attemptID());
                        break;
                }
            } else if (const auto* event = std::get_if<typename Machine::Effect::Event>(&value)) {
                require(!eventSeen && i + 1 == effects.size() && machine.isFinished());
                eventSeen = true;
                const bool granted = event->event.finished.grant() != nullptr;
                require(granted == (machine.phase() == NearbyOperatorProofPhase::granted));
                // A failure closes the transport right before it is reported; a grant keeps it.
                require(granted
                            ? effects.size() == 1
                            : i >= 1 && std::holds_alternative<typename Machine::Effect::Close>(effects[i - 1].value));
            }
        }
        require(machine.isFinished() == eventSeen);
    }
};

template <typename Machine>
void run(Machine machine, NearbyAuthorizationHandoff handoff, const std::uint8_t* data, std::size_t size) {
    Checker<Machine> checker{std::move(machine)};
    auto parser = NearbyAuthorizationFrameParser::make(0, 30000).value();
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t op = data[at++];
        const int count = static_cast<int>(Operation::count);
        const int argument = op / count;
        switch (static_cast<Operation>(std::min(op % count, static_cast<int>(Operation::phoneBytes)))) {
            case Operation::start:
                checker.step(Input::start());
                break;
            case Operation::cancel:
                checker.step(Input::cancel(static_cast<NearbyAuthorizationCancellationReason>(argument % 4)));
                break;
            case Operation::sendCompleted:
                checker.step(Input::sendCompleted(static_cast<Tag>(argument % 3)));
                break;
            case Operation::sendFailed:
                checker.step(Input::sendFailed(static_cast<Tag>(argument % 3), "broken pipe"));
                break;
            case Operation::transportFailed:
                checker.step(Input::transportFailed("reset"));
                break;
            case Operation::proofDeadline:
                checker.step(Input::proofDeadlineElapsed());
                break;
            case Operation::transportClosed:
                checker.step(Input::transportClosed());
                break;
            case Operation::phoneBytes:
            case Operation::count: {
                // Phone bytes: a length byte, then that many bytes through the parser.
                if (at >= size) return;
                const std::size_t declared = data[at++];
                const std::size_t length = std::min(declared, size - at);
                const auto parsed = parser.feed(ByteView(data + at, length), handoff, 0);
                at += length;
                if (!parsed) {
                    checker.step(Input::parserFailure(parsed.error()));
                    break;
                }
                for (std::size_t i = 0; i < parsed->frames.size(); ++i) {
                    const bool last = parser.didHandOff() && i + 1 == parsed->frames.size();
                    checker.step(
                        Input::frame(parsed->frames[i], last ? std::optional(parsed->unconsumedSuffix) : std::nullopt));
                }
                if (parser.didHandOff()) return;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) {
        run(fuzzing::commandMachine(), NearbyAuthorizationHandoff::acceptedCommandResult, data + 1, size - 1);
    } else {
        run(fuzzing::videoMachine(), NearbyAuthorizationHandoff::acceptedVideoResult, data + 1, size - 1);
    }
    return 0;
}
