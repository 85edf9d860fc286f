#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"

#include <cstdint>
#include <vector>

namespace vesk {

// Where a connection's handshake ends and the protocol that follows on it
// begins. Only an accepted result is a hand-off point.
enum class NearbyAuthorizationHandoff { never, acceptedCommandResult, acceptedVideoResult };

// Whether the frame is the accepted result that this hand-off point waits for.
bool matches(NearbyAuthorizationHandoff handoff, const NearbyAuthorizationFrame& frame);

struct NearbyAuthorizationParseResult {
    std::vector<NearbyAuthorizationFrame> frames;
    // Empty unless the parser handed off: then the bytes that followed the
    // hand-off frame, which belong to the next protocol.
    Bytes unconsumedSuffix;

    friend bool operator==(const NearbyAuthorizationParseResult&, const NearbyAuthorizationParseResult&) = default;
};

// Turns the bytes arriving on one connection into handshake frames, within the
// handshake's time window. Times are monotonic milliseconds read by the caller.
// A plain value: the owner may feed a copy and keep the original on failure.
class NearbyAuthorizationFrameParser {
public:
    // Fails with invalidField "deadlineDurationMilliseconds" for a zero
    // duration and "deadlineAtMilliseconds" when the deadline overflows.
    static Expected<NearbyAuthorizationFrameParser, NearbyAuthorizationError> make(
        std::uint64_t startedAtMilliseconds, std::uint64_t deadlineDurationMilliseconds);

    // Appends the bytes and returns every frame they complete. Stops at the
    // hand-off frame and returns what followed it as the suffix. On failure the
    // frames decoded earlier in this call are lost and the buffer keeps the
    // bytes from the failing frame on.
    Expected<NearbyAuthorizationParseResult, NearbyAuthorizationError> feed(ByteView bytes,
                                                                            NearbyAuthorizationHandoff handoff,
                                                                            std::uint64_t nowMilliseconds);

    // The end-of-input check: fails when a partial frame is left over.
    Expected<NearbyAuthorizationParseResult, NearbyAuthorizationError> finish(std::uint64_t nowMilliseconds) const;

    const Bytes& buffer() const { return buffer_; }
    std::uint64_t startedAtMilliseconds() const { return startedAtMilliseconds_; }
    std::uint64_t deadlineAtMilliseconds() const { return deadlineAtMilliseconds_; }
    bool didHandOff() const { return didHandOff_; }

private:
    NearbyAuthorizationFrameParser(std::uint64_t startedAtMilliseconds, std::uint64_t deadlineAtMilliseconds)
        : startedAtMilliseconds_(startedAtMilliseconds), deadlineAtMilliseconds_(deadlineAtMilliseconds) {}

    Expected<void, NearbyAuthorizationError> checkUsable(std::uint64_t nowMilliseconds) const;

    Bytes buffer_;
    std::uint64_t startedAtMilliseconds_;
    std::uint64_t deadlineAtMilliseconds_;
    bool didHandOff_ = false;
};

}  // namespace vesk
