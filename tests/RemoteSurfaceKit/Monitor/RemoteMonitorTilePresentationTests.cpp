#include "RemoteSurfaceKit/Monitor/RemoteMonitorTilePresentation.hpp"

#include "RemoteSurfaceKit/Monitor/MonitorTestPeers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

using namespace testing;
using TileChip = RemoteMonitorTilePresentation::Chip;
using TileStream = RemoteStreamSessionState;
using TilePeerKind = RemotePeer::ConnectionKind;

// The tile's summary: one row per kind of device and stream state.
TEST(RemoteMonitorTilePresentation, SummaryTable) {
    struct Row {
        const char* name;
        RemotePeer peer;
        TileStream stream;
        bool focused;
        TileChip chip;
        bool stop;
        std::optional<std::string> placeholderTitle;  // none: the live picture
        bool inspect;
        bool retry;
    };
    RemotePeer remoteMode = monitorPeer("lan:r", "R", monitorOffline());
    remoteMode.isInRemoteMode = true;
    const std::vector<Row> rows = {
        {"streaming", monitorPeer("lan:a", "A", monitorConnected()), TileStream::streaming(), false,
         TileChip::streaming, true, std::nullopt, true, false},
        {"streaming, inspected", monitorPeer("lan:a", "A", monitorConnected()), TileStream::streaming(), true,
         TileChip::streaming, true, std::nullopt, false, false},
        {"starting", monitorPeer("lan:a", "A", monitorConnected()), TileStream::starting(), false, TileChip::none, true,
         std::nullopt, true, false},
        {"no frames yet, inspected", monitorPeer("lan:a", "A", monitorConnected()), TileStream::noFramesYet(), true,
         TileChip::inspecting, true, std::nullopt, false, false},
        {"stalled", monitorPeer("lan:a", "A", monitorConnected()), TileStream::stalled(), false, TileChip::none, true,
         std::nullopt, true, false},
        {"stopped", monitorPeer("lan:a", "A", monitorConnected()), TileStream::stopped(), false, TileChip::none, false,
         std::nullopt, true, false},
        {"failed", monitorPeer("lan:a", "A", monitorConnected()), TileStream::failed("gone"), false, TileChip::none,
         false, std::nullopt, true, true},
        {"relay, inspected", monitorPeer("relay:b", "B", monitorConnected(), TilePeerKind::relay),
         TileStream::stopped(), true, TileChip::inspecting, false, "No Video over the Internet Relay", false, false},
        {"relay", monitorPeer("relay:b", "B", monitorConnected(), TilePeerKind::relay), TileStream::stopped(), false,
         TileChip::none, false, "No Video over the Internet Relay", true, false},
        {"nearby, preview not authorized",
         monitorPeer("lan:c", "C", monitorConnected(), TilePeerKind::localNetwork, false), TileStream::stopped(), false,
         TileChip::none, false, "Live Monitor Unavailable", true, false},
        {"in Remote Mode", remoteMode, TileStream::stopped(), true, TileChip::none, false, "In Remote Mode", false,
         false},
        {"offline", monitorPeer("lan:d", "D", monitorOffline()), TileStream::stopped(), true, TileChip::none, false,
         monitorPeer("lan:d", "D", monitorOffline()).linkStatus.title(), false, false},
        {"connecting", monitorPeer("lan:e", "E", monitorConnecting()), TileStream::stopped(), false, TileChip::none,
         false, "Offline", false, false},
        {"reconnecting", monitorPeer("lan:e", "E", monitorReconnecting()), TileStream::stopped(), false, TileChip::none,
         false, "Offline", false, false},
        {"failed device", monitorPeer("lan:e", "E", monitorFailed()), TileStream::stopped(), false, TileChip::none,
         false, "Offline", false, false},
        {"discovered", monitorPeer("lan:e", "E", monitorDiscovered()), TileStream::stopped(), false, TileChip::none,
         false, "Offline", false, false},
        {"identity conflict", monitorPeer("lan:e", "E", monitorConflict()), TileStream::stopped(), false,
         TileChip::none, false, "Offline", false, false},
    };
    for (const Row& row : rows) {
        const auto tile = RemoteMonitorTilePresentation::make(row.peer, row.stream, row.focused, "Name");
        EXPECT_EQ(tile.chip, row.chip) << row.name;
        EXPECT_EQ(tile.showsStopButton, row.stop) << row.name;
        EXPECT_EQ(tile.placeholder ? std::optional(tile.placeholder->title) : std::nullopt, row.placeholderTitle)
            << row.name;
        EXPECT_EQ(tile.showsInspect, row.inspect) << row.name;
        EXPECT_EQ(tile.showsRetry, row.retry) << row.name;
    }
}

TEST(RemoteMonitorTilePresentation, PlaceholderTextsBeatLinesAndCaptions) {
    // A connected relay device with a position shows the beat line.
    RemotePeer relay = monitorPeer("relay:b", "B", monitorConnected(), TilePeerKind::relay);
    monitorGiveScene(relay, 2, 12);
    auto tile = RemoteMonitorTilePresentation::make(relay, TileStream::stopped(), false, "B");
    ASSERT_TRUE(tile.placeholder.has_value());
    EXPECT_EQ(tile.placeholder->symbol, "video.slash");
    EXPECT_EQ(tile.placeholder->description, "Commands still work; the picture needs the device nearby.");
    EXPECT_EQ(tile.placeholder->beatLine, "Beat 3/12 \u00b7 Beat title 3");
    EXPECT_EQ(tile.caption, "Scene: Heist \u00b7 Beat 3/12: Beat title 3");

    monitorGiveScene(relay, -1, 12);
    EXPECT_EQ(RemoteMonitorTilePresentation::make(relay, TileStream::stopped(), false, "B").placeholder->beatLine,
              "At opening");
    monitorGiveScene(relay, 1, 4, false);
    EXPECT_EQ(RemoteMonitorTilePresentation::make(relay, TileStream::stopped(), false, "B").placeholder->beatLine,
              "Beat 2/4")
        << "no title, no separator";

    // An offline nearby device keeps the compact caption: scene and beat title only.
    RemotePeer offline = monitorPeer("lan:d", "D", monitorOffline());
    monitorGiveScene(offline, 0, 3);
    tile = RemoteMonitorTilePresentation::make(offline, TileStream::stopped(), false, "D");
    EXPECT_EQ(tile.caption, "Scene: Heist \u00b7 Beat title 1");
    EXPECT_EQ(tile.placeholder->description,
              "Open VeskPlayer on the device and keep it nearby with Wi-Fi on. It reconnects by itself.");

    // Remote Mode in an identity conflict reads as offline.
    RemotePeer conflict = monitorPeer("lan:e", "E", monitorConflict());
    conflict.isInRemoteMode = true;
    tile = RemoteMonitorTilePresentation::make(conflict, TileStream::stopped(), false, "E");
    EXPECT_EQ(tile.placeholder->symbol, "wifi.slash");
    EXPECT_EQ(tile.placeholder->title, "Offline");
    EXPECT_EQ(tile.placeholder->description, "Connect to this device when its preview listener is available.");

    RemotePeer remoteMode = monitorPeer("lan:r", "R", monitorOffline());
    remoteMode.isInRemoteMode = true;
    tile = RemoteMonitorTilePresentation::make(remoteMode, TileStream::stopped(), false, "R");
    EXPECT_EQ(tile.placeholder->symbol, "iphone.and.arrow.forward");
    EXPECT_EQ(tile.placeholder->description,
              "This device is being used as a remote, and a phone in Remote Mode can't be controlled. Close Remote "
              "Mode on it; it reconnects by itself.");
    EXPECT_EQ(tile.statusDotAccessibilityLabel, "Device status: In Remote Mode");
}

TEST(RemoteMonitorTilePresentation, ChipLabelsAndTheBlackOutBadge) {
    RemotePeer peer = monitorPeer("lan:a", "A", monitorConnected());
    EXPECT_EQ(RemoteMonitorTilePresentation::make(peer, TileStream::streaming(), true, "Anna").chipAccessibilityLabel,
              "Streaming video; inspecting Anna");
    EXPECT_EQ(RemoteMonitorTilePresentation::make(peer, TileStream::streaming(), false, "Anna").chipAccessibilityLabel,
              "Streaming video from Anna");
    EXPECT_EQ(RemoteMonitorTilePresentation::make(peer, TileStream::starting(), true, "Anna").chipAccessibilityLabel,
              "Inspecting Anna");
    EXPECT_FALSE(RemoteMonitorTilePresentation::make(peer, TileStream::streaming(), false, "A").showsBlackScreenBadge);
    WireState black;
    black.isBlackScreen = true;
    peer.state = black;
    EXPECT_TRUE(RemoteMonitorTilePresentation::make(peer, TileStream::streaming(), false, "A").showsBlackScreenBadge);
    peer.status = monitorOffline();
    EXPECT_FALSE(RemoteMonitorTilePresentation::make(peer, TileStream::stopped(), false, "A").showsBlackScreenBadge)
        << "only while connected";
}

}  // namespace
}  // namespace vesk
