/*
 * Turns fuzz input into a run of calls on one PeerSession and aborts when a rule is broken. Input
 * hands out the bytes, small builders make frames from them, and the main loop moves the time,
 * makes one call and passes its effects to checkEffects. Memory carries the last sequence numbers
 * between calls, so their order is checked over the whole run. checkSession then examines the
 * session itself after every operation, even one that returned no effects. Whether the session was
 * closed must be read before the call, because the call that closes it still returns effects.
 */
#include "ControllerCore/Engine/PeerSession.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/WireExtensionSamples.hpp"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>

// Drives one session with a script read from the input: frames a phone might
// send (built from a few bytes each, or decoded from raw bodies), ticks, closes
// and queries, at times that mostly move forward by amounts near the session's
// limits. After every call the returned effects must be well formed and agree
// with what the session now holds.
//
// Input: one byte of setup (bit 0 relay route, bit 1 the rig tables, bit 2 the
// rig feature in our hello), then operations of one byte each: the low nibble
// picks the operation, the high nibble how far the time moves first; an
// operation reads the further bytes it needs. Raw bodies are a two-byte
// big-endian length and that many bytes of JSON.

namespace {

using namespace vesk;
using Effect = PeerSession::Effect;
using Effects = PeerSession::Effects;
using Liveness = WireHeartbeat::Liveness;

// The session is opened for this id and fuzzHello sends it too, so the two agree unless the hello
// is spoiled on purpose.
constexpr const char* fuzzPhoneId = "PHONE-1";

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG, and the
// fuzzer records the abort as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// Reads the input front to back. next_ never passes size_, so running out is not an error: an
// operation cut short is completed with zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return next_ >= size_; }
    std::uint8_t take() { return next_ < size_ ? data_[next_++] : 0; }
    // The view points into the fuzzer's buffer and copies nothing, which is enough because that
    // buffer outlives the run.
    ByteView takeBody() {
        const std::size_t announced = static_cast<std::size_t>(take()) << 8 | take();
        // A length larger than what is left is cut to fit: 256 announced with 10 bytes left gives
        // a body of 10.
        const std::size_t length = std::min(announced, size_ - std::min(next_, size_));
        const ByteView body(data_ + next_, length);
        next_ += length;
        return body;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// The modulo makes every byte a valid choice and N follows the table, so entries can be added
// freely. With the nine sequence numbers, byte 10 picks index 1. Adding an entry changes what
// existing inputs mean.
template <typename T, std::size_t N>
T pick(const T (&values)[N], std::uint8_t byte) {
    return values[byte % N];
}

// Steps around the session's limits; the last is a step back, which the
// engine's clock never takes but the session must survive.
constexpr double timeSteps[] = {0, 1e-7, 5e-7, 0.001, 0.1, 0.5, 1, 1.4, 2, 5.9, 6, 9.9, 10, 15, 100, -0.5};
// Small neighbours make repeats and steps back likely: 8 arriving after 100 must not come out as a
// state change.
constexpr std::int64_t sequenceNumbers[] = {0, 1, 2, 3, 7, 8, 100, -1, 9007199254740991};
// Gathers around 64, the most rows fuzzPage puts in a fitting page, and its multiples, with
// negative values for totals and offsets that make no sense.
constexpr std::int64_t pageNumbers[] = {0, 1, 63, 64, 65, 100, 127, 128, 130, 4096, 4097, -1, -64, 32, 192};
// The last two lie near the limits of a double, so adding two of them in fuzzPong can reach
// infinity. checkSession still demands finite samples afterwards.
constexpr double clockReadings[] = {0, 1e-7, 0.01, 0.5, 2, -3, 1e9, 1.7e308, -1.7e308};

// Built once and kept for the life of the process, so the reference handed to each session stays
// valid and later runs skip the setup.
const WireTableSet& fuzzRigTables() {
    static const WireTableSet set = [] {
        WireExtensionTable table = vesk::testing::rigTable();
        // One variant kept off the relay, so the relay's extra check has something to refuse.
        WireVariantDescriptor nearbyOnly = table.states[0];
        // Must stay the same text as the second kind in fuzzExtensionState, or no built frame
        // would name this variant.
        nearbyOnly.kind = "rigLocal";
        nearbyOnly.lanOnly = true;
        table.states.push_back(nearbyOnly);
        auto made = WireTableSet::make(WireSchema::shared(), {table});
        // A failure here means the sample table itself is no longer accepted, whatever the fuzz
        // input was.
        require(made.has_value());
        return std::move(*made);
    }();
    return set;
}

// Bits 0 and 1 choose the features. Bits 2 to 4 hold a number from 0 to 7: 1 to 4 each spoil one
// field, and the rest leave the hello intact, so about half the inputs can get past the handshake.
WireHello fuzzHello(Input& input) {
    const std::uint8_t flags = input.take();
    std::vector<std::string> features;
    if (flags & 1) features.push_back("clock-sync-v1");
    if (flags & 2) features.push_back(vesk::testing::rigFeature);
    WireHello hello = WireHello::make(WireRole::phone, fuzzPhoneId, "Phone", "ios", "1", features, std::nullopt, 1, 1);
    if ((flags & 0x1C) == 0x04) hello.deviceId = "OTHER";
    if ((flags & 0x1C) == 0x08) hello.role = WireRole::controller;
    if ((flags & 0x1C) == 0x0C) hello.protocolVersion = 0;
    if ((flags & 0x1C) == 0x10) hello.minProtocolVersion = 2;
    return hello;
}

// Bits 0 and 1 give no revision, rev:1 or rev:2, the same names fuzzPage uses, so a state can
// match or outdate the rundown being sent. With bit 2 set, the high nibble becomes the step, 0 to
// 15.
WireState fuzzState(Input& input) {
    const std::uint8_t flags = input.take();
    WireState state{.stateSeq = pick(sequenceNumbers, input.take()), .deviceName = "Phone", .surface = "messages"};
    if (flags & 1) state.timelineRevision = flags & 2 ? "rev:2" : "rev:1";
    if (flags & 4) state.step = flags >> 4;
    return state;
}

WireRundownPage fuzzPage(Input& input) {
    const std::uint8_t control = input.take();
    WireRundownPage page{.timelineRevision = control & 1 ? "rev:2" : "rev:1",
                         .sceneName = control & 2 ? std::optional<std::string>("Scene") : std::nullopt,
                         .total = pick(pageNumbers, input.take()),
                         .offset = pick(pageNumbers, input.take()),
                         .beats = {}};
    // The rows this page should hold: total 100 at offset 64 leaves 36, and total 4096 at offset 0
    // is cut to 64. An offset past the total gives 0, not a negative count.
    const std::int64_t fitting = std::max<std::int64_t>(0, std::min<std::int64_t>(page.total - page.offset, 64));
    // The top two bits of control pick the entry, so half the pages have the right count and the
    // others are one row over or one short. For the 36 above that means 37 or 35.
    constexpr std::int64_t adjustments[] = {0, 0, 1, -1};
    const std::int64_t count = std::max<std::int64_t>(0, fitting + adjustments[control >> 6]);
    // Clean rows unless the variant asks for ids that repeat or rows that contradict.
    const std::uint8_t variant = input.take();
    for (std::int64_t i = 0; i < count && i < 80; ++i) {
        WireBeatSummary beat{.id = "b" + std::to_string(page.offset + i), .type = "message"};
        // Variant 128 changes row 6, because 134 % 7 is 1, and names it b4 since 134 % 5 is 4. At
        // offset 0 that repeats the id of row 4. On later pages it repeats an id from an earlier
        // page.
        if ((variant & 0x80) && (variant + i) % 7 == 1) beat.id = "b" + std::to_string((variant + i) % 5);
        // Only the title differs, so a page sent twice can carry the same id with other content.
        // Variant 64 does this to row 4, as 68 % 11 is 2.
        if ((variant & 0x40) && (variant + i) % 11 == 2) beat.title = "Other";
        page.beats.push_back(std::move(beat));
    }
    return page;
}

// A pong made from bytes alone would hardly ever match a probe, so the session's outstanding
// probes are read to answer one of them.
WireFrame fuzzPong(Input& input, const PeerSession& session) {
    const std::uint8_t which = input.take();
    const auto& probes = session.outstandingClockProbes();
    double sentAt = pick(clockReadings, which);
    // Bytes from 0xC0 up skip the probes, which keeps pongs that answer nothing in the mix even
    // while probes are waiting.
    if (!probes.empty() && which < 0xC0) {
        // The step is scaled down to millionths, so the echoed time is exact for step 0 and
        // otherwise misses by at most 0.0001 seconds. This tries how closely an echo must match
        // its probe.
        sentAt = probes[which % probes.size()].seconds() + pick(timeSteps, input.take()) * 1e-6;
    }
    const double receivedAt = sentAt + pick(clockReadings, input.take());
    const double repliedAt = receivedAt + pick(clockReadings, input.take());
    return WireFrame{WireFrame::Pong{WireClockPong{sentAt, receivedAt, repliedAt}}};
}

// Builds the frame directly, without the codec, so the session also meets kinds, tables and bodies
// that decoding might have refused. Bit 2 drops the body's other fields and bit 3 names another
// table.
WireFrame fuzzExtensionState(Input& input) {
    const std::uint8_t flags = input.take();
    static const char* kinds[] = {"rigStatus", "rigLocal", "rigPan", "nope"};
    const std::string kind = kinds[flags & 3];
    std::string body = R"({"angle":10,"kind":")" + kind + R"(","presets":["wide"]})";
    if (flags & 4) body = R"({"kind":")" + kind + R"("})";
    return WireFrame{WireFrame::ExtState{
        WireExtensionState{flags & 8 ? "other" : vesk::testing::rigTableName, pick(sequenceNumbers, input.take()),
                           WireExtensionCommand{kind, Bytes(body.begin(), body.end())}}}};
}

// What the last accepted sequence numbers were, to check that effects only move them forward.
struct Memory {
    // Empty until a state is accepted, so the first one after a hello may carry any number.
    std::optional<std::int64_t> lastStateSeq;
    std::map<std::string, std::int64_t> extensionSeqs;
};

// Checks one call's effects in the order they were returned. fromTick tells whether time or a
// frame or close caused them, which decides the kinds allowed.
void checkEffects(const Effects& effects, bool wasClosed, const PeerSession& session, bool fromTick, Memory& memory) {
    // Closing is final: a closed session ignores frames, ticks and further closes without a single
    // effect.
    if (wasClosed) {
        require(effects.empty());
        require(session.isClosed());
        return;
    }
    bool sawClose = false;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        require(!sawClose);  // a close is always the last effect
        std::visit(
            [&](const auto& effect) {
                using E = std::decay_t<decltype(effect)>;
                if constexpr (std::is_same_v<E, Effect::Send>) {
                    // After start, a session sends nothing but pings.
                    require(std::holds_alternative<WireFrame::Ping>(effect.frame.value));
                } else if constexpr (std::is_same_v<E, Effect::Close>) {
                    sawClose = true;
                    // The reason in the effect and the one kept in the phase must be equal, so a
                    // caller may read either.
                    require(session.phase() == PeerSession::Phase{PeerSession::Phase::Closed{effect.reason}});
                } else if constexpr (std::is_same_v<E, Effect::LivenessChanged>) {
                    // Death of the link is reported as a close, never as a liveness change.
                    require(effect.liveness != Liveness::dead);
                    // Alive again comes first, from a frame; suspect only from a tick.
                    require(effect.liveness == Liveness::alive ? i == 0 && !fromTick : fromTick);
                } else if constexpr (std::is_same_v<E, Effect::HelloAccepted>) {
                    require(!fromTick && session.peerHello() == effect.hello);
                    // A new hello starts the numbering afresh. Without the reset, a phone that
                    // begins again at 1 after reaching 100 would fail the check below.
                    memory.lastStateSeq.reset();
                    memory.extensionSeqs.clear();
                } else if constexpr (std::is_same_v<E, Effect::StateChanged>) {
                    require(!fromTick && session.peerHello().has_value());
                    // Strictly greater, so a state with a repeated number must be dropped by the
                    // session and not reported twice.
                    require(!memory.lastStateSeq || *memory.lastStateSeq < effect.state.stateSeq);
                    memory.lastStateSeq = effect.state.stateSeq;
                } else if constexpr (std::is_same_v<E, Effect::BecameOperable>) {
                    // Must directly follow the state that made the session operable, so a caller
                    // handling effects in order already has that state.
                    require(i > 0 && std::holds_alternative<Effect::StateChanged>(effects[i - 1].value));
                    require(session.isLive());
                } else if constexpr (std::is_same_v<E, Effect::RundownChanged>) {
                    require(!fromTick && session.rundown() == effect.rundown);
                    require(static_cast<std::int64_t>(effect.rundown.beats.size()) <= WireRundown::maxBeats);
                } else if constexpr (std::is_same_v<E, Effect::ExtensionState>) {
                    // Each table counts on its own: 3 for one table says nothing about the next
                    // number of another.
                    const auto last = memory.extensionSeqs.find(effect.state.table);
                    require(last == memory.extensionSeqs.end() || last->second < effect.state.seq);
                    memory.extensionSeqs[effect.state.table] = effect.state.seq;
                } else {
                    // Stops the build when a new kind of effect is added, so it can't slip through
                    // here without a rule of its own.
                    static_assert(std::is_same_v<E, Effect::Receipt> || std::is_same_v<E, Effect::RequestResync>);
                    require(!fromTick);
                }
            },
            effects[i].value);
    }
    // Holds both ways: no close effect without a closed session, and no session that closes
    // without saying so.
    require(sawClose == session.isClosed());
}

// Rules that hold between calls, whatever came before. It only reads, so it can run after every
// operation, on a closed session too.
void checkSession(const PeerSession& session, ControllerInstant now) {
    require(session.liveness() != Liveness::dead);
    require(session.clockSamples().size() <= PeerSession::samplesKept);
    for (const auto& sample : session.clockSamples()) {
        require(std::isfinite(sample.offset) && std::isfinite(sample.uncertainty) && sample.uncertainty >= 0);
    }
    const auto estimate = session.clockEstimate(now);
    // Three fresh samples are the threshold in both directions: with two there must be no
    // estimate, with three there must be one.
    require(estimate.has_value() == (session.freshClockSampleCount(now) >= 3));
    if (const auto sample = session.clockSample(now)) {
        // The single sample shares the estimate's offset and may only widen its uncertainty, never
        // claim to be more exact.
        require(sample->phoneOffset == estimate->offset && sample->uncertainty >= estimate->uncertainty);
    }
    if (const auto timing = session.cueTiming(now, now)) {
        require(std::isfinite(timing->uncertainty) && timing->uncertainty >= 0 &&
                timing->uncertainty <= PeerSession::cueUncertaintyCap);
        require(!std::isnan(timing->phoneOffset));
    }
    if (const auto rundown = session.currentRundown()) {
        // A rundown counts as current only while the latest state names the same revision. Once a
        // state moves to rev:2, one assembled for rev:1 must not be returned here.
        require(session.state() && session.state()->timelineRevision == rundown->timelineRevision);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t setup = input.take();
    const PhoneID phone{setup & 1 ? PhoneID::Route::relay : PhoneID::Route::lan, fuzzPhoneId};
    // The tables, our feature and the phone's feature are chosen independently, so the session
    // also meets sides that disagree about the rig.
    const WireTableSet& tables = setup & 2 ? fuzzRigTables() : WireTableSet::baseline();
    std::vector<std::string> ours(WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end());
    if (setup & 4) ours.push_back(vesk::testing::rigFeature);
    const WireHello local =
        WireHello::make(WireRole::controller, "CONTROLLER", "Desk", "linux", "1", ours, std::nullopt, 1, 1);

    PeerSession session(phone, local, std::nullopt, tables);
    ControllerInstant now(0);
    const Effects started = session.start(now);
    // The opening is fixed: exactly one effect, our own hello, unchanged. It is checked here
    // because checkEffects allows no sent frame but a ping.
    require(started == Effects{Effect{Effect::Send{WireFrame{WireFrame::Hello{local}}}}});
    Memory memory;

    // Ends for every input, since each round takes at least the operation byte.
    while (!input.done()) {
        const std::uint8_t op = input.take();
        // The high nibble is 0 to 15 and the table has sixteen entries, so no modulo is needed.
        now = now.advanced(timeSteps[op >> 4]);
        const bool wasClosed = session.isClosed();
        std::optional<WireFrame> frame;
        switch (op & 0x0F) {
            case 0: {
                const Effects effects = session.tick(now);
                checkEffects(effects, wasClosed, session, true, memory);
                break;
            }
            case 1:
                frame = WireFrame{WireFrame::Hello{fuzzHello(input)}};
                break;
            case 2:
                frame = WireFrame{WireFrame::State{fuzzState(input)}};
                break;
            case 3:
                frame = WireFrame{WireFrame::Rundown{fuzzPage(input)}};
                break;
            case 4:
                frame = WireFrame{WireFrame::CommandReceipt{WireReceipt{"CMD", WireOutcome{WireOutcome::Declined{}}}}};
                break;
            case 5:
                frame = fuzzPong(input, session);
                break;
            case 6:
                frame = WireFrame{WireFrame::Pong{}};
                break;
            case 7:
                frame = WireFrame{WireFrame::Ping{}};
                break;
            case 8:
                frame = WireFrame{WireFrame::CommandRequest{}};
                break;
            case 9:
                frame = WireFrame{WireFrame::ExtCommandRequest{}};
                break;
            case 10:
                frame = fuzzExtensionState(input);
                break;
            case 11: {
                const Effects effects = session.close(PeerSessionClose::local("Closed."));
                checkEffects(effects, wasClosed, session, false, memory);
                require(session.isClosed());
                break;
            }
            case 12:
                session.resetRundownAssembly();
                // Dropping the collected rows returns no effects, so the assembler is looked at
                // directly.
                require(session.assembler().rows.empty());
                break;
            case 13: {
                // Decoded as coming from a phone and with the session's own tables. A body that
                // fails to decode leaves frame empty, and only checkSession runs.
                auto decoded = WireCodec::decodeWithTables(input.takeBody(), WireRole::phone, tables);
                if (decoded) frame = std::move(*decoded);
                break;
            }
            // Operations 14 and 15 only move the time, so the next call sees two steps added
            // together.
            default:
                break;
        }
        if (frame) {
            const Effects effects = session.receive(*frame, now);
            checkEffects(effects, wasClosed, session, false, memory);
        }
        checkSession(session, now);
    }
    return 0;
}
