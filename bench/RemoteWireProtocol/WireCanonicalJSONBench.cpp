/*
 * Times canonical JSON parsing and writing on two documents, next to nlohmann-json and, where the
 * build turns them on, simdjson and RapidJSON. Both documents are first written by the canonical
 * writer, so the libraries read the same bytes. The benchmark argument picks the document: 0 for
 * the small command request, 1 for the larger state. Most benchmarks time one library in one
 * direction, with the setup ahead of the loop. One further benchmark alternates the wire code and
 * nlohmann-json within an iteration and reports their ratio.
 */
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#if VESK_BENCH_HAS_SIMDJSON
#include <simdjson.h>
#endif
#if VESK_BENCH_HAS_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace vesk;

// The same depth goes to the parses and writes of the wire code, so both directions work under one
// setting. The deepest sample nests four containers: the state, vfxMarks, marks and a single mark.
constexpr std::int64_t wireDepth = 8;

// Stops the process when a sample can't be written, since a benchmark over a missing body would
// report a meaningless time.
Bytes canonical(const WireJSONValue& value) {
    std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, wireDepth);
    if (!bytes) std::abort();
    return *bytes;
}

// A GO request with its cue timing, as the controller sends it.
const Bytes& commandRequestBody() {
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    // The benchmarks fetch it ahead of their loops, which keeps the building out of the timings.
    static const Bytes body = canonical(WireJSONObject{
        {"type", "commandRequest"},
        {"id", "5F0B8C2E-8D4A-4C59-9B0E-3C1F7A2D9E64"},
        {"command",
         WireJSONObject{
             {"kind", "go"},
             {"expectedBeatId", "beat-12"},
             {"expectedStep", 42},
             {"expectedTimelineRevision", "rev-3f2a9c"},
             {"cue", WireJSONObject{{"pressedAt", 1234.5678125}, {"phoneOffset", -0.0123}, {"uncertainty", 0.004}}}}},
    });
    return body;
}

// A phone's full state with its telemetry, about 6 KB.
const Bytes& stateBody() {
    // The lambda runs once, on first use, because a static needs one initializer and the marks
    // need a loop.
    static const Bytes body = [] {
        WireJSONArray marks;
        for (int i = 0; i < 56; ++i) {
            // The index varies the values: i = 55 gives x 0.815, y 0.265 and size 24, and every
            // third mark, starting with mark 0, is not visible. The escapes in the label are the
            // three UTF-8 bytes of a dash, so the text is not pure ASCII; the space after them
            // also ends the last hex escape.
            marks.push_back(WireJSONObject{{"id", "mark-" + std::to_string(i)},
                                           {"x", 0.013 * i + 0.1},
                                           {"y", 0.87 - 0.011 * i},
                                           {"size", 24 + i % 5},
                                           {"visible", i % 3 != 0},
                                           {"label", "Marker \xE2\x80\x94 " + std::to_string(i)}});
        }
        // The quotes inside sceneName have to be escaped in JSON, so this body also covers strings
        // that can't be copied straight through.
        return canonical(WireJSONObject{
            {"type", "state"},
            {"stateSeq", 18231},
            {"deviceName", "Hero phone \xE2\x80\x94 Lisa"},
            {"sceneName", "Scene 14: \"The call\" (night)"},
            {"timelineRevision", "rev-3f2a9c"},
            {"step", 42},
            {"beatIndex", 11},
            {"beatCount", 37},
            {"currentBeatId", "beat-11"},
            {"nextBeatId", "beat-12"},
            {"surface", "messages"},
            {"textSizePercent", 120},
            {"isBlackScreen", false},
            {"isBlackOverlay", false},
            {"takeState", "recording"},
            {"takeID", "take-0017"},
            {"recordFrameRate", 23.976},
            {"hasAdvancedFromSceneStart", true},
            {"batteryLevel", 0.83},
            {"isCharging", false},
            {"isMuted", true},
            {"keyboardClicks", false},
            {"brightness", 0.75},
            {"colorGrading",
             WireJSONObject{
                 {"exposure", 0.25}, {"contrast", 1.1}, {"saturation", 0.9}, {"temperature", -120}, {"tint", 4.5}}},
            {"isVFXMode", true},
            {"vfxSettings", WireJSONObject{{"markerStyle", "cross"}, {"markerSize", 24}, {"spacing", 0.2}}},
            {"streamSettings", WireJSONObject{{"quality", "high"}, {"frameRate", 30}}},
            {"maps", WireJSONObject{{"routeId", "route-2"},
                                    {"progress", 0.4375},
                                    {"speed", 1.5},
                                    {"isPaused", false},
                                    {"elapsed", 93.25},
                                    {"duration", 213.0}}},
            {"vfxMarks", WireJSONObject{{"marks", marks}, {"revision", 7}}},
        });
    }();
    return body;
}

// Any argument other than 0 gives the state, so a new document needs a new case here and in the
// label texts.
const Bytes& bodyFor(const benchmark::State& state) {
    return state.range(0) == 0 ? commandRequestBody() : stateBody();
}

// Call it after the loop, when iterations() holds the final count. Throughput is counted in
// canonical body bytes for parsers and writers alike: 1000 iterations over a 6000-byte body make
// 6,000,000 bytes, whatever length a library's own output has.
void label(benchmark::State& state, const Bytes& body) {
    state.SetLabel(state.range(0) == 0 ? "command request" : "state");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// Each library's work for one document sits in a function of its own, kept
// out of line, so that an instruction count per call (callgrind) compares like
// with like when the machine is too busy for timings.
[[gnu::noinline]] std::optional<WireJSONValue> wireParseOnce(const Bytes& body) {
    return WireCanonicalJSON::parse(body, wireDepth, false);
}

[[gnu::noinline]] std::optional<Bytes> wireWriteOnce(const WireJSONValue& value) {
    return WireCanonicalJSON::canonicalData(value, wireDepth);
}

// Needs no result check: with its default arguments nlohmann's parse throws on malformed input.
[[gnu::noinline]] nlohmann::json nlohmannParseOnce(const Bytes& body) {
    return nlohmann::json::parse(body.begin(), body.end());
}

// Without an indent argument dump() writes compact text, which is the fair match for the canonical
// form.
[[gnu::noinline]] std::string nlohmannDumpOnce(const nlohmann::json& value) {
    return value.dump();
}

// The value is created and destroyed inside the loop, so the time covers freeing the tree as well
// as building it.
void WireCanonicalJSONStrictParse(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    for (auto _ : state) {
        std::optional<WireJSONValue> value = wireParseOnce(body);
        if (!value) std::abort();
        benchmark::DoNotOptimize(value);
    }
    label(state, body);
}

// The parse happens once, ahead of the loop, so only the writing is timed.
void WireCanonicalJSONWrite(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    const WireJSONValue value = *WireCanonicalJSON::parse(body, wireDepth, false);
    for (auto _ : state) {
        std::optional<Bytes> bytes = wireWriteOnce(value);
        benchmark::DoNotOptimize(bytes);
    }
    label(state, body);
}

void NlohmannParse(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    for (auto _ : state) {
        nlohmann::json value = nlohmannParseOnce(body);
        benchmark::DoNotOptimize(value);
    }
    label(state, body);
}

// Starts from the same canonical bytes as the wire writer, so both write the same content.
void NlohmannDump(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    const nlohmann::json value = nlohmann::json::parse(body.begin(), body.end());
    for (auto _ : state) {
        std::string text = nlohmannDumpOnce(value);
        benchmark::DoNotOptimize(text);
    }
    label(state, body);
}

// Registered in pairs, parse with parse and write with write, so that the figures to compare are
// printed close together.
BENCHMARK(WireCanonicalJSONStrictParse)->Arg(0)->Arg(1);
BENCHMARK(NlohmannParse)->Arg(0)->Arg(1);
BENCHMARK(WireCanonicalJSONWrite)->Arg(0)->Arg(1);
BENCHMARK(NlohmannDump)->Arg(0)->Arg(1);

// The wire's writer and parser against nlohmann-json's, in turns of a few
// dozen documents each, so that both see the same machine at the same moment:
// on a shared machine, benchmarks run one after the other can differ by more
// than the ratio being looked for. Reports how many times faster ours is.
constexpr int documentsPerTurn = 32;

// Takes a steady clock because a wall clock may be adjusted during a turn and give a wrong or
// negative time.
double secondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// One iteration is four turns of 32 documents, 128 in all, and each turn adds to its own sum. The
// time the framework prints spans all four, so the counters are the figures to read.
void WireCanonicalJSONVersusNlohmann(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    const WireJSONValue wireValue = *WireCanonicalJSON::parse(body, wireDepth, false);
    const nlohmann::json nlohmannValue = nlohmann::json::parse(body.begin(), body.end());
    double wireWrite = 0;
    double nlohmannWrite = 0;
    double wireParse = 0;
    double nlohmannParse = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        // The result is a temporary, so freeing it counts towards the turn, for both libraries.
        for (int i = 0; i < documentsPerTurn; ++i) benchmark::DoNotOptimize(wireWriteOnce(wireValue));
        wireWrite += secondsSince(started);
        started = std::chrono::steady_clock::now();
        for (int i = 0; i < documentsPerTurn; ++i) benchmark::DoNotOptimize(nlohmannDumpOnce(nlohmannValue));
        nlohmannWrite += secondsSince(started);
        started = std::chrono::steady_clock::now();
        for (int i = 0; i < documentsPerTurn; ++i) benchmark::DoNotOptimize(wireParseOnce(body));
        wireParse += secondsSince(started);
        started = std::chrono::steady_clock::now();
        for (int i = 0; i < documentsPerTurn; ++i) benchmark::DoNotOptimize(nlohmannParseOnce(body));
        nlohmannParse += secondsSince(started);
    }
    // Documents per library and direction, not the total: 100 iterations make 3200, and 0.0064 s
    // of writing then gives 2 µs each.
    const double documents = static_cast<double>(state.iterations()) * documentsPerTurn;
    state.counters["write_us"] = wireWrite / documents * 1e6;
    // Both sides handled the same number of documents, so the plain sums can be divided. Their
    // time is on top: 0.03 s against 0.01 s reads 3, and below 1 the wire code is the slower one.
    state.counters["write_x_faster"] = nlohmannWrite / wireWrite;
    state.counters["parse_us"] = wireParse / documents * 1e6;
    state.counters["parse_x_faster"] = nlohmannParse / wireParse;
    // Sets only the name, not label()'s byte rate, since an iteration handles the body many times
    // and in both directions.
    state.SetLabel(state.range(0) == 0 ? "command request" : "state");
}

BENCHMARK(WireCanonicalJSONVersusNlohmann)->Arg(0)->Arg(1);

#if VESK_BENCH_HAS_SIMDJSON
// simdjson's DOM parser, reused from one document to the next as it is meant
// to be, and its minifying writer.
[[gnu::noinline]] bool simdjsonParseOnce(simdjson::dom::parser& parser, const simdjson::padded_string& text) {
    // The element points into the parser's memory and is overwritten by the next parse, so only
    // success is returned.
    simdjson::dom::element element;
    return parser.parse(text).get(element) == simdjson::SUCCESS;
}

[[gnu::noinline]] std::string simdjsonWriteOnce(const simdjson::dom::element& element) {
    return simdjson::minify(element);
}

void SimdjsonParse(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    // simdjson may read past the end of its input, so the body is copied once into a padded
    // buffer, outside the timing.
    const simdjson::padded_string text(reinterpret_cast<const char*>(body.data()), body.size());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        if (!simdjsonParseOnce(parser, text)) std::abort();
    }
    label(state, body);
}

void SimdjsonWrite(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    const simdjson::padded_string text(reinterpret_cast<const char*>(body.data()), body.size());
    // Must outlive the element, which refers to the parser's memory, and must not parse again
    // while the loop writes.
    simdjson::dom::parser parser;
    simdjson::dom::element element;
    if (parser.parse(text).get(element) != simdjson::SUCCESS) std::abort();
    for (auto _ : state) {
        std::string written = simdjsonWriteOnce(element);
        benchmark::DoNotOptimize(written);
    }
    label(state, body);
}

BENCHMARK(SimdjsonParse)->Arg(0)->Arg(1);
BENCHMARK(SimdjsonWrite)->Arg(0)->Arg(1);
#endif

#if VESK_BENCH_HAS_RAPIDJSON
// RapidJSON's in-memory document and its compact writer; full-precision
// parsing, as the wire's numbers need.
[[gnu::noinline]] bool rapidjsonParseOnce(rapidjson::Document& document, const Bytes& body) {
    // Given a length, so the body needs no terminating zero.
    document.Parse<rapidjson::kParseFullPrecisionFlag>(reinterpret_cast<const char*>(body.data()), body.size());
    return !document.HasParseError();
}

// The buffer starts empty on each call, so its growth is timed, as it is for the writers that
// return a new string.
[[gnu::noinline]] std::size_t rapidjsonWriteOnce(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetSize();
}

void RapidjsonParse(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    for (auto _ : state) {
        // A new document per iteration, so allocating and freeing its memory is part of the time,
        // unlike the reused simdjson parser.
        rapidjson::Document document;
        if (!rapidjsonParseOnce(document, body)) std::abort();
        benchmark::DoNotOptimize(document);
    }
    label(state, body);
}

void RapidjsonWrite(benchmark::State& state) {
    const Bytes& body = bodyFor(state);
    rapidjson::Document document;
    if (!rapidjsonParseOnce(document, body)) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(rapidjsonWriteOnce(document));
    label(state, body);
}

BENCHMARK(RapidjsonParse)->Arg(0)->Arg(1);
BENCHMARK(RapidjsonWrite)->Arg(0)->Arg(1);
#endif

}  // namespace
