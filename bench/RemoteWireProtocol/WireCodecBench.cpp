/*
 * Times encoding and decoding of framed wire messages, apart and as a round trip. The benchmark
 * argument is an index into one table of sample frames, built on first use. Encoding and decoding
 * use the same baseline tables, and a sample that fails to decode stops the process rather than
 * yield a time.
 */
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/WireFrameSamples.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace vesk;

// Keeps the frame with the role that sends it, because decoding is given the sender as well as the
// bytes.
struct Sample {
    const char* name;
    WireFrame frame;
    WireRole sender;
};

// The index is not checked: it must be 0 to 3, as the registrations at the end keep it.
const Sample& sample(std::int64_t index) {
    static const Sample samples[] = {
        {"command request", vesk::testing::sampleCommandRequestFrame(), WireRole::controller},
        {"receipt", vesk::testing::sampleReceiptFrame(), WireRole::phone},
        {"full state", vesk::testing::sampleStateFrame(), WireRole::phone},
        {"full rundown page", vesk::testing::sampleRundownFrame(), WireRole::phone},
    };
    return samples[index];
}

// The explicit move is needed: *bytes is a reference into the optional, so a plain return would
// copy the buffer.
Bytes encoded(const Sample& s) {
    auto bytes = WireCodec::encodeFramedWithTables(s.frame, WireTableSet::baseline());
    if (!bytes) std::abort();
    return std::move(*bytes);
}

void label(benchmark::State& state, const Sample& s, std::size_t byteCount) {
    state.SetLabel(s.name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * byteCount));
}

// What a link does to send a frame: the framed canonical body, checked.
void BM_WireCodecEncode(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    for (auto _ : state) {
        auto bytes = WireCodec::encodeFramedWithTables(s.frame, WireTableSet::baseline());
        benchmark::DoNotOptimize(bytes);
    }
    // Encodes once more, after the loop, just to learn the frame's size.
    label(state, s, encoded(s).size());
}

// What a link does with a received frame: prefix, strict parse, sender and
// cap, schema, record.
void BM_WireCodecDecode(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    const Bytes bytes = encoded(s);
    for (auto _ : state) {
        auto frame = WireCodec::decodeFramedWithTables(bytes, s.sender, WireTableSet::baseline());
        // The result has two levels, and both must hold before a frame has come out.
        if (!frame || !*frame) std::abort();
        benchmark::DoNotOptimize(frame);
    }
    label(state, s, bytes.size());
}

// A frame out and back in again: what one press costs the two ends together.
[[gnu::noinline]] bool roundTripOnce(const Sample& s) {
    auto bytes = WireCodec::encodeFramedWithTables(s.frame, WireTableSet::baseline());
    if (!bytes) return false;
    auto frame = WireCodec::decodeFramedWithTables(*bytes, s.sender, WireTableSet::baseline());
    return frame && *frame;
}

void BM_WireCodecRoundTrip(benchmark::State& state) {
    const Sample& s = sample(state.range(0));
    for (auto _ : state) {
        if (!roundTripOnce(s)) std::abort();
    }
    // The frame's bytes count once per round trip, though they are both written and read.
    label(state, s, encoded(s).size());
}

BENCHMARK(BM_WireCodecEncode)->DenseRange(0, 3);
BENCHMARK(BM_WireCodecDecode)->DenseRange(0, 3);
// Only the command request (0) and the full state (2) make the round trip.
BENCHMARK(BM_WireCodecRoundTrip)->Arg(0)->Arg(2);

}  // namespace
