/*
 * Pins the wording shown for blackout, VFX, grading, mute and dock controls when several devices
 * are combined. Flags from the devices are first folded into an aggregate of on, off, mixed,
 * unknown or unavailable, and the text functions turn that into a line, a title or nothing at all.
 * The blackout test also starts from whole peers, to check which of them count as blacked out and
 * which of those are unchecked. The expected strings are compared in full, so a change of wording
 * has to be made here as well.
 */
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteSurfaceModel/Values/RemoteMuteAggregate.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteSceneSafetyPresentation.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

using RemoteSceneSafetyAggregate = RemoteBooleanAggregate;

TEST(RemoteSceneSafetyPresentation, VFXAndScreenLines) {
    using A = RemoteSceneSafetyAggregate;
    struct Case {
        A screen;
        A vfx;
        bool applies;
        const char* line;
    };
    // The VFX part is added only when it applies and the screen state is known. With the screen
    // unavailable or unknown the line ends there, even if VFX is on offer, and no separator is
    // left dangling.
    const Case cases[] = {
        {A::mixed, A::on, true, "Some screens blacked out \u00b7 VFX on"},
        {A::mixed, A::on, false, "Some screens blacked out"},
        {A::off, A::off, true, "Screen showing \u00b7 VFX off"},
        {A::on, A::mixed, true, "Screen blacked out \u00b7 VFX mixed"},
        {A::unavailable, A::unknown, true, "Screen state unavailable"},
        {A::unknown, A::unavailable, true, "Screen state unavailable"},
    };
    for (const Case& c : cases) EXPECT_EQ(sceneSafetyStatusLines(c.screen, c.vfx, c.applies), c.line);
    // No text rather than an empty string, so a caller can leave out the separator together with
    // the part.
    EXPECT_EQ(vfxAggregateText(A::unavailable), std::nullopt);
    EXPECT_EQ(vfxAggregateText(A::unknown), std::nullopt);
}

TEST(RemoteSceneSafetyPresentation, GradingSummaryShowsWhatIsNotNeutral) {
    // Fractions are shown as percentages, and a value of zero is left out: 0.25 and 0 give
    // contrast alone. When both are zero both are shown, so that the summary is never blank.
    EXPECT_EQ(gradingSummaryText(0.25, 0), "Contrast 25%");
    EXPECT_EQ(gradingSummaryText(0, 0), "Contrast 0% \u00b7 Saturation 0%");
    EXPECT_EQ(gradingSummaryText(-0.1, 0.2), "Contrast -10% \u00b7 Saturation 20%");
    EXPECT_EQ(gradingSummaryText(0, -1), "Saturation -100%");
    // A value the wire cannot carry reads within its range, never as a converted overflow.
    EXPECT_EQ(gradingSummaryText(std::numeric_limits<double>::infinity(), 1e300), "Contrast 0% \u00b7 Saturation 100%");
}

TEST(RemoteMuteAggregate, WordsTheMutedFlags) {
    using M = RemoteMuteAggregate;
    using B = RemoteBooleanAggregate;
    EXPECT_EQ(remoteMuteAggregate(B::unavailable), M::unavailable);
    EXPECT_EQ(remoteMuteAggregate(B::unknown), M::unknown);
    // The flags say "muted", so off means that sound is playing. Swapping this pair would show the
    // opposite of what the devices do.
    EXPECT_EQ(remoteMuteAggregate(B::off), M::soundOn);
    EXPECT_EQ(remoteMuteAggregate(B::on), M::muted);
    EXPECT_EQ(remoteMuteAggregate(B::mixed), M::mixed);
}

// blackScreen has three cases: true and false give the peer a state with that flag, while nullopt
// leaves it without a state, as if nothing had been reported. A peer that is not connected is
// Reconnecting here, not Offline.
RemotePeer remoteSceneSafetyPeer(std::string id, bool connected, std::optional<bool> blackScreen) {
    using S = RemotePeer::ConnectionStatus;
    std::optional<WireState> state;
    if (blackScreen) {
        state = WireState{};
        state->isBlackScreen = *blackScreen;
    }
    return RemotePeer::make(std::move(id), std::nullopt, "Phone", "ios",
                            connected ? S{S::Connected{}} : S{S::Reconnecting{}}, std::nullopt, std::move(state),
                            std::nullopt, RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt);
}

TEST(RemoteBlackScreenPresentation, TitlesAndUncheckedBlackedOutDevices) {
    using A = RemoteSceneSafetyAggregate;
    using namespace RemoteBlackScreenPresentation;
    EXPECT_EQ(menuTitle(A::unavailable), "Black Out Screen");
    EXPECT_EQ(menuTitle(A::unknown), "Black Out Screen");
    EXPECT_EQ(menuTitle(A::off), "Black Out Screen");
    EXPECT_EQ(menuTitle(A::on), "Show Screen Again");
    // One device blacked out and one showing have no common next step, so the title promises a
    // toggle and not a direction.
    EXPECT_EQ(menuTitle(combineRemoteBooleanAggregate({true, false})), "Toggle Black Out");

    // Each peer is there for a reason: b is showing, c is black but reconnecting, e has no state
    // and f will be checked. That leaves d and a, listed in this order so that a result sorted by
    // id would fail.
    const std::vector<RemotePeer> peers{
        remoteSceneSafetyPeer("lan:d", true, true),         remoteSceneSafetyPeer("lan:a", true, true),
        remoteSceneSafetyPeer("lan:b", true, false),        remoteSceneSafetyPeer("lan:c", false, true),
        remoteSceneSafetyPeer("lan:e", true, std::nullopt), remoteSceneSafetyPeer("lan:f", true, true),
    };
    EXPECT_TRUE(isBlackedOut(peers[0]));
    EXPECT_FALSE(isBlackedOut(peers[3]));
    EXPECT_FALSE(isBlackedOut(peers[4]));
    const auto unchecked = uncheckedBlackedOutPeers(peers, [](const std::string& id) { return id == "lan:f"; });
    ASSERT_EQ(unchecked.size(), 2u);
    EXPECT_EQ(unchecked[0].id, "lan:d");
    EXPECT_EQ(unchecked[1].id, "lan:a");

    EXPECT_EQ(uncheckedBlackoutNotice({}), std::nullopt);
    // Names are joined in the order given, not alphabetically, so the notice matches the order of
    // the peers.
    EXPECT_EQ(uncheckedBlackoutNotice({"Zed", "Attic"}), "Blacked out but not checked: Zed, Attic.");
    EXPECT_EQ(uncheckedBlackoutHint(false), "Check them, then Show Screen Again on the dock");
    EXPECT_EQ(uncheckedBlackoutHint(true),
              "Check them. With showing devices also checked, Black Out then toggles each device: uncheck the showing "
              "ones first to bring back only these");
    EXPECT_EQ(badgeText, "Screen blacked out");
    EXPECT_EQ(checkActionTitle, "Check Them");
}

TEST(RemoteBlackScreenPresentation, DockNoticesNameTheShortcuts) {
    EXPECT_EQ(RemoteDockNoticePresentation::keysPausedNotice,
              "Keys paused: VeskController isn't the front app. Click its window to use Ctrl+Return, Ctrl+Backspace, "
              "Ctrl+B and Ctrl+Esc.");
    const std::string help = RemoteDockResetPresentation::restartHelp("Ctrl+Esc");
    EXPECT_EQ(help,
              "Press and hold to restart. Activating it from a screen reader restarts at once. Return and Space do "
              "nothing; the "
              "keyboard command is Control-Esc Restart.");
    // Only the leading "Ctrl+" is spelled out as "Control-"; the plus between Shift and R stays. A
    // shortcut without that prefix, such as F5, is used as it is.
    EXPECT_TRUE(RemoteDockResetPresentation::restartHelp("Ctrl+Shift+R").ends_with(" Control-Shift+R Restart."));
    EXPECT_TRUE(RemoteDockResetPresentation::restartHelp("F5").ends_with(" F5 Restart."));
}

}  // namespace
}  // namespace vesk
