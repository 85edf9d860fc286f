/*
 * Checks how a brightness the operator has just set stands in for the device's own report until
 * that report catches up. Holds are recorded per phone with a level and a time, prune drops those
 * that are settled or too old, and heldOrReported and readout then prefer a remaining hold to the
 * reported value. Times are passed in by the tests, so no clock is involved.
 */
#include "RemoteSurfaceModel/Model/RemoteBrightnessHolds.hpp"

#include "support/ControllerTestInstants.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace vesk {
namespace {

const PhoneID holdsA{PhoneID::Route::lan, "A"};
const PhoneID holdsB{PhoneID::Route::lan, "B"};

// A connected peer reporting `level`, or reporting nothing.
RemotePeer holdsPeer(const PhoneID& phone, std::optional<double> level) {
    // Without a level the peer has no state at all, which is not the same as a state with some
    // default brightness.
    std::optional<WireState> state;
    if (level) {
        state.emplace();
        state->brightness = *level;
    }
    return RemotePeer::make(phone.description(), std::nullopt, phone.value, "ios",
                            {RemotePeer::ConnectionStatus::Connected{}}, std::nullopt, state, std::nullopt,
                            RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt);
}

TEST(RemoteBrightnessHolds, AHoldStandsUntilTheDeviceReportsItOrItAgesOut) {
    struct Case {
        const char* name;
        std::optional<double> reported;
        double ageSeconds;
        bool stands;
    };
    // The hold is 0.4, recorded at instant 10. A report of 0.4005 is 0.0005 away and settles it,
    // while 0.402 is 0.002 away and does not. The age limit is exclusive: 2.99 seconds stands, 3.0
    // is dropped. A device without a state loses its hold even when it is fresh.
    for (const Case& c : std::vector<Case>{
             {"old report, fresh hold", 0.9, 0.5, true},
             {"reported within the tolerance", 0.4005, 0.5, false},
             {"reported just outside it", 0.402, 0.5, true},
             {"aged just under the limit", 0.9, 2.99, true},
             {"aged out", 0.9, 3.0, false},
             {"device without a state", std::nullopt, 0.5, false},
         }) {
        SCOPED_TRACE(c.name);
        RemoteBrightnessHolds holds;
        holds.record({holdsA}, 0.4, at(10));
        const std::vector<RemotePeer> peers{holdsPeer(holdsA, c.reported)};
        holds.prune(peers, at(10 + c.ageSeconds));
        EXPECT_EQ(holds.count(), c.stands ? 1u : 0u);
        EXPECT_EQ(holds.heldOrReported(peers.front()), c.stands ? std::optional<double>(0.4) : c.reported);
    }
}

TEST(RemoteBrightnessHolds, HoldsTheLevelTheWireSends) {
    RemoteBrightnessHolds holds;
    // The level is limited when it is recorded: 1.7 is held as 1.0, and NaN as 0.0.
    holds.record({holdsA, holdsB}, 1.7, at(0));
    EXPECT_EQ(holds.heldOrReported(holdsPeer(holdsA, 0.2)), 1.0);
    holds.record({holdsA}, std::numeric_limits<double>::quiet_NaN(), at(0));
    EXPECT_EQ(holds.heldOrReported(holdsPeer(holdsA, 0.2)), 0.0);
    EXPECT_EQ(holds.count(), 2u) << "one hold per device, the latest press's";
}

TEST(RemoteBrightnessHolds, ReadoutPrefersTargetsThenTheSelectionThenFull) {
    RemoteBrightnessHolds holds;
    holds.record({holdsB}, 0.3, at(0));
    struct Case {
        const char* name;
        std::vector<RemotePeer> targets;
        std::optional<RemotePeer> selected;
        RemoteBrightnessReadout expected;
    };
    // Only B is held, at 0.3, so its reported values do not count. With A and B both reporting
    // 0.6, the readout compares 0.6 with 0.3 and sets the flag, keeping the first target's value.
    // A at 0.3004 is 0.0004 from the hold, which counts as equal.
    for (const Case& c : std::vector<Case>{
             {"one target", {holdsPeer(holdsA, 0.6)}, std::nullopt, {0.6, false}},
             {"held target differs", {holdsPeer(holdsA, 0.6), holdsPeer(holdsB, 0.6)}, std::nullopt, {0.6, true}},
             {"within half a thousandth",
              {holdsPeer(holdsA, 0.3004), holdsPeer(holdsB, 0.9)},
              std::nullopt,
              {0.3004, false}},
             {"targets without reports", {holdsPeer(holdsA, std::nullopt)}, holdsPeer(holdsA, 0.2), {0.2, false}},
             {"selection held", {}, holdsPeer(holdsB, 0.9), {0.3, false}},
             {"nothing", {}, std::nullopt, {1.0, false}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(holds.readout(c.targets, c.selected), c.expected);
    }
}

}  // namespace
}  // namespace vesk
