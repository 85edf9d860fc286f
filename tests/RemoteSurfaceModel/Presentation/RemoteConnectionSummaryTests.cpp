/*
 * Pins the wording and small decisions a remote-control panel shows: connection title and detail,
 * reconnect and liveness texts, the empty discovery message, relay join prompts, the update prompt
 * and panel visibility. The larger tests walk a table of inputs and expected strings, while the
 * smaller ones call the functions directly. The reconnect and liveness tests share one constant
 * instant and pass their own locale and time zone, so the expected clock times do not depend on
 * the machine. The tests share no mutable state and can run in any order.
 */
#include "RemoteSurfaceModel/Model/RemoteRelayReleasePolicy.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteConnectionSummary.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDeviceLivenessText.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteDiscoveryEmptyStateCopy.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePanel.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRelayJoinRequestPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/VeskControllerWebsite.hpp"

#include "ControllerCore/Relay/RelayEndpoint.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The rows fix a precedence: a missing network outranks everything, then connected devices decide
// the text, then an open room with nobody in it, and last whether browsing is on and devices are
// known.
TEST(RemoteConnectionSummary, TitleAndDetailFollowTheFirstMatchingRule) {
    using Summary = RemoteConnectionSummary;
    using Route = RemoteConnectionSummary::Route;
    using Link = RemoteConnectionSummary::RelayLink;
    struct Case {
        const char* what;
        // Devices connected through the relay and nearby are counted apart; the total expected
        // below is their sum.
        int relay;
        int nearby;
        // A room code alone, with no relay device, is enough for the relay route, and for the
        // mixed route once a device is nearby.
        std::optional<std::string> room;
        bool browsing;
        // With nothing connected, one known device turns "Searching…" into "Not Connected" even
        // while browsing is on.
        int known;
        // Ending shows only while the room is empty: with two relay devices the title stays
        // "Internet Relay".
        bool ending;
        bool networkDown;
        // The socket state surfaces only for an empty room that is not ending. With one device
        // already on the relay, a failed link still reads "Internet Relay".
        Link link;
        Route route;
        const char* title;
        const char* detail;
        bool searching;
    };
    // Two rows with different routes expect this same text, because it replaces the device counts
    // instead of joining them.
    const char* noNetwork =
        "This computer has no network. Turn on Wi-Fi (or connect Ethernet); devices reconnect by themselves.";
    // Wording follows the counts: 2 relay and 3 nearby give "2 via Relay · 3 nearby", a single
    // route spells out "4 devices nearby", and one device takes the singular. An empty room beside
    // one nearby device adds nothing to the detail, which stays "1 device nearby".
    const Case cases[] = {
        {"empty room, socket reconnecting", 0, 0, "0123456789AB", true, 0, false, false, Link::reconnecting,
         Route::relay, "Relay Reconnecting\u2026", "Waiting for devices to join", false},
        {"empty room, socket failed", 0, 0, "0123456789AB", false, 0, false, false, Link::failed, Route::relay,
         "Relay Not Connected", "Waiting for devices to join", false},
        {"empty room", 0, 0, "0123456789AB", true, 0, false, false, Link::ok, Route::relay, "Relay Room Open",
         "Waiting for devices to join", false},
        {"empty room ending, socket failed", 0, 0, "0123456789AB", true, 0, true, false, Link::failed, Route::relay,
         "Ending Relay Room\u2026", "Ending the relay room\u2026", false},
        {"both routes", 2, 3, std::nullopt, true, 5, false, false, Link::ok, Route::mixed, "Nearby + Relay",
         "2 via Relay \u00B7 3 nearby", false},
        {"an empty room beside nearby devices", 0, 1, "0123456789AB", true, 1, false, false, Link::failed, Route::mixed,
         "Nearby + Relay", "1 device nearby", false},
        {"one nearby", 0, 1, std::nullopt, true, 1, false, false, Link::ok, Route::localNetwork, "Nearby",
         "1 device nearby", false},
        {"several nearby", 0, 4, std::nullopt, false, 4, false, false, Link::ok, Route::localNetwork, "Nearby",
         "4 devices nearby", false},
        {"one through the relay, socket failing", 1, 0, "0123456789AB", true, 1, false, false, Link::failed,
         Route::relay, "Internet Relay", "1 device via Relay", false},
        {"two through the relay", 2, 0, std::nullopt, true, 2, true, false, Link::ok, Route::relay, "Internet Relay",
         "2 devices via Relay", false},
        {"searching", 0, 0, std::nullopt, true, 0, false, false, Link::ok, Route::disconnected, "Searching\u2026",
         "Searching for nearby devices", true},
        {"known, not connected", 0, 0, std::nullopt, true, 1, false, false, Link::ok, Route::disconnected,
         "Not Connected", "No devices connected", false},
        {"not browsing", 0, 0, std::nullopt, false, 0, false, false, Link::ok, Route::disconnected, "Disconnected",
         "No devices connected", false},
        {"network down wins", 2, 3, "0123456789AB", true, 0, false, true, Link::reconnecting, Route::mixed,
         "No Network on This Computer", noNetwork, false},
        {"network down while searching", 0, 0, std::nullopt, true, 0, false, true, Link::ok, Route::disconnected,
         "No Network on This Computer", noNetwork, false},
    };
    for (const Case& c : cases) {
        // The fourth argument is empty in every row, so none of these expectations depends on it.
        const Summary summary = Summary::make(c.relay, c.nearby, c.room, std::nullopt, c.browsing, c.known, c.ending,
                                              c.networkDown, c.link);
        // The route ignores the network flag: the "network down wins" row still expects mixed,
        // with a total of 2 + 3 = 5, although its title and detail mention neither.
        EXPECT_EQ(summary.route, c.route) << c.what;
        EXPECT_EQ(summary.totalConnectedCount, c.relay + c.nearby) << c.what;
        EXPECT_EQ(summary.title(), c.title) << c.what;
        EXPECT_EQ(summary.detail(), c.detail) << c.what;
        // Browsing alone does not mean searching; an open room, a known device or a missing
        // network each make this false.
        EXPECT_EQ(summary.isSearching(), c.searching) << c.what;
    }
}

// 2026-12-17 21:41:30 UTC.
const RemoteTimeFormatter::Date remoteConnectionSummaryTestDate{std::chrono::seconds(1797543690)};

TEST(RemoteReconnectAttempt, StatusTextNamesTheOutcomeAndTheTime) {
    using Attempt = RemoteReconnectAttempt;
    const auto date = remoteConnectionSummaryTestDate;
    const RemoteTimeFormatter english(PhoneDateContext{"en_US", "UTC"});
    // Berlin is one hour ahead of UTC in December, so the shared 21:41:30 UTC becomes 22:41 here
    // and 9:41 PM in the English formatter.
    const RemoteTimeFormatter german(PhoneDateContext{"de_DE", "Europe/Berlin"});
    struct Case {
        Attempt::Outcome outcome;
        const char* english;
        const char* german;
    };
    // Only the clock time is localised; the words stay English under the German formatter. The
    // English times hold a narrow no-break space (U+202F) before PM, so an ordinary space there
    // would fail the comparison.
    const Case cases[] = {
        {Attempt::InProgress{"Hero phone"}, "Hero phone (started 9:41\u202FPM)", "Hero phone (started 22:41)"},
        {Attempt::Failed{"Timed out"}, "Failed (Timed out) at 9:41\u202FPM", "Failed (Timed out) at 22:41"},
        {Attempt::Succeeded{}, "Connected at 9:41\u202FPM", "Connected at 22:41"},
        {Attempt::NoNewPhone{}, "No new device connected (rescan at 9:41\u202FPM)",
         "No new device connected (rescan at 22:41)"},
    };
    for (const Case& c : cases) {
        const Attempt attempt{c.outcome, date};
        EXPECT_EQ(attempt.statusText(english), c.english);
        EXPECT_EQ(attempt.statusText(german), c.german);
    }
}

TEST(RemoteDeviceLiveness, StatusAndCaptionTexts) {
    using L = RemoteDeviceLiveness;
    const RemoteTimeFormatter english(PhoneDateContext{"en_US", "UTC"});
    // This formatter stays on UTC, unlike the Berlin one above, so the same instant reads 21:41.
    const RemoteTimeFormatter german(PhoneDateContext{"de_DE", "UTC"});
    struct Case {
        L::State state;
        const char* status;
        // Empty when there is nothing to add to the status, which is the case for an offline
        // device with no last-seen time.
        std::optional<std::string> caption;
        const char* germanStatus;
    };
    // Live and stale rows give an age in seconds and no clock time, so both locales expect the
    // same text. An offline row with a date starts its caption with a capital "Last seen", without
    // the "Offline ·" prefix of the status.
    const Case cases[] = {
        {L::Live{3}, "Live \u00B7 3s ago", "Live \u00B7 3s ago", "Live \u00B7 3s ago"},
        {L::Stale{12}, "Stale \u00B7 12s", "Stale \u00B7 12s", "Stale \u00B7 12s"},
        {L::Offline{}, "Offline", std::nullopt, "Offline"},
        {L::Offline{remoteConnectionSummaryTestDate}, "Offline \u00B7 last seen 9:41\u202FPM", "Last seen 9:41\u202FPM",
         "Offline \u00B7 last seen 21:41"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteDeviceLivenessText::statusText(c.state, english), c.status);
        EXPECT_EQ(RemoteDeviceLivenessText::captionText(c.state, english), c.caption);
        EXPECT_EQ(RemoteDeviceLivenessText::statusText(c.state, german), c.germanStatus);
    }
    // Staleness follows the kind of state, not the age: 7 seconds is stale in one and live in the
    // other.
    EXPECT_TRUE(RemoteDeviceLivenessText::isStale(L{L::Stale{7}}));
    EXPECT_FALSE(RemoteDeviceLivenessText::isStale(L{L::Live{7}}));
    EXPECT_TRUE(RemoteDeviceLivenessText::isOffline(L{L::Offline{}}));
}

TEST(RemoteDiscoveryEmptyStateCopy, MessageChoosesBlockedOrAdviceWithTheRelaySentence) {
    using namespace RemoteDiscoveryEmptyStateCopy;
    // A blocked search wins over relay availability, so both values of the second argument give
    // the same message.
    EXPECT_EQ(message(true, true), blockedSearch);
    EXPECT_EQ(message(true, false), blockedSearch);
    EXPECT_EQ(message(false, false), searchingAdvice);
    EXPECT_EQ(message(false, true),
              "Open VeskPlayer on each device and keep it in front. Nearby phones appear automatically \u2014 on the "
              "same network (Wi-Fi or Ethernet), or directly over Wi-Fi with no network. For phones outside nearby "
              "range, choose Create Relay Room in the Connection menu.");
}

TEST(RemoteRelayJoinRequestPresentation, TextsNameTheJoiningPhonesLabel) {
    // The label is placed between curly quotes, so an apostrophe inside it, as in this one, does
    // not look like a closing quote.
    EXPECT_EQ(RemoteRelayJoinRequestPresentation::approvalHint("Ana's phone"),
              "Approve only if the device shows \u201CAna's phone\u201D");
    EXPECT_EQ(RemoteRelayJoinRequestPresentation::approveTitle("B7"), "Approve B7");
    EXPECT_EQ(RemoteRelayJoinRequestPresentation::denyTitle("B7"), "Deny B7");
    // Twelve characters are grouped in fours. Text that is not a plain upper-case code, such as
    // lower-case letters or one already grouped, comes back unchanged.
    EXPECT_EQ(RemoteRelayCode::displayText("0123456789AB"), "0123-4567-89AB");
    EXPECT_EQ(RemoteRelayCode::displayText("0123456789ab"), "0123456789ab");
    EXPECT_EQ(RemoteRelayCode::displayText("0123-4567-89AB"), "0123-4567-89AB");
    // Compared with the endpoint's own answer instead of a fixed value, so the policy must follow
    // it whether or not a relay is available.
    EXPECT_EQ(RemoteRelayReleasePolicy::isRelayAvailable(), RelayEndpoint::standard().isAvailable());
}

TEST(VeskControllerWebsite, UpdatePromptAndProductPage) {
    EXPECT_TRUE(VeskControllerWebsite::needsControllerUpdate("Too old. Update VeskController to connect."));
    // Matching is case-sensitive: the same words in lower case do not raise the update prompt.
    EXPECT_FALSE(VeskControllerWebsite::needsControllerUpdate("update veskcontroller"));
    EXPECT_FALSE(VeskControllerWebsite::needsControllerUpdate(""));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(VeskControllerWebsite::productPageURL().rfind("https://", 0), 0u);
    EXPECT_STREQ(VeskControllerWebsite::downloadTitle, "Download VeskController");
}

TEST(RemotePanelVisibility, TheLastVisiblePanelStays) {
    // These strings are keys for stored layout settings; a renamed key would no longer find a
    // value saved under the old one.
    EXPECT_EQ(visibilityStorageKey(RemotePanel::liveMonitor), "controllerLayout.panel.liveMonitor.visible");
    EXPECT_EQ(widthStorageKey(RemotePanel::playersAndBeats), "controllerLayout.panel.playersAndBeats.width");
    EXPECT_EQ(widthStorageKey(RemotePanel::controls), "controllerLayout.panel.controls.width");

    const RemotePanelVisibility visibility{{RemotePanel::playersAndBeats, RemotePanel::liveMonitor}};
    EXPECT_TRUE(visibility.isVisible(RemotePanel::liveMonitor));
    EXPECT_FALSE(visibility.isVisible(RemotePanel::controls));

    // The count is the number visible before the change, including the panel about to be hidden.
    EXPECT_FALSE(RemotePanelVisibility::allowsChange(false, 1));  // hiding the last one
    EXPECT_TRUE(RemotePanelVisibility::allowsChange(false, 2));   // hiding one of two
    EXPECT_TRUE(RemotePanelVisibility::allowsChange(true, 1));    // showing is always allowed
    EXPECT_TRUE(RemotePanelVisibility::allowsChange(true, 0));
}

}  // namespace
}  // namespace vesk
