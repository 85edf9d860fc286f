#include "RemoteSurfaceModel/Presentation/RemotePlayerRosterRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRouteChipPresentation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using RosterStatus = RemotePeer::ConnectionStatus;
using RosterKind = RemotePeer::ConnectionKind;
using RosterAction = RemoteRosterPrimaryAction;
using RosterRow = RemotePlayerRosterRowPresentation;

RemotePeer rosterRowPeer(std::string id, std::string name, RosterStatus status = {RosterStatus::Connected{}},
                         RosterKind kind = RosterKind::localNetwork, std::optional<WireState> state = std::nullopt) {
    return RemotePeer::make(std::move(id), std::nullopt, std::move(name), std::nullopt, std::move(status), std::nullopt,
                            std::move(state), std::nullopt, kind, {}, std::nullopt);
}

TEST(RemotePlayerRosterRowPresentation, StatusWordsOfflineLineCheckboxAndDownload) {
    struct Case {
        const char* what;
        RemotePeer peer;
        bool checked;
        std::string status;
        bool checkboxEnabled;
        std::string offlineText;
        bool offersDownload;
    };
    RemotePeer remoteMode = rosterRowPeer("lan:r", "Remote", {RosterStatus::Offline{}});
    remoteMode.isInRemoteMode = true;
    const std::vector<Case> cases{
        {"failed nearby", rosterRowPeer("lan:f", "F", {RosterStatus::Failed{"Timed out"}}), false,
         "Couldn't connect \u2014 click to try again", false, "Couldn't connect \u2014 click to try again", false},
        {"failed nearby needing a newer controller",
         rosterRowPeer("lan:u", "U", {RosterStatus::Failed{"Update VeskController to connect."}}), false,
         "Update VeskController to connect.", false, "Update VeskController to connect.", true},
        {"failed nearby needing a newer player",
         rosterRowPeer("lan:p", "P", {RosterStatus::Failed{"Update VeskPlayer."}}), false, "Update VeskPlayer.", false,
         "Update VeskPlayer.", false},
        {"failed relay says its link status",
         rosterRowPeer("relay:f", "F", {RosterStatus::Failed{"Gone"}}, RosterKind::relay), false, "Gone", false, "Gone",
         false},
        {"discovered and checked", rosterRowPeer("lan:d", "D", {RosterStatus::Discovered{}}), true, "Offline", true,
         "Offline \u2014 GO won't reach it", false},
        {"discovered, unchecked", rosterRowPeer("lan:d", "D", {RosterStatus::Discovered{}}), false, "Available", false,
         "Available", false},
        {"offline and checked", rosterRowPeer("lan:o", "O", {RosterStatus::Offline{}}), true, "Offline", true,
         "Offline \u00b7 GO won't reach it", false},
        {"in Remote Mode, checked", remoteMode, true, "In Remote Mode", true, "In Remote Mode \u00b7 GO won't reach it",
         false},
        {"connected has no offline line", rosterRowPeer("lan:c", "C"), false, "Connected", true, "", false},
        {"reconnecting", rosterRowPeer("lan:q", "Q", {RosterStatus::Reconnecting{}}), false, "Reconnecting\u2026",
         false, "Reconnecting\u2026", false},
    };
    for (const Case& c : cases) {
        const RosterRow row = RosterRow::make(c.peer, c.peer.name, RosterAction::focus, c.checked);
        EXPECT_EQ(row.statusText, c.status) << c.what;
        EXPECT_EQ(row.dotLabel, c.peer.name + ": " + c.status) << c.what;
        EXPECT_EQ(row.checkboxEnabled, c.checkboxEnabled) << c.what;
        EXPECT_EQ(row.offlineLine.text, c.offlineText) << c.what;
        EXPECT_EQ(row.offersControllerDownload, c.offersDownload) << c.what;
    }

    const RosterRow reconnecting =
        RosterRow::make(rosterRowPeer("lan:q", "Q", {RosterStatus::Reconnecting{}}), "Q", RosterAction::focus, false);
    EXPECT_TRUE(reconnecting.offlineLine.spins);
    EXPECT_FALSE(reconnecting.offlineLine.alarming);
    const RosterRow blocked = RosterRow::make(remoteMode, "Remote", RosterAction::focus, true);
    EXPECT_TRUE(blocked.offlineLine.alarming);
    EXPECT_FALSE(blocked.offlineLine.spins);
    EXPECT_EQ(blocked.offlineLine.symbol, "iphone.and.arrow.forward");
    EXPECT_EQ(blocked.offlineLine.help, RosterRow::remoteModeHelp);
    EXPECT_EQ(RosterRow::make(rosterRowPeer("lan:o", "O", {RosterStatus::Offline{}}), "O", RosterAction::focus, true)
                  .offlineLine.symbol,
              "wifi.slash");
    EXPECT_TRUE(RosterRow::make(rosterRowPeer("lan:u", "U", {RosterStatus::Failed{"Update VeskPlayer on it."}}), "U",
                                RosterAction::focus, false)
                    .offlineLine.wraps);
}

TEST(RemotePlayerRosterRowPresentation, SpokenLabelHelpAndStateLines) {
    const RosterRow relayPhone =
        RosterRow::make(rosterRowPeer("relay:p", "Relay phone", {RosterStatus::Connected{}}, RosterKind::relay),
                        "Relay phone", RosterAction::focus, false);
    EXPECT_EQ(relayPhone.accessibilityLabel, "Focus Relay phone, Connected, control and state only");
    const RemotePeer stage = rosterRowPeer("relay:s", "Stage", {RosterStatus::Connected{}}, RosterKind::relay);
    EXPECT_EQ(RosterRow::make(stage, "Stage", RosterAction::focus, false).accessibilityLabel,
              "Focus Stage, Connected, Relay, control and state only");
    EXPECT_EQ(RosterRow::make(stage, "Stage", RosterAction::connect, false).primaryHelp,
              "Connect Stage without clearing the checked devices");
    EXPECT_EQ(RosterRow::make(stage, "Stage", RosterAction::focus, false).actionsLabel, "Device Actions for Stage");
    EXPECT_EQ(RosterRow::make(stage, "Stage", RosterAction::focus, false).checkboxLabel, "Check Stage for GO");

    const RemotePeer placeholder = RemotePeer::savedPlaceholder("missing:S1", "S1", "Prop", RosterKind::localNetwork);
    const RosterRow prop = RosterRow::make(placeholder, "Prop", RosterAction::focus, true);
    EXPECT_EQ(prop.accessibilityLabel.rfind("Offline Prop, ", 0), 0u);
    EXPECT_EQ(prop.primaryHelp, "Prop is offline");

    WireState recording{.stateSeq = 1, .deviceName = "R", .timelineRevision = "rev", .step = 1, .surface = "s"};
    recording.takeState = WireTakeState::recording;
    recording.recordFrameRate = 24;
    recording.actorTapRefusal = "Not now";
    recording.interruptedRingNotice = "Ring cut short";
    const RosterRow rolling =
        RosterRow::make(rosterRowPeer("lan:r", "R", {RosterStatus::Connected{}}, RosterKind::localNetwork, recording),
                        "R", RosterAction::focus, false);
    EXPECT_EQ(rolling.recordingLine, "Recording a take \u00b7 24 fps");
    EXPECT_EQ(rolling.actorTapLine, "Actor tap refused: Not now");
    EXPECT_EQ(rolling.ringLine, "Ring cut short");
    EXPECT_EQ(rolling.accessibilityLabel,
              "Focus R, Connected, Recording a take: 24 fps, Actor tap refused: Not now, Ring cut short");
    EXPECT_FALSE(rolling.notRespondingLine);

    // Without a timeline revision the take's rate is not known to be this timeline's.
    recording.timelineRevision.reset();
    const RemotePeer unknownTake =
        rosterRowPeer("lan:r", "R", {RosterStatus::Connected{}}, RosterKind::localNetwork, recording);
    EXPECT_FALSE(RosterRow::recordingFrameRate(unknownTake));
    EXPECT_FALSE(RosterRow::make(unknownTake, "R", RosterAction::focus, false).recordingLine);
}

TEST(RemoteRouteChipPresentation, NamesTheRoute) {
    EXPECT_EQ(RemoteRouteChipPresentation::make(RosterKind::localNetwork),
              (RemoteRouteChipPresentation{"NEARBY", "Nearby", false}));
    EXPECT_EQ(RemoteRouteChipPresentation::make(RosterKind::relay),
              (RemoteRouteChipPresentation{"RELAY", "Relay", true}));
}

}  // namespace
}  // namespace vesk
