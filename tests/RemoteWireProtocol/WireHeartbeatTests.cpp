/*
 * Pins down how a link is judged by its silence and how the clock probe carried on ping and pong
 * is measured, matched and decoded. The liveness tests give a transport and a silence and expect a
 * verdict; the pong tests combine the three readings inside a pong with the arrival time known to
 * the sender. The last test takes bodies through the schema check and then the decoder, and ends
 * with a pong sent and read back.
 */
#include "RemoteWireProtocol/WireClockProbe.hpp"
#include "RemoteWireProtocol/WireHeartbeat.hpp"
#include "support/WireFrameBodies.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace vesk {
namespace {

using WireHeartbeat::Liveness;
using WireHeartbeat::Transport;

// Ordered comparisons with NaN are false, so a check written only as silence >= limit would take
// it for a live link.
constexpr double heartbeatNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(WireHeartbeat, LivenessThresholdsCountFromTheMomentTheyAreReached) {
    // Limits are inclusive: relay is suspect at exactly 6 and dead at exactly 15, while lan goes
    // from alive straight to dead at 6. A finite negative silence counts as alive.
    const struct {
        Transport transport;
        double silence;
        Liveness expected;
    } cases[] = {
        {Transport::relay, 0, Liveness::alive},   {Transport::relay, 5.9, Liveness::alive},
        {Transport::relay, 6, Liveness::suspect}, {Transport::relay, 14.9, Liveness::suspect},
        {Transport::relay, 15, Liveness::dead},   {Transport::relay, 3600, Liveness::dead},
        {Transport::lan, 0, Liveness::alive},     {Transport::lan, 5.9, Liveness::alive},
        {Transport::lan, 6, Liveness::dead},      {Transport::lan, 14.9, Liveness::dead},
        {Transport::lan, -2, Liveness::alive},    {Transport::relay, -2, Liveness::alive},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WireHeartbeat::liveness(c.transport, c.silence), c.expected)
            << (c.transport == Transport::lan ? "lan " : "relay ") << c.silence;
    }
}

// A silence that cannot be worked out must not keep a link open for ever.
TEST(WireHeartbeat, SilenceThatIsNotAFiniteNumberIsDead) {
    for (const Transport transport : {Transport::lan, Transport::relay}) {
        // Minus infinity lies below each limit and would pass as alive on a plain comparison, as
        // -2 rightly does, so finiteness has to be tested apart from the limits.
        for (const double silence : {heartbeatNaN, -heartbeatNaN, infinity, -infinity}) {
            EXPECT_EQ(WireHeartbeat::liveness(transport, silence), Liveness::dead) << silence;
        }
    }
}

TEST(WireClockPong, MeasuresOffsetAndUncertaintyFromTheFourReadings) {
    struct Case {
        const char* what;
        WireClockPong pong;
        // Read on the same clock as sentAt; receivedAt and repliedAt come from the other device's
        // clock.
        double arrivedAt;
        std::optional<WireClockMeasurement> expected;
    };
    // Offset is ((receivedAt - sentAt) + (repliedAt - arrivedAt)) / 2, in the first row (100.25 +
    // 99.5) / 2 = 99.875. Uncertainty is half the trip without the holding time, (1 - 0.25) / 2 =
    // 0.375. A hold equal to the trip gives 0 and is accepted; a hold of 3 in a trip of 2 would
    // give a negative uncertainty, so there is no measurement.
    const Case cases[] = {
        // Phone 100 s ahead, 0.75 s round trip of which the phone held 0.25 s.
        {"phone ahead", {10, 110.25, 110.5}, 11, WireClockMeasurement{99.875, 0.375}},
        {"phone behind", {500, 20, 20.5}, 501.5, WireClockMeasurement{-480.5, 0.5}},
        {"instant trip", {7, 7, 7}, 7, WireClockMeasurement{0, 0}},
        {"held exactly the whole trip", {10, 50, 52}, 12, WireClockMeasurement{40, 0}},
        {"received after replied", {10, 50.5, 50}, 11, std::nullopt},
        {"arrived before sent", {10, 50, 50}, 9.5, std::nullopt},
        {"held longer than the trip", {10, 50, 53}, 12, std::nullopt},
        {"not a number", {10, heartbeatNaN, 50}, 12, std::nullopt},
        {"arrival not a number", {10, 50, 50}, heartbeatNaN, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pong.measure(c.arrivedAt), c.expected) << c.what;
    }
}

TEST(WireClockPong, AnswersAProbeWithinAMicrosecond) {
    const WireClockPong pong{.sentAt = 12.5, .receivedAt = 1, .repliedAt = 1};
    EXPECT_TRUE(pong.answers(12.5));
    // 0.9 microseconds off in either direction still matches, 2 microseconds does not.
    EXPECT_TRUE(pong.answers(12.5000009));
    EXPECT_TRUE(pong.answers(12.4999991));
    EXPECT_FALSE(pong.answers(12.500002));
    EXPECT_FALSE(pong.answers(heartbeatNaN));
}

TEST(WireClockProbe, FramesCarryAProbeOnlyWhenEveryReadingIsThere) {
    EXPECT_EQ(testing::canonicalText(testing::frameBody("ping", {})), R"({"type":"ping"})");
    EXPECT_EQ(testing::canonicalText(testing::frameBody("ping", WireClockPing{12.5}.toJSON())),
              R"({"sentAt":12.5,"type":"ping"})");

    // Decoding has two layers: the outer result says whether the body could be read, the inner
    // optional whether a whole probe was in it. A partial set of readings passes the schema and
    // gives an empty optional, not an error.
    const struct {
        const char* body;
        std::optional<WireClockPong> expected;
    } pongs[] = {
        {R"({"type":"pong"})", std::nullopt},
        {R"({"type":"pong","sentAt":1,"receivedAt":2})", std::nullopt},
        {R"({"type":"pong","receivedAt":2,"repliedAt":3})", std::nullopt},
        {R"({"type":"pong","sentAt":1,"receivedAt":2,"repliedAt":3})", WireClockPong{1, 2, 3}},
    };
    for (const auto& c : pongs) {
        const WireJSONValue body = wireJSONFromText(c.body);
        ASSERT_TRUE(WireSchema::shared().validateFrame(body).has_value()) << c.body;
        const auto read = WireClockPong::fromJSON(body);
        ASSERT_TRUE(read.has_value()) << c.body;
        EXPECT_EQ(*read, c.expected) << c.body;
    }
    const auto bare = WireClockPing::fromJSON(wireJSONFromText(R"({"type":"ping"})"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(*bare, std::nullopt);
    const auto probe = WireClockPing::fromJSON(wireJSONFromText(R"({"type":"ping","sentAt":0.25})"));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(*probe, WireClockPing{0.25});
    // A reading that is present with the wrong type is an error naming the field, unlike one that
    // is absent.
    EXPECT_EQ(WireClockPing::fromJSON(wireJSONFromText(R"({"sentAt":"soon"})")).error(),
              (WireDecodingError{"sentAt", "expected number"}));

    const WireClockPong answer{.sentAt = 3.5, .receivedAt = 1000.125, .repliedAt = 1000.25};
    const auto received = testing::receivedFrame("pong", answer.toJSON());
    ASSERT_TRUE(received.has_value());
    const auto read = WireClockPong::fromJSON(*received);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, answer);
}

}  // namespace
}  // namespace vesk
