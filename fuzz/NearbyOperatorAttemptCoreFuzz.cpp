// The attempt core's read loop with a phone that writes arbitrary bytes, cut
// where the input says, between the other things a transport and an owner do:
// sends that complete or fail, a read that fails or meets the end of the
// stream, the proof deadline, the owner's cancel and a clock that moves. The
// core must never ask for a second read while one is out, nor read once the
// attempt is over; it reports exactly one event when the attempt ends and
// retires once, after it.

#include "OperatorAuthorization/NearbyOperatorAttemptCore.hpp"
#include "common/NearbyProofFuzzFixture.hpp"
#include "support/ManualNearbyAuthorizationClock.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace {

using namespace vesk;
using Operation = fuzzing::AttemptOperation;

void require(bool holds) {
    if (!holds) std::abort();
}

// Completions wait until the input releases them; a close completes the waiting read with an error at once, as a
// cancelled connection does, so that the core sees a completion arrive while it carries out its own effects.
class AttemptFuzzTransport final : public NearbyAuthorizationTransport {
public:
    Uuid id() const override { return id_; }

    void send(Bytes, SendCompletion completion) override {
        if (closed_) return completion(NearbyAuthorizationTransportError{"closed"});
        sends_.push_back(std::move(completion));
    }

    void receive(ReceiveCompletion completion) override {
        // One read at a time, and none once the attempt has closed the stream.
        require(!read_ && !closed_);
        read_ = std::move(completion);
    }

    void close() override {
        if (closed_) return;
        closed_ = true;
        if (auto read = std::exchange(read_, nullptr)) {
            read(std::nullopt, false, NearbyAuthorizationTransportError{"Operation canceled"});
        }
    }

    bool completeRead(std::optional<Bytes> bytes, bool endOfStream,
                      std::optional<NearbyAuthorizationTransportError> error) {
        auto read = std::exchange(read_, nullptr);
        if (!read) return false;
        read(std::move(bytes), endOfStream, std::move(error));
        return true;
    }

    void completeSend(std::optional<NearbyAuthorizationTransportError> error) {
        if (sends_.empty()) return;
        auto completion = std::move(sends_.front());
        sends_.pop_front();
        completion(std::move(error));
    }

private:
    const Uuid id_ = *Uuid::parse("6a1e0c4b-2f3d-4e5a-8b7c-9d0e1f2a3b4c");
    std::deque<SendCompletion> sends_;
    ReceiveCompletion read_;
    bool closed_ = false;
};

template <typename Role>
void run(typename Role::Machine machine, const std::uint8_t* data, std::size_t size) {
    using Core = NearbyOperatorAttemptCore<Role>;
    auto transport = std::make_shared<AttemptFuzzTransport>();
    auto clock = std::make_shared<ManualNearbyAuthorizationClock>();
    auto scheduler = std::make_shared<ManualScheduler>();
    int events = 0;
    int retired = 0;
    auto core = Core::make(
        std::move(machine), transport, clock, scheduler, [&](const typename Core::Event&) { ++events; },
        [&] {
            require(events == 1);
            ++retired;
        });

    const auto check = [&] {
        require(events <= 1 && retired == events);
        require(core->isActive() == (events == 0));
    };
    core->start();
    check();

    std::size_t at = 0;
    const auto takeChunk = [&] {
        const std::size_t declared = at < size ? data[at++] : 0;
        const std::size_t length = std::min(declared, size - at);
        Bytes chunk(data + at, data + at + length);
        at += length;
        return chunk;
    };
    while (at < size) {
        const std::uint8_t op = data[at++];
        const int count = static_cast<int>(Operation::count);
        const int argument = op / count;
        switch (static_cast<Operation>(op % count)) {
            case Operation::phoneBytes: {
                Bytes chunk = takeChunk();
                // A transport never completes a read with no bytes and no end.
                if (!chunk.empty()) transport->completeRead(std::move(chunk), false, std::nullopt);
                break;
            }
            case Operation::sendCompleted:
                transport->completeSend(std::nullopt);
                break;
            case Operation::sendFailed:
                transport->completeSend(NearbyAuthorizationTransportError{"broken pipe"});
                break;
            case Operation::readFailed:
                transport->completeRead(std::nullopt, false, NearbyAuthorizationTransportError{"reset"});
                break;
            case Operation::endOfStream: {
                Bytes chunk = takeChunk();
                transport->completeRead(chunk.empty() ? std::nullopt : std::optional(std::move(chunk)), true,
                                        std::nullopt);
                break;
            }
            case Operation::proofDeadline:
                scheduler->advance(31);
                break;
            case Operation::cancel:
                core->handle(
                    NearbyOperatorProofInput::cancel(static_cast<NearbyAuthorizationCancellationReason>(argument % 4)));
                break;
            case Operation::clockStep:
            case Operation::count:
                clock->advance(argument);
                break;
        }
        check();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) {
        run<CommandRole>(fuzzing::commandMachine(), data + 1, size - 1);
    } else {
        run<VideoRole>(fuzzing::videoMachine(), data + 1, size - 1);
    }
    return 0;
}
