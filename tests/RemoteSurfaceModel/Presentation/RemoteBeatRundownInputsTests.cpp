/*
 * Checks what each row of a beat list offers, given a peer and an optional reason why jumps are
 * refused. Two helpers build a connected peer with four beats, and the tests then vary one thing
 * at a time: the refusal, a held decline, an unknown current beat or the connection.
 */
#include "RemoteSurfaceModel/Presentation/RemoteBeatRundownInputs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// The rundown carries rev-1, the same revision that rundownState reports, so the beat ids in the
// state refer to this list. Only b1 is disabled, which makes it the row for the unavailable case.
RemotePeer rundownPeer(WireState state,
                       RemotePeer::ConnectionStatus status = {RemotePeer::ConnectionStatus::Connected{}}) {
    std::vector<WireBeatSummary> beats{{.id = "b0", .type = "talk", .title = "Open"},
                                       {.id = "b1", .type = "talk", .title = "Call", .isDisabled = true},
                                       {.id = "b2", .type = "talk", .title = "Drive"},
                                       {.id = "b3", .type = "talk", .title = "Close"}};
    return RemotePeer::make("lan:a", std::nullopt, "A", std::nullopt, std::move(status), std::nullopt, std::move(state),
                            PhoneRundown{"rev-1", "Night", std::move(beats)}, RemotePeer::ConnectionKind::localNetwork,
                            {}, std::nullopt);
}

// The next beat is b2 and not b1, because b1 is disabled in the list above.
WireState rundownState() {
    WireState state{.stateSeq = 1, .deviceName = "A", .timelineRevision = "rev-1", .step = 1, .surface = "s"};
    state.currentBeatId = "b0";
    state.nextBeatId = "b2";
    return state;
}

TEST(RemoteBeatRundownInputs, CurrentNextAndWhichRowsCanBeCued) {
    // No refusal reason is passed, so commands are enabled and each row is judged by its own beat.
    const RemoteBeatRundownInputs open = RemoteBeatRundownInputs::make(rundownPeer(rundownState()), std::nullopt);
    ASSERT_EQ(open.rowCount(), 4);
    EXPECT_EQ(open.currentIndex, 0);
    EXPECT_TRUE(open.commandsEnabled);
    struct Case {
        int index;
        bool current, next, cueable, unavailable, offersCue;
        const char* help;
    };
    const char* clickHelp = "Click to select; Cue as Next makes GO play it";
    // The current row can be cued again, so beat 0 is both current and offered. Indices 4 and -1
    // answer false everywhere, even for unavailable, and get the ordinary help text.
    for (const Case& c :
         {Case{0, true, false, true, false, true, clickHelp},
          Case{1, false, false, false, true, false, "This beat is unavailable"},
          // Already next: cueable, but Cue as Next is not offered again.
          Case{2, false, true, true, false, false, clickHelp}, Case{3, false, false, true, false, true, clickHelp},
          // Outside the list.
          Case{4, false, false, false, false, false, clickHelp},
          Case{-1, false, false, false, false, false, clickHelp}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(open.isCurrent(c.index), c.current);
        EXPECT_EQ(open.isNext(c.index), c.next);
        EXPECT_EQ(open.isCueable(c.index), c.cueable);
        EXPECT_EQ(open.isUnavailable(c.index), c.unavailable);
        EXPECT_EQ(open.offersCue(c.index), c.offersCue);
        EXPECT_EQ(open.rowHelp(c.index), c.help);
    }
    // Row numbers in the spoken text count from one, so index 2 reads "#3", and the type "talk" is
    // capitalised. An index past the end gives an empty text.
    EXPECT_EQ(open.rowAccessibilityText(2), "#3, Drive, Talk, Next");
    EXPECT_EQ(open.rowAccessibilityText(9), "");

    // A refused jump makes every row unavailable and explains itself on each.
    const RemoteBeatRundownInputs refused =
        RemoteBeatRundownInputs::make(rundownPeer(rundownState()), "Cue as Next needs one checked device.");
    EXPECT_FALSE(refused.commandsEnabled);
    // The loop includes the disabled row 1, so the refusal text takes precedence over "This beat
    // is unavailable".
    for (int index = 0; index < refused.rowCount(); ++index) {
        EXPECT_FALSE(refused.isCueable(index));
        EXPECT_TRUE(refused.isUnavailable(index));
        EXPECT_EQ(refused.rowHelp(index), "Cue as Next needs one checked device.");
    }
}

TEST(RemoteBeatRundownInputs, AHeldDeclineIsNextAndOnlyAConnectedDeviceShowsItsBeats) {
    // The state still names b2 as its next beat, yet the declined b3 is what counts as next.
    WireState held = rundownState();
    held.heldDecline = WireHeldDecline::make("b3", 3, WireDecline::make(WireDecline::Code::requirementUnmet, "Wait"));
    const RemoteBeatRundownInputs rundown = RemoteBeatRundownInputs::make(rundownPeer(held), std::nullopt);
    EXPECT_TRUE(rundown.isNext(3));
    EXPECT_FALSE(rundown.isNext(2));

    WireState elsewhere = rundownState();
    elsewhere.currentBeatId = "not-in-this-rundown";
    EXPECT_EQ(RemoteBeatRundownInputs::make(rundownPeer(elsewhere), std::nullopt).currentIndex, -1);

    // Both peers carry the same rundown, so only the connection status decides whether it is
    // shown.
    EXPECT_TRUE(RemoteBeatRundownInputs::showsRundown(rundownPeer(rundownState())));
    EXPECT_FALSE(RemoteBeatRundownInputs::showsRundown(
        rundownPeer(rundownState(), {RemotePeer::ConnectionStatus::Reconnecting{}})));
}

}  // namespace
}  // namespace vesk
