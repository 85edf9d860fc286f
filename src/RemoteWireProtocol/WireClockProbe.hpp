#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <optional>

namespace vesk {

// The clock probe a ping carries: the controller's monotonic clock reading,
// in seconds, when it sent the ping.
struct WireClockPing {
    double sentAt = 0;

    // The probe's members as they stand beside the ping's "type".
    WireJSONObject toJSON() const;
    // The probe of a ping body the schema has accepted; none when the body has
    // no "sentAt" (a bare liveness ping).
    static Expected<std::optional<WireClockPing>, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireClockPing&, const WireClockPing&) = default;
};

// How far the phone's clock is from the controller's, from one probe answer.
struct WireClockMeasurement {
    // Phone clock minus controller clock, in seconds.
    double offset = 0;
    // Half the network round trip: how far the offset may be off.
    double uncertainty = 0;

    friend bool operator==(const WireClockMeasurement&, const WireClockMeasurement&) = default;
};

// A phone's answer to a clock probe, all in seconds.
struct WireClockPong {
    // An answer belongs to a probe when its sentAt is this close to the
    // probe's: a phone need not echo the reading to the last bit.
    static constexpr double matchTolerance = 0.000001;

    // The probe's sentAt, returned unchanged.
    double sentAt = 0;
    // The phone's clock when the ping arrived and when the pong left.
    double receivedAt = 0;
    double repliedAt = 0;

    bool answers(double probeSentAt) const;

    // The offset and its uncertainty, given the controller's clock reading when
    // the pong arrived: none when the phone's readings run backwards, the pong
    // arrived before its ping left, or the round trip comes out negative (the
    // phone claims to have held the ping longer than the whole trip took).
    std::optional<WireClockMeasurement> measure(double arrivedAt) const;

    // The answer's members as they stand beside the pong's "type".
    WireJSONObject toJSON() const;
    // The answer of a pong body the schema has accepted; none unless all
    // three readings are there.
    static Expected<std::optional<WireClockPong>, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireClockPong&, const WireClockPong&) = default;
};

}  // namespace vesk
