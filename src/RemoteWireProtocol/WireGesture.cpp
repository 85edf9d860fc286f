/*
 * Converts screen points and touch gestures to and from JSON, with the phase member deciding
 * whether a gesture has points: an ended one carries start and end, a cancelled one only its
 * phase.
 */
#include "RemoteWireProtocol/WireGesture.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

#include <string>

namespace vesk {
namespace {

std::string key(WireGesture::Key key) {
    return std::string(rawValue(key));
}

}  // namespace

WirePoint WirePoint::make(double x, double y) {
    // Each coordinate is limited on its own, so make(1.4, -0.2) gives (1, 0). The last argument is
    // the fallback for a non-finite input.
    return WirePoint{.x = WireClamping::clamp(x, 0, 1, 0), .y = WireClamping::clamp(y, 0, 1, 0)};
}

WireJSONValue WirePoint::toJSON() const {
    return WireJSONObject{{"x", x}, {"y", y}};
}

Expected<WirePoint, WireDecodingError> WirePoint::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WirePoint point;
    reader.read("x", point.x);
    reader.read("y", point.y);
    return reader.finish(std::move(point));
}

WireGesture::Phase WireGesture::phase() const {
    return std::holds_alternative<Ended>(value) ? Phase::ended : Phase::cancelled;
}

WireJSONValue WireGesture::toJSON() const {
    WireJSONObject object{{key(Key::phase), rawValue(phase())}};
    if (const Ended* ended = std::get_if<Ended>(&value)) {
        object.set(key(Key::start), ended->start.toJSON());
        object.set(key(Key::end), ended->end.toJSON());
    }
    return object;
}

Expected<WireGesture, WireDecodingError> WireGesture::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    Phase phase = Phase::cancelled;
    reader.read(key(Key::phase), phase);
    // Leaves before start and end are read, since a cancelled gesture has neither and must not
    // fail for lacking them. After a failed phase read, finish returns that failure instead of the
    // placeholder gesture.
    if (reader.failure() || phase == Phase::cancelled) return reader.finish(WireGesture{Cancelled{}});
    Ended ended;
    reader.read(key(Key::start), ended.start);
    reader.read(key(Key::end), ended.end);
    return reader.finish(WireGesture{ended});
}

}  // namespace vesk
