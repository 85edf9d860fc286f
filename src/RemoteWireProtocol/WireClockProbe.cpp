/*
 * Carries clock readings to and from JSON and turns one ping and pong exchange into an estimate of
 * the offset between two clocks. The pong returns the ping's reading, so answers can pair the two
 * before measure combines the pong's three readings with the arrival time.
 */
#include "RemoteWireProtocol/WireClockProbe.hpp"

#include "RemoteWireProtocol/WireJSONReader.hpp"

#include <cmath>

namespace vesk {

WireJSONObject WireClockPing::toJSON() const {
    return WireJSONObject{{"sentAt", sentAt}};
}

Expected<std::optional<WireClockPing>, WireDecodingError> WireClockPing::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    if (reader.failure()) return Unexpected(*reader.failure());
    if (reader.member("sentAt") == nullptr) return std::optional<WireClockPing>();
    WireClockPing ping;
    reader.read("sentAt", ping.sentAt);
    return reader.finish(std::optional(ping));
}

bool WireClockPong::answers(double probeSentAt) const {
    // A NaN on either side makes the comparison false, so it matches no probe.
    return std::abs(sentAt - probeSentAt) <= matchTolerance;
}

std::optional<WireClockMeasurement> WireClockPong::measure(double arrivedAt) const {
    // Written so that a NaN anywhere fails the test rather than passing it.
    if (!(receivedAt <= repliedAt) || !(sentAt <= arrivedAt)) return std::nullopt;
    // The time the phone held the ping is taken off, leaving only the time on the wire.
    const double roundTrip = (arrivedAt - sentAt) - (repliedAt - receivedAt);
    if (!(roundTrip >= 0)) return std::nullopt;
    // Averaging the two legs cancels the delay if both took equally long. Sent 10, received 110.2,
    // replied 110.3, arrived 10.5: offset (100.2 + 99.8) / 2 = 100, uncertainty 0.4 / 2 = 0.2.
    return WireClockMeasurement{
        .offset = ((receivedAt - sentAt) + (repliedAt - arrivedAt)) / 2,
        .uncertainty = roundTrip / 2,
    };
}

WireJSONObject WireClockPong::toJSON() const {
    return WireJSONObject{{"sentAt", sentAt}, {"receivedAt", receivedAt}, {"repliedAt", repliedAt}};
}

Expected<std::optional<WireClockPong>, WireDecodingError> WireClockPong::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    if (reader.failure()) return Unexpected(*reader.failure());
    for (const char* key : {"sentAt", "receivedAt", "repliedAt"}) {
        if (reader.member(key) == nullptr) return std::optional<WireClockPong>();
    }
    WireClockPong pong;
    reader.read("sentAt", pong.sentAt);
    reader.read("receivedAt", pong.receivedAt);
    reader.read("repliedAt", pong.repliedAt);
    return reader.finish(std::optional(pong));
}

}  // namespace vesk
