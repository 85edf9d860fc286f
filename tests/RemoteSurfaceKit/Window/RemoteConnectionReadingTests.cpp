// The connection pill's and popover's readings as tables: the summary made
// from a peer list and the model's facts, the two dots, the pill's spoken
// label, the recent diagnostic lines, the copied report and Reconnect/Rescan.
#include "RemoteSurfaceModel/Model/RemoteConnectionReading.hpp"

#include "RemoteSurfaceKit/Window/RemoteRelayApprovalBanner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Route = RemoteConnectionSummary::Route;
using Status = RemotePeer::ConnectionStatus;
using PeerKind = RemotePeer::ConnectionKind;
using Tint = RemoteConnectionTint;

RemotePeer readingPeer(std::string id, Status status, PeerKind kind) {
    return RemotePeer::make(std::move(id), std::nullopt, "Phone", std::nullopt, std::move(status), std::nullopt,
                            std::nullopt, std::nullopt, kind, {}, std::nullopt);
}
RemotePeer nearbyPeer(std::string id, Status status = Status{Status::Connected{}}) {
    return readingPeer("lan:" + id, std::move(status), PeerKind::localNetwork);
}
RemotePeer relayedPeer(std::string id, Status status = Status{Status::Connected{}}) {
    return readingPeer("relay:" + id, std::move(status), PeerKind::relay);
}

RemoteConnectionModelFacts room(std::string code, bool ending = false, RemoteRelayLink link = RemoteRelayLink::ok) {
    return {.roomCode = std::move(code), .isRoomEnding = ending, .relayLink = link};
}
RemoteConnectionModelFacts networkDown() {
    return {.isNetworkDown = true};
}

TEST(RemoteConnectionReading, SummaryTitleDetailDotsAndSpokenLabel) {
    struct Case {
        const char* name;
        std::vector<RemotePeer> peers;
        bool browsing;
        std::optional<RemoteConnectionModelFacts> facts;
        int pending;
        Route route;
        std::string title;
        std::string detail;
        Tint pill;
        Tint popover;
        bool searching;
        std::string spoken;
    };
    const std::vector<Case> cases{
        {"nothing known, browsing",
         {},
         true,
         std::nullopt,
         0,
         Route::disconnected,
         "Searching\u2026",
         "Searching for nearby devices",
         Tint::secondary,
         Tint::secondary,
         true,
         "Connection: Searching\u2026, Searching for nearby devices"},
        {"two known, none connected, browsing",
         {nearbyPeer("a", Status{Status::Discovered{}}), nearbyPeer("b", Status{Status::Failed{"x"}})},
         true,
         std::nullopt,
         0,
         Route::disconnected,
         "Not Connected",
         "No devices connected",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Not Connected, No devices connected"},
        {"nothing connected, not browsing",
         {},
         false,
         std::nullopt,
         0,
         Route::disconnected,
         "Disconnected",
         "No devices connected",
         Tint::red,
         Tint::red,
         false,
         "Connection: Disconnected, No devices connected"},
        {"one nearby",
         {nearbyPeer("a")},
         true,
         std::nullopt,
         0,
         Route::localNetwork,
         "Nearby",
         "1 device nearby",
         Tint::green,
         Tint::green,
         false,
         "Connection: Nearby, 1 device nearby"},
        {"one relay and two nearby",
         {relayedPeer("r"), nearbyPeer("a"), nearbyPeer("b")},
         false,
         std::nullopt,
         0,
         Route::mixed,
         "Nearby + Relay",
         "1 via Relay \u00B7 2 nearby",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Nearby + Relay, 1 via Relay \u00B7 2 nearby"},
        {"open room, nobody in it",
         {},
         true,
         room("0123456789AB"),
         0,
         Route::relay,
         "Relay Room Open",
         "Waiting for devices to join",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Relay Room Open, Waiting for devices to join"},
        {"the room ending",
         {},
         true,
         room("0123456789AB", true),
         0,
         Route::relay,
         "Ending Relay Room\u2026",
         "Ending the relay room\u2026",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Ending Relay Room\u2026, Ending the relay room\u2026"},
        {"relay link reconnecting",
         {},
         true,
         room("0123456789AB", false, RemoteRelayLink::reconnecting),
         0,
         Route::relay,
         "Relay Reconnecting\u2026",
         "Waiting for devices to join",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Relay Reconnecting\u2026, Waiting for devices to join"},
        {"relay link failed",
         {},
         true,
         room("0123456789AB", false, RemoteRelayLink::failed),
         0,
         Route::relay,
         "Relay Not Connected",
         "Waiting for devices to join",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Relay Not Connected, Waiting for devices to join"},
        {"a device connected hides the relay link",
         {relayedPeer("r")},
         true,
         room("0123456789AB", false, RemoteRelayLink::failed),
         0,
         Route::relay,
         "Internet Relay",
         "1 device via Relay",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Internet Relay, 1 device via Relay"},
        // The pill turns red without a network; the popover's dot follows the route.
        {"network down with a nearby device still listed",
         {nearbyPeer("a")},
         true,
         networkDown(),
         0,
         Route::localNetwork,
         "No Network on This Computer",
         "This computer has no network. Turn on Wi-Fi (or connect Ethernet); devices reconnect by themselves.",
         Tint::red,
         Tint::green,
         false,
         "Connection: No Network on This Computer, This computer has no network. Turn on Wi-Fi (or connect "
         "Ethernet); devices reconnect by themselves."},
        {"network down, nothing known",
         {},
         true,
         networkDown(),
         0,
         Route::disconnected,
         "No Network on This Computer",
         "This computer has no network. Turn on Wi-Fi (or connect Ethernet); devices reconnect by themselves.",
         Tint::red,
         Tint::orange,
         false,
         "Connection: No Network on This Computer, This computer has no network. Turn on Wi-Fi (or connect "
         "Ethernet); devices reconnect by themselves."},
        {"reconnecting and connecting count as known only",
         {nearbyPeer("a", Status{Status::Reconnecting{}}), relayedPeer("r", Status{Status::Connecting{}}),
          nearbyPeer("o", Status{Status::Offline{}})},
         false,
         RemoteConnectionModelFacts{},
         0,
         Route::disconnected,
         "Disconnected",
         "No devices connected",
         Tint::red,
         Tint::red,
         false,
         "Connection: Disconnected, No devices connected"},
        // Entries count once per route: one phone on both routes is two entries.
        {"one phone on both routes",
         {nearbyPeer("a"), relayedPeer("a")},
         true,
         std::nullopt,
         0,
         Route::mixed,
         "Nearby + Relay",
         "1 via Relay \u00B7 1 nearby",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Nearby + Relay, 1 via Relay \u00B7 1 nearby"},
        {"one pending approval",
         {},
         true,
         room("0123456789AB"),
         1,
         Route::relay,
         "Relay Room Open",
         "Waiting for devices to join",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Relay Room Open, Waiting for devices to join, 1 pending approval."},
        {"three pending approvals",
         {},
         true,
         room("0123456789AB"),
         3,
         Route::relay,
         "Relay Room Open",
         "Waiting for devices to join",
         Tint::orange,
         Tint::orange,
         false,
         "Connection: Relay Room Open, Waiting for devices to join, 3 pending approvals."},
    };
    for (const Case& c : cases) {
        const RemoteConnectionSummary summary = RemoteConnectionReading::summary(c.peers, c.browsing, c.facts);
        EXPECT_EQ(summary.route, c.route) << c.name;
        EXPECT_EQ(summary.knownPeerCount, static_cast<int>(c.peers.size())) << c.name;
        EXPECT_EQ(summary.title(), c.title) << c.name;
        EXPECT_EQ(summary.detail(), c.detail) << c.name;
        EXPECT_EQ(RemoteConnectionReading::pillTint(summary), c.pill) << c.name;
        EXPECT_EQ(RemoteConnectionReading::popoverTint(summary), c.popover) << c.name;
        EXPECT_EQ(summary.isSearching(), c.searching) << c.name;
        EXPECT_EQ(RemoteConnectionReading::pillAccessibilityLabel(summary, c.pending), c.spoken) << c.name;
    }
}

TEST(RemoteConnectionReading, RecentDiagnosticLinesAreTheLastThreeDistinctNewestFirst) {
    struct Case {
        std::vector<std::string> messages;
        std::vector<std::string> recent;
    };
    const std::vector<Case> cases{
        {{}, {}},
        {{"A", "B", "A", "C", "C"}, {"C", "A", "B"}},
        {{"1", "2", "3", "4", "5"}, {"5", "4", "3"}},
        {{"only", "only"}, {"only"}},
    };
    for (const Case& c : cases) {
        std::vector<ControllerDiagnostic> diagnostics;
        double at = 1;
        for (const std::string& message : c.messages) diagnostics.push_back({ControllerInstant(at++), message});
        EXPECT_EQ(RemoteConnectionReading::recentDiagnosticLines(diagnostics), c.recent) << c.messages.size();
    }
}

TEST(RemoteConnectionReading, TheCopiedReport) {
    const RemoteConnectionSummary searching = RemoteConnectionReading::summary({}, true, std::nullopt);
    EXPECT_EQ(RemoteConnectionReading::diagnosticsReport(searching, {}),
              "VeskController diagnostics\nMode: Searching\u2026\nStatus: Searching for nearby devices\n"
              "Last attempt: none yet\nRoom: none");

    RemoteConnectionModelFacts facts = room("0123456789AB");
    facts.lastAttempt = RemoteReconnectAttempt{RemoteReconnectAttempt::Failed{"no device connected"},
                                               std::chrono::system_clock::time_point(std::chrono::hours(10))};
    const RemoteConnectionSummary open = RemoteConnectionReading::summary({relayedPeer("r")}, false, facts);
    const std::string report = RemoteConnectionReading::diagnosticsReport(open, {"C", "A", "B"});
    const std::string expectedHead =
        "VeskController diagnostics\nMode: Internet Relay\nStatus: 1 device via Relay\n"
        "Last attempt: " +
        facts.lastAttempt->statusText() + "\nRoom: 0123-4567-89AB\n";
    EXPECT_EQ(report, expectedHead + "Diagnostic: C\nDiagnostic: A\nDiagnostic: B");
    EXPECT_NE(report.back(), '\n') << "no final line feed";
    // A room code in another form is written as it is.
    const RemoteConnectionSummary odd = RemoteConnectionReading::summary({}, false, room("room-7"));
    EXPECT_NE(RemoteConnectionReading::diagnosticsReport(odd, {}).find("\nRoom: room-7"), std::string::npos);
}

TEST(RemoteConnectionReading, ReconnectOrRescan) {
    struct Case {
        std::vector<RemotePeer> peers;
        std::string title;
        bool prominent;
    };
    const std::vector<Case> cases{
        {{}, "Rescan", true},
        {{nearbyPeer("a", Status{Status::Discovered{}})}, "Reconnect", true},
        {{nearbyPeer("a")}, "Reconnect", false},
    };
    for (const Case& c : cases) {
        const RemoteConnectionSummary summary = RemoteConnectionReading::summary(c.peers, true, std::nullopt);
        EXPECT_EQ(RemoteConnectionReading::reconnectTitle(!c.peers.empty()), c.title);
        EXPECT_EQ(RemoteConnectionReading::reconnectIsProminent(summary), c.prominent) << c.title;
    }
}

TEST(RemoteConnectionReading, JoinRequestLabelsAndTheBannersRows) {
    EXPECT_EQ(RemoteConnectionReading::joinRequestLabel("peer-7f3a9c21"), "Device 9C21");
    EXPECT_EQ(RemoteConnectionReading::joinRequestLabel("a1-b2_8c4e"), "Device 8C4E");
    struct Case {
        int waiting;
        int rows;
        std::optional<std::string> review;
    };
    const std::vector<Case> cases{
        {0, 0, std::nullopt},
        {1, 1, std::nullopt},
        {2, 2, std::nullopt},
        {3, 1, "+2 more \u2014 Review"},
        {12, 1, "+11 more \u2014 Review"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteRelayApprovalBanner::visibleRowCount(c.waiting), c.rows) << c.waiting;
        EXPECT_EQ(RemoteRelayApprovalBanner::reviewTitle(c.waiting), c.review) << c.waiting;
    }
}

}  // namespace
}  // namespace vesk
