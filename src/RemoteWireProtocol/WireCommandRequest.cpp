/*
 * Converts maps targets and cue timing to and from JSON, judges the age of a press, and builds
 * requests under new ids. Each reader fills a default record and leaves it to finish to return
 * that record or the error.
 */
#include "RemoteWireProtocol/WireCommandRequest.hpp"

#include "Foundation/Uuid.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

#include <algorithm>

namespace vesk {

WireJSONValue WireMapsTarget::toJSON() const {
    return WireJSONObject{{"step", step}, {"timelineRevision", timelineRevision}};
}

Expected<WireMapsTarget, WireDecodingError> WireMapsTarget::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireMapsTarget target;
    reader.read("step", target.step);
    reader.read("timelineRevision", target.timelineRevision);
    return reader.finish(std::move(target));
}

bool WireCueTiming::isStale(double phoneNow) const {
    // A press at 100 with offset 5 is 105 on the phone's clock; at 107.4 its age is 2.4.
    const double age = phoneNow - (pressedAt + phoneOffset);
    // An uncertainty of 0.8 counts as 0.5, giving a limit of 2.5. The argument order matters:
    // std::min returns a NaN passed first, which makes the limit NaN too.
    const double limit = freshnessWindow + std::min(uncertainty, maximumUncertainty);
    // Not the same as age > limit: comparisons with NaN are false, and the negation turns that
    // into stale.
    return !(age <= limit);
}

WireJSONValue WireCueTiming::toJSON() const {
    return WireJSONObject{{"phoneOffset", phoneOffset}, {"pressedAt", pressedAt}, {"uncertainty", uncertainty}};
}

Expected<WireCueTiming, WireDecodingError> WireCueTiming::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireCueTiming timing;
    reader.read("phoneOffset", timing.phoneOffset);
    reader.read("pressedAt", timing.pressedAt);
    reader.read("uncertainty", timing.uncertainty);
    return reader.finish(std::move(timing));
}

WireCommandRequest WireCommandRequest::make(WireCommand command, std::optional<WireCueTiming> cueTiming,
                                            std::optional<WireMapsTarget> mapsTarget) {
    return WireCommandRequest{
        .id = Uuid::random().upperText(),
        .command = std::move(command),
        .cueTiming = cueTiming,
        .mapsTarget = std::move(mapsTarget),
    };
}

}  // namespace vesk
