#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireClockProbe.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireRundownPage.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <cstdlib>
#include <string>

namespace {

using namespace vesk;

void require(bool condition) {
    if (!condition) std::abort();
}

// A body the schema accepts always reads as its record, and the record writes
// back the same body.
template <typename Record>
void roundTrip(const WireJSONValue& body, const std::string& type) {
    const auto record = Record::fromJSON(body);
    require(record.has_value());
    WireJSONObject written = record->toJSON();
    written.set("type", type);
    require(WireJSONValue(written) == body);
}

// Ping and pong read an optional probe: a body holding only some of the pong's
// readings reads as no answer and writes back bare.
template <typename Probe>
void probeRoundTrip(const WireJSONValue& body, const std::string& type) {
    const auto probe = Probe::fromJSON(body);
    require(probe.has_value());
    WireJSONObject written = probe->has_value() ? (*probe)->toJSON() : WireJSONObject{};
    written.set("type", type);
    require(!probe->has_value() || WireJSONValue(written) == body);
    require(probe->has_value() || body.object()->size() <= 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const WireSchema& schema = WireSchema::shared();
    const std::optional<WireJSONValue> body =
        WireCanonicalJSON::parse(ByteView(data, size), schema.maxNestingDepth, false);
    if (!body || body->object() == nullptr) return 0;

    // The same members under each frame type, so that the fuzzer need not find
    // the type names before it can reach the records.
    for (const std::string type : {"hello", "state", "rundown", "ping", "pong"}) {
        WireJSONObject retyped = *body->object();
        retyped.set(schema.frameTag, type);
        const WireJSONValue frame = std::move(retyped);
        if (!schema.validateFrame(frame)) continue;
        if (type == "hello") roundTrip<WireHello>(frame, type);
        if (type == "state") roundTrip<WireState>(frame, type);
        if (type == "rundown") roundTrip<WireRundownPage>(frame, type);
        if (type == "ping") probeRoundTrip<WireClockPing>(frame, type);
        if (type == "pong") probeRoundTrip<WireClockPong>(frame, type);
    }
    return 0;
}
