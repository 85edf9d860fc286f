/*
 * Feeds pseudo-random values through the builders and checks that what comes out is fit for the
 * wire. CommandInputs draws the values from one seeded generator; each built record is then
 * written as canonical JSON, parsed again, validated against the shared schema and, for most
 * types, decoded and compared with the original. The first test covers whole command requests
 * together with their receipts, the second covers records of the phone's state. Because all draws
 * share one generator, adding, removing or reordering a draw changes every value after it.
 */
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireMapsTelemetry.hpp"
#include "RemoteWireProtocol/WireReceipt.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireStreamSettings.hpp"
#include "RemoteWireProtocol/WireText.hpp"
#include "RemoteWireProtocol/WireVFXMarksTelemetry.hpp"
#include "support/WireCanonicalRoundTrip.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace vesk {
namespace {

// Random inputs for the builders: wild numbers and texts on purpose, since the
// builders are what keeps them inside the wire's ranges.
class CommandInputs {
public:
    // The engine yields a fixed sequence for a given seed, but the standard leaves the
    // distributions to the library. A failing round can thus be replayed with the same standard
    // library and may look different with another.
    explicit CommandInputs(std::uint64_t commandSeed) : rng_(commandSeed) {}

    bool flag() { return pick(2) == 0; }
    // The count must be at least 1, since 0 - 1 would wrap to the largest size. The upper bound is
    // inclusive, hence count - 1: pick(2) gives 0 or 1.
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng_); }
    double between(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    // This overload includes hi, while the one for doubles stops short of it. Callers must pass
    // two values of the exact type, because a call with plain int literals would be ambiguous
    // between the two.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }

    // A quarter of the draws come from the special values and the rest from three widening ranges.
    // Ordinary values near the limits and far outside them are thus as well covered as NaN and the
    // infinities.
    double anyNumber() {
        constexpr double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       -0.0,
                                       0,
                                       1,
                                       -1,
                                       std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::denorm_min(),
                                       1e21,
                                       1.5e-7};
        switch (pick(4)) {
            case 0:
                return specials[pick(std::size(specials))];
            case 1:
                return between(-2.0, 2.0);
            case 2:
                return between(-500.0, 500.0);
            default:
                return between(-1e12, 1e12);
        }
    }

    std::int64_t anyInteger() {
        switch (pick(3)) {
            case 0:
                return flag() ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
            case 1:
                return between(std::int64_t{-5000}, std::int64_t{5000});
            default:
                // Halving both ends still gives values far beyond any sensible setting, from -2^62
                // to 2^62 - 1.
                return between(std::numeric_limits<std::int64_t>::min() / 2,
                               std::numeric_limits<std::int64_t>::max() / 2);
        }
    }

    // Controls, separators, bidirectional overrides, combining marks, flags
    // and wide characters, to make sanitising and byte caps work.
    std::string anyText() {
        // Pieces are joined whole, so a multi-byte character is never cut here and any cut in the
        // result comes from the code under test. With 0 to 79 pieces the text may also be empty.
        static const char* const pieces[] = {
            "a",
            "Z",
            "7",
            " ",
            "  ",
            "\t",
            "\n",
            "\r\n",
            "\x01",
            "\x7F",
            "\xC2\x85",
            "\xC2\xA0",
            "\xE2\x80\xA8",
            "\xE2\x80\xAE",
            "\xE2\x81\xA6",
            "\xE2\x80\x8F",
            "\xE2\x80\x8B",
            "\xC3\xA9",
            "e\xCC\x81",
            "\xE3\x80\x80",
            "\xE6\xBC\xA2",
            "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
            "\xF0\x9F\x98\x80",
            "\"",
            "\\",
            "/",
            "\xEF\xBB\xBF",
        };
        std::string text;
        const std::size_t count = pick(80);
        for (std::size_t i = 0; i < count; ++i) text += pieces[pick(std::size(pieces))];
        return text;
    }

    std::string anyID() {
        static constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._:-";
        std::string id;
        const std::size_t length = 1 + pick(64);
        for (std::size_t i = 0; i < length; ++i) id += alphabet[pick(alphabet.size())];
        return id;
    }

    // The upper end is 2^53 - 1. Up to there a double holds each integer exactly, so a step
    // survives JSON readers that keep numbers as doubles.
    std::int64_t anyStep() { return between(std::int64_t{0}, std::int64_t{9007199254740991}); }

    // The order in which function arguments are evaluated is unspecified, so which draw lands in
    // which channel depends on the compiler. The checks hold for any order.
    WireColorRGBA anyColor() { return WireColorRGBA::make(anyNumber(), anyNumber(), anyNumber(), anyNumber()); }
    WirePoint anyPoint() { return WirePoint::make(anyNumber(), anyNumber()); }

    WireColorGrading anyGrading() {
        return WireColorGrading::make(anyNumber(), anyNumber(), anyNumber(), anyNumber(), anyNumber(), anyNumber(),
                                      anyNumber());
    }

    WireVFXSettings anyVFXSettings() {
        // The numbers passed to pick here must not exceed the count of cases in each enum. A case
        // added to the enum is not drawn until its number is raised.
        return WireVFXSettings::make(allCases<WireVFXBackgroundPreset>()[pick(6)], anyColor(),
                                     allCases<WireVFXMarkerShape>()[pick(3)], anyColor(), anyNumber(), flag(), flag());
    }

    WireBeatTarget anyTarget() {
        return WireBeatTarget{.expectedBeatId = anyID(), .expectedStep = anyStep(), .timelineRevision = anyID()};
    }

    // Some payloads are filled in directly, with no builder to clamp them, so their draws must
    // already lie in the range the schema accepts: brightness from 0 to 1, text scale from -4 to
    // 4. Wild numbers go only where a make, clamp or sanitize call stands between them and the
    // command.
    WireCommand anyCommand(WireCommandKind kind) {
        switch (kind) {
            case WireCommandKind::go:
                return {WireCommand::Go{anyTarget()}};
            case WireCommandKind::stepBack:
                return {WireCommand::StepBack{anyTarget()}};
            case WireCommandKind::jump:
                return {WireCommand::Jump{anyTarget()}};
            case WireCommandKind::skip:
                return {WireCommand::Skip{anyTarget()}};
            case WireCommandKind::reset:
                return {WireCommand::Reset{anyID()}};
            case WireCommandKind::recordTake:
                return {WireCommand::RecordTake{anyID()}};
            case WireCommandKind::finishTake:
                return {WireCommand::FinishTake{anyID()}};
            case WireCommandKind::setRecordFrameRate:
                return {WireCommand::SetRecordFrameRate{between(23.976, 30.0)}};
            case WireCommandKind::blackScreen:
                return {WireCommand::BlackScreen{flag()}};
            case WireCommandKind::setBrightness:
                return {WireCommand::SetBrightness{between(0.0, 1.0)}};
            case WireCommandKind::setMute:
                return {WireCommand::SetMute{flag()}};
            case WireCommandKind::setKeyboardClicks:
                return {WireCommand::SetKeyboardClicks{flag()}};
            case WireCommandKind::setColorGrading:
                return {WireCommand::SetColorGrading{anyGrading()}};
            case WireCommandKind::adjustTextScale:
                return {WireCommand::AdjustTextScale{between(std::int64_t{-4}, std::int64_t{4})}};
            case WireCommandKind::setVFXMode:
                return {WireCommand::SetVFXMode{flag()}};
            case WireCommandKind::setVFXSettings:
                return {WireCommand::SetVFXSettings{anyVFXSettings()}};
            case WireCommandKind::keyboard: {
                const WireKeyModifiers modifiers(anyInteger());
                std::optional<WireKeyboardEvent> event = WireKeyboardEvent::make(anyText(), modifiers, flag());
                // The keyboard builder may refuse a random text. The space key is the fallback,
                // and it must be accepted, since the event is dereferenced right after.
                if (!event) event = WireKeyboardEvent::make(WireKeyboardEvent::spaceKey, modifiers, false);
                return {WireCommand::Keyboard{*event}};
            }
            case WireCommandKind::touch:
                // makeTouch gives nothing for a gesture it does not accept. An ended gesture is
                // accepted, so the result can be dereferenced.
                return *WireCommand::makeTouch(WireGesture{WireGesture::Ended{anyPoint(), anyPoint()}});
            case WireCommandKind::streamQuality: {
                // The stream settings builder brings three arbitrary integers into range, and the
                // command then copies its results.
                const WireStreamSettings settings = WireStreamSettings::make(anyInteger(), anyInteger(), anyInteger());
                return {WireCommand::StreamQuality{settings.width, settings.fps, settings.quality}};
            }
            case WireCommandKind::mapsSeek:
                return {WireCommand::MapsSeek{between(0.0, 1.0)}};
            case WireCommandKind::mapsSpeed:
                return {WireCommand::MapsSpeed{WireMapsSpeed::clamp(anyNumber())}};
            case WireCommandKind::setDisplayName:
                // Sanitising can leave nothing, for instance when no pieces were drawn, so a fixed
                // name stands in.
                return {WireCommand::SetDisplayName{WireText::sanitize(anyText(), 64).value_or("Phone")}};
            case WireCommandKind::setControlled:
                return {WireCommand::SetControlled{flag()}};
            case WireCommandKind::resync:
            case WireCommandKind::streamStart:
            case WireCommandKind::streamStop:
            case WireCommandKind::mapsPause:
            case WireCommandKind::mapsResume:
                return testing::sampleCommand(kind);
        }
        // The switch lists the kinds without a default, which lets a compiler warn about a kind
        // that was forgotten. This return covers values outside the enum.
        return testing::sampleCommand(kind);
    }

    // Outcomes are drawn without looking at the command they will answer, so many do not fit it.
    // That is wanted: the receipt builder has to deal with them.
    WireOutcome anyOutcome() {
        switch (pick(3)) {
            case 0: {
                if (flag()) return {WireOutcome::Applied{}};
                WireBeatPosition position{.timelineRevision = anyID(), .step = anyStep()};
                if (flag()) position.currentBeatId = anyID();
                if (flag()) position.nextBeatId = anyID();
                if (flag()) position.didSkip = flag();
                return {WireOutcome::Applied{position}};
            }
            case 1:
                return {
                    WireOutcome::Rejected{WireRejection::make(allCases<WireRejection::Code>()[pick(8)], anyText())}};
            default:
                return {WireOutcome::Declined{anyID(),
                                              WireDecline::make(allCases<WireDecline::Code>()[pick(2)], anyText())}};
        }
    }

private:
    std::mt19937_64 rng_;
};

// The value as a receiver gets it: written canonically, read back strictly,
// and the bytes are the one canonical form of what was read.
WireJSONValue received(const WireJSONValue& sent) {
    // On failure a null value is returned after the expectation has been recorded. Callers then
    // hold something that is not an object, and their own checks report it instead of reading a
    // missing result.
    const std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(sent, testing::wireMaxDepth);
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) return nullptr;
    const std::optional<WireJSONValue> parsed = WireCanonicalJSON::parse(*bytes, testing::wireMaxDepth, false);
    EXPECT_TRUE(parsed.has_value());
    if (!parsed) return nullptr;
    // Writing the parsed value again must give the same bytes. This catches a loss in parsing that
    // a single write would not show.
    EXPECT_EQ(WireCanonicalJSON::canonicalData(*parsed, testing::wireMaxDepth), bytes);
    return *parsed;
}

void expectValidFrame(const WireJSONValue& frame) {
    const auto type = WireSchema::shared().validateFrame(frame);
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a result that holds a value.
    EXPECT_TRUE(type.has_value()) << type.error().text();
}

void expectValidObject(const WireJSONValue& value, const char* typeName) {
    const auto valid = WireSchema::shared().validateValue(
        value, WireSchema::FieldType{WireSchema::FieldType::Object{typeName}}, typeName);
    EXPECT_TRUE(valid.has_value()) << valid.error().text();
}

// A fixed seed makes each run repeat the same draws, so a failure does not come and go between
// runs.
constexpr std::uint64_t commandSeed = 0x5EED'C0DE'2024;
// Spread over 28 kinds, 2000 rounds give each kind about 71 commands.
constexpr int commandRounds = 2000;

TEST(WireCommandProperty, BuiltRequestsAreCanonicalSchemaValidAndReadBackEqual) {
    CommandInputs inputs(commandSeed);
    for (int round = 0; round < commandRounds; ++round) {
        const WireCommandKind kind = allCases<WireCommandKind>()[inputs.pick(28)];
        std::optional<WireCueTiming> cue;
        if (requiresCueTiming(kind)) {
            cue = WireCueTiming{.pressedAt = inputs.between(0.0, 1e9),
                                .phoneOffset = inputs.between(-1e9, 1e9),
                                .uncertainty = inputs.between(0.0, WireCueTiming::maximumUncertainty)};
        }
        std::optional<WireMapsTarget> maps;
        // The maps target is attached by coin toss, whatever the kind, so the schema has to accept
        // it beside any command.
        if (inputs.flag()) maps = WireMapsTarget{inputs.anyID(), inputs.anyStep()};
        // The request id is made fresh by make and does not come from the seed, so frames differ
        // in their id from run to run.
        const WireCommandRequest request = WireCommandRequest::make(inputs.anyCommand(kind), cue, maps);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::string(rawValue(kind)));

        const WireJSONValue frame = received(testing::commandRequestFrame(request));
        expectValidFrame(frame);
        const WireJSONObject* object = frame.object();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(WireCommand::fromJSON(*object->find("command")), request.command);
        if (cue) {
            EXPECT_EQ(WireCueTiming::fromJSON(*object->find("cueTiming")), *cue);
        }
        if (maps) {
            EXPECT_EQ(WireMapsTarget::fromJSON(*object->find("mapsTarget")), *maps);
        }

        // A go may be paired here with Applied that has no position, or with another outcome it
        // does not allow. forRequest must turn such pairs into something permitted, which the next
        // line checks before the receipt is sent through the schema.
        const WireReceipt receipt = WireReceipt::forRequest(request, inputs.anyOutcome());
        EXPECT_TRUE(receipt.outcome.permittedForKind(kind));
        const WireJSONValue receiptFrame = received(WireJSONObject{
            {"type", "commandReceipt"}, {"id", receipt.commandID}, {"outcome", receipt.outcome.toJSON()}});
        expectValidFrame(receiptFrame);
        if (const WireJSONObject* receiptObject = receiptFrame.object()) {
            EXPECT_EQ(WireOutcome::fromJSON(*receiptObject->find("outcome")), receipt.outcome);
        }
        // Stopping at the first bad round keeps the log to one case, with its round and kind named
        // by the trace.
        if (HasFailure()) break;
    }
}

// The records that only the phone's state carries go through the same check
// against their schema types.
TEST(WireCommandProperty, BuiltStateRecordsAreSchemaValidAndReadBackEqual) {
    // A different seed gives this test its own sequence instead of the opening draws of the first
    // one.
    CommandInputs inputs(commandSeed + 1);
    for (int round = 0; round < commandRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const WireStreamSettings stream =
            WireStreamSettings::make(inputs.anyInteger(), inputs.anyInteger(), inputs.anyInteger());
        const WireJSONValue streamJSON = received(stream.toJSON());
        expectValidObject(streamJSON, "StreamSettings");
        EXPECT_EQ(WireStreamSettings::fromJSON(streamJSON), stream);

        const std::optional<double> speed = inputs.flag() ? std::optional(inputs.anyNumber()) : std::nullopt;
        // The read-back comparison also shows that make replaces NaN: a NaN left in the record
        // would not equal itself, and JSON has no way to write one.
        const WireMapsTelemetry maps = WireMapsTelemetry::make(inputs.flag(), inputs.anyNumber(), speed);
        const WireJSONValue mapsJSON = received(maps.toJSON());
        expectValidObject(mapsJSON, "MapsTelemetry");
        EXPECT_EQ(WireMapsTelemetry::fromJSON(mapsJSON), maps);

        const WireVFXMarksTelemetry marks =
            WireVFXMarksTelemetry::make(inputs.anyInteger() % 3000, inputs.anyInteger() % 3000, inputs.flag());
        const WireJSONValue marksJSON = received(marks.toJSON());
        expectValidObject(marksJSON, "VFXMarksTelemetry");
        EXPECT_EQ(WireVFXMarksTelemetry::fromJSON(marksJSON), marks);

        // These two are checked against the schema only and are not decoded and compared here.
        const WireColorGrading grading = inputs.anyGrading();
        expectValidObject(received(grading.toJSON()), "ColorGrading");
        const WireVFXSettings vfx = inputs.anyVFXSettings();
        expectValidObject(received(vfx.toJSON()), "VFXSettings");
    }
}

}  // namespace
}  // namespace vesk
