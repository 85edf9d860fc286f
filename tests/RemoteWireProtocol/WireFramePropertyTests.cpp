/*
 * Drives the frame builders with random input and checks that what they build is canonical, valid
 * and reads back equal. FrameInputs draws raw values from one seeded engine and passes them
 * through the builders; testing::receivedFrame then stands for the trip over the wire, and
 * fromJSON gives the value to compare. Hellos and states are also held to a byte limit, and
 * rundown pages are shuffled and put together again by the assembler. Results depend on the order
 * of draws, so adding or moving a draw changes the values after it.
 */
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireRundown.hpp"
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"
#include "support/WireFrameBodies.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>

namespace vesk {
namespace {

// Random builder inputs. Numbers and free texts are wild on purpose, since the
// builders are what brings them into the wire's ranges; ids are drawn from
// the id charset, because the builders take them as given.
class FrameInputs {
public:
    // The seed fixes the engine's stream, so a failing round can be repeated with the same build.
    // Another standard library or compiler may give other values, because the distributions'
    // algorithms and the order of evaluating function arguments are not fixed by the standard.
    explicit FrameInputs(std::uint64_t frameSeed) : rng_(frameSeed) {}

    bool flag() { return pick(2) == 0; }
    // Gives an index from 0 to count - 1. count must be at least 1, since 0 - 1 wraps round to the
    // largest size_t.
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng_); }
    // Both ends are included, and lo must not exceed hi.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }

    template <typename T>
    std::optional<T> maybe(T value) {
        // The value was drawn before this coin toss, so the engine advances past it even when it
        // is dropped.
        return flag() ? std::optional<T>(std::move(value)) : std::nullopt;
    }

    double anyNumber() {
        constexpr double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       -0.0,
                                       0,
                                       1,
                                       std::numeric_limits<double>::denorm_min(),
                                       23.976,
                                       1e21};
        // Half the draws are edge values such as NaN, the infinities and negative zero. The other
        // half fall in -3 to 3, on both sides of 0 and of 1.
        if (flag()) return specials[pick(std::size(specials))];
        return std::uniform_real_distribution<double>(-3, 3)(rng_);
    }

    std::int64_t anyInteger() {
        // Mixes the two 64-bit extremes, which a uniform draw would practically never hit, with
        // small values and the full range.
        switch (pick(3)) {
            case 0:
                return flag() ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
            case 1:
                return between(-5000, 5000);
            default:
                return between(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
        }
    }

    // Controls, separators, bidirectional overrides, combining marks, flags,
    // wide characters and the two characters JSON escapes.
    std::string anyText() {
        // Each piece is made of whole UTF-8 characters, so joining them in any order gives valid
        // UTF-8. Several take more than one byte, and the flag takes eight, so a cut to a byte
        // budget can land inside a character unless the builder minds the boundaries.
        static const char* const pieces[] = {
            "a",
            "Z",
            " ",
            "\t",
            "\n",
            "\x01",
            "\x7F",
            "\xC2\x85",
            "\xC2\xA0",
            "\xE2\x80\xA8",
            "\xE2\x80\xAE",
            "\xE2\x81\xA6",
            "\xC3\xA9",
            "e\xCC\x81",
            "\xE3\x80\x80",
            "\xE6\xBC\xA2",
            "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
            "\"",
            "\\",
            "/",
            "\xEF\xBB\xBF",
            "word",
        };
        std::string text;
        // 0 to 89 pieces: texts run from empty to 89 * 8 = 712 bytes.
        const std::size_t count = pick(90);
        for (std::size_t i = 0; i < count; ++i) text += pieces[pick(std::size(pieces))];
        return text;
    }

    std::string anyID(std::size_t maxLength = 64) {
        static constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._:-";
        std::string id;
        // An id has 1 to maxLength characters, so it is never empty; maxLength must be at least 1.
        const std::size_t length = 1 + pick(maxLength);
        for (std::size_t i = 0; i < length; ++i) id += alphabet[pick(alphabet.size())];
        return id;
    }

    WireColorRGBA anyColor() { return WireColorRGBA::make(anyNumber(), anyNumber(), anyNumber(), anyNumber()); }

    WireHello anyHello() {
        std::vector<std::string> features;
        const std::size_t distinct = pick(33);
        for (std::size_t i = 0; i < distinct; ++i) {
            // A prefix per index keeps at most 32 distinct ids however the rest repeats.
            const std::string id = std::to_string(i) + "-" + anyID(28);
            features.push_back(id);
            // About half the ids go in twice and the shuffle below mixes them, so the builder
            // meets both duplicates and unsorted lists, up to 64 entries in all.
            if (flag()) features.push_back(id);
        }
        std::shuffle(features.begin(), features.end(), rng_);
        const std::int64_t version = between(1, 2147483647);
        // The last argument is drawn from 1 up to version, so it never exceeds it.
        return WireHello::make(flag() ? WireRole::controller : WireRole::phone, anyID(), anyText(), anyID(32),
                               anyText(), std::move(features), maybe(anyID()), version, between(1, version));
    }

    WireState anyState() {
        // Some fields are drawn within bounds, such as step and textSizePercent, while stateSeq
        // and beatIndex span the full 64-bit range. The literal counts, such as pick(5) for
        // takeState, index into case lists: a count must not exceed its list, and cases beyond it
        // are not drawn until it is raised.
        return WireState::make(WireState{
            .stateSeq = anyInteger(),
            .deviceName = anyText(),
            .sceneName = maybe(anyText()),
            .timelineRevision = maybe(anyID()),
            .step = maybe(between(0, 9007199254740991)),
            .beatIndex = anyInteger(),
            .beatCount = maybe(anyInteger()),
            .currentBeatId = maybe(anyID()),
            .nextBeatId = maybe(anyID()),
            .surface = anyID(40),
            .textSizePercent = maybe(between(90, 210)),
            .isBlackScreen = flag(),
            .isBlackOverlay = flag(),
            .takeState = maybe(allCases<WireTakeState>()[pick(5)]),
            .takeID = maybe(anyID()),
            .recordFrameRate = maybe(flag() ? WireTakeRecording::frameRates[pick(4)] : anyNumber() * 30),
            .hasAdvancedFromSceneStart = maybe(flag()),
            .actorTapRefusal = maybe(anyText()),
            .interruptedRingNotice = maybe(anyText()),
            .batteryLevel = maybe(anyNumber()),
            .isCharging = maybe(flag()),
            .isMuted = flag(),
            .keyboardClicks = maybe(flag()),
            .brightness = anyNumber(),
            .colorGrading = WireColorGrading::make(anyNumber(), anyNumber(), anyNumber(), anyNumber() * 100,
                                                   anyNumber(), anyNumber(), anyNumber()),
            .isVFXMode = flag(),
            .vfxSettings = maybe(WireVFXSettings::make(allCases<WireVFXBackgroundPreset>()[pick(6)], anyColor(),
                                                       allCases<WireVFXMarkerShape>()[pick(3)], anyColor(),
                                                       anyNumber() * 100, flag(), flag())),
            .streamSettings = maybe(WireStreamSettings::make(anyInteger(), anyInteger(), anyInteger())),
            .maps = maybe(WireMapsTelemetry::make(flag(), anyNumber(), maybe(anyNumber() * 10))),
            .vfxMarks = maybe(WireVFXMarksTelemetry::make(anyInteger(), anyInteger(), flag())),
            .heldDecline = maybe(WireHeldDecline::make(
                anyID(), anyInteger(), WireDecline::make(allCases<WireDecline::Code>()[pick(2)], anyText()))),
            .inRemoteMode = maybe(flag()),
        });
    }

    // Distinct ids; titles and cue labels cleaned by the builder, with budgets
    // up to the schema's 120 bytes.
    std::vector<WireBeatSummary> anyRundown(std::size_t count) {
        std::vector<WireBeatSummary> rows;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string title = anyText();
            const std::string cue = anyText();
            // The digits before the first dot are the row's index, so two ids differ even if their
            // random tails match. At 4096 rows an id has at most 4 + 1 + 50 = 55 characters.
            rows.push_back(WireBeatSummary::make(std::to_string(i) + "." + anyID(50), anyID(40),
                                                 maybe<std::string_view>(title), maybe<std::string_view>(cue), flag(),
                                                 between(-4, 120)));
        }
        return rows;
    }

    // Lends the engine itself, not a copy, so a shuffle outside the class draws from the same
    // stream and moves it on.
    std::mt19937_64& engine() { return rng_; }

private:
    std::mt19937_64 rng_;
};

// The tests add 0, 1 and 2 to this, so they draw different streams and each gets the same values
// whether run alone or with the others.
constexpr std::uint64_t frameSeed = 0x4E11'0F'5747E;
constexpr int frameRounds = 1500;

// The length of the body's canonical bytes; receivedFrame checks that they
// read back strictly, which only canonical bytes do.
std::size_t canonicalSize(std::string_view type, const WireJSONObject& members) {
    const std::optional<std::string> text = testing::canonicalText(testing::frameBody(type, members));
    EXPECT_TRUE(text.has_value());
    // A size of 0 passes the callers' upper bounds; it is the failure recorded above that ends
    // their loops through HasFailure.
    return text ? text->size() : 0;
}

TEST(WireFrameProperty, BuiltHellosAreCanonicalSchemaValidAndReadBackEqual) {
    FrameInputs inputs(frameSeed);
    // Stops after the first failing round, so the log shows one round, named by the trace, and not
    // up to 1500.
    for (int round = 0; round < frameRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const WireHello hello = inputs.anyHello();
        // The bound has to hold whatever went in, so the builder's limits on texts and features
        // must together keep a hello within 2048 bytes.
        EXPECT_LE(canonicalSize("hello", hello.toJSON()), 2048u);
        const auto received = testing::receivedFrame("hello", hello.toJSON());
        if (received) {
            // Compared with the built hello, not with the raw inputs, which the builder may have
            // changed.
            EXPECT_EQ(WireHello::fromJSON(*received), hello);
        }
    }
}

TEST(WireFrameProperty, BuiltStatesAreCanonicalSchemaValidAndReadBackEqual) {
    FrameInputs inputs(frameSeed + 1);
    for (int round = 0; round < frameRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const WireState state = inputs.anyState();
        EXPECT_LE(canonicalSize("state", state.toJSON()), 8192u);
        const auto received = testing::receivedFrame("state", state.toJSON());
        if (received) {
            // Optional fields are covered as well: one that was absent when built must still be
            // absent after reading.
            EXPECT_EQ(WireState::fromJSON(*received), state);
        }
    }
}

TEST(WireFrameProperty, BuiltPagesAreSchemaValidAndReassembleInAnyOrder) {
    FrameInputs inputs(frameSeed + 2);
    // Rounds 39 and 79 are the two with 4033 to 4096 beats; the rest take 0 to 199, so an empty
    // rundown can occur too. Fewer than 40 rounds would drop the large case.
    for (int round = 0; round < 80 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Mostly a few pages; now and then a rundown at or near the most beats.
        const std::size_t count = round % 40 == 39 ? 4096 - inputs.pick(64) : inputs.pick(200);
        const std::vector<WireBeatSummary> rundown = inputs.anyRundown(count);
        const std::string revision = inputs.anyID();
        const std::string scene = inputs.anyText();
        const auto pages = WireRundown::pages(revision, inputs.maybe<std::string_view>(scene), rundown);
        ASSERT_TRUE(pages.has_value());

        // Collects the pages as read back, not as built, so the assembler works on what a receiver
        // would hold.
        std::vector<WireRundownPage> arriving;
        for (const WireRundownPage& page : *pages) {
            const auto received = testing::receivedFrame("rundown", page.toJSON());
            if (!received) break;
            const auto read = WireRundownPage::fromJSON(*received);
            EXPECT_EQ(read, page);
            if (read) arriving.push_back(*read);
        }
        std::shuffle(arriving.begin(), arriving.end(), inputs.engine());
        // A new assembler for each round, so no pages of an earlier revision are left in it.
        WireRundown::Assembler assembler;
        for (std::size_t i = 0; i < arriving.size(); ++i) {
            const auto result = assembler.accept(arriving[i]);
            // With a single page this is false at once, and that page must complete the rundown by
            // itself.
            if (i + 1 < arriving.size()) {
                EXPECT_EQ(result, WireRundown::Assembler::Result{WireRundown::Assembler::Result::Incomplete{}});
            } else {
                // The rows must come out in their original order although the pages arrived
                // shuffled, so the order has to come from the pages' own content.
                EXPECT_EQ(result, WireRundown::Assembler::Result{WireRundown::Assembler::Result::Complete{rundown}});
            }
        }
    }
}

}  // namespace
}  // namespace vesk
