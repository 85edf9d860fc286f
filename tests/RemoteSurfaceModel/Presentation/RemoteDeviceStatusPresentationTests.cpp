/*
 * Checks how device state becomes text, colour and availability: grading percentages, effects
 * support, marker colours, relay recovery hints, roster and beat rows, monitor captions and tile
 * proportions. Tables pair each input with its result, and many rows sit on an edge such as a
 * blank string, a non-finite number or a rounding limit. The latch test is the one where call
 * order matters, since each update builds on the peers proven before it. The roster label test
 * briefly changes ICU's process-wide default locale and puts it back.
 */
#include "RemoteSurfaceModel/Presentation/RemoteBeatRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteGradingReadout.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteMonitorTileCaption.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRelayRecoveryPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteVFXCapabilityLatch.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <chrono>
#include <limits>

namespace vesk {
namespace {

constexpr double remoteDeviceStatusNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double remoteDeviceStatusInfinity = std::numeric_limits<double>::infinity();

// Non-finite values become 0% before any limiting, so infinity does not read as 100%. Finite
// values are limited to -1 through 1, so 1.7 gives 100%, then rounded with halves away from zero:
// 0.005 gives 1% and -0.005 gives -1%. -0.004 rounds to a plain 0%, without a minus sign.
TEST(RemoteGradingReadout, PercentTextRoundsWithinTheWireRange) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.25, "25%"},
        {-0.1, "-10%"},
        {0, "0%"},
        {0.005, "1%"},
        {-0.005, "-1%"},
        {-0.004, "0%"},
        {1, "100%"},
        {-1, "-100%"},
        {1.7, "100%"},
        {-3, "-100%"},
        {1e300, "100%"},
        {-1e300, "-100%"},
        {remoteDeviceStatusNaN, "0%"},
        {remoteDeviceStatusInfinity, "0%"},
        {-remoteDeviceStatusInfinity, "0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoteGradingReadout::percentText(c.value), c.text) << c.value;
}

// Either sign of effects support can be set alone, so the tests can show that each one is enough.
WireState remoteDeviceStatusState(bool vfxSettings, bool vfxMode) {
    WireState state;
    state.isVFXMode = vfxMode;
    // Default settings suffice, because what counts is that the field is present, not what it
    // holds.
    if (vfxSettings) state.vfxSettings = WireVFXSettings{};
    return state;
}

TEST(RemoteVFXCapabilityLatch, ProvenWhileATargetEvenWhenLaterStatesSayNothing) {
    const WireState plain = remoteDeviceStatusState(false, false);
    RemoteVFXCapabilityLatch latch;
    // Peer a qualifies by its settings and b by its mode. Peer c reports neither and d has no
    // state yet, so neither is latched.
    latch.update({{"lan:a", remoteDeviceStatusState(true, false)},
                  {"lan:b", remoteDeviceStatusState(false, true)},
                  {"lan:c", plain},
                  {"lan:d", std::nullopt}},
                 {"lan:a", "lan:b", "lan:c", "lan:d"});
    EXPECT_EQ(latch.provenPeerIDs, (std::set<std::string>{"lan:a", "lan:b"}));

    // A later state without either sign does not withdraw the proof while the peer remains a
    // target.
    latch.update({{"lan:a", plain}, {"lan:b", plain}}, {"lan:a", "lan:b"});
    EXPECT_EQ(latch.provenPeerIDs, (std::set<std::string>{"lan:a", "lan:b"}));

    // No longer a target: forgotten, and must show support again to return.
    latch.update({{"lan:b", plain}}, {"lan:b"});
    EXPECT_EQ(latch.provenPeerIDs, (std::set<std::string>{"lan:b"}));
    // Peer a is a target again, but its old proof went when it was dropped, and a plain state does
    // not restore it.
    latch.update({{"lan:a", plain}, {"lan:b", plain}}, {"lan:a", "lan:b"});
    EXPECT_EQ(latch.provenPeerIDs, (std::set<std::string>{"lan:b"}));
}

TEST(RemoteVFXCapabilityLatch, SupportsVFXWhenAnyTargetQualifies) {
    const WireState plain = remoteDeviceStatusState(false, false);
    using Reports = std::vector<RemoteCommandTargetReport>;
    // Without targets, or with a target whose state is still unknown, support is assumed; it is
    // denied only once every target has reported and none qualifies.
    EXPECT_TRUE(RemoteVFXCapabilityLatch::supportsVFX({}, {}));
    EXPECT_TRUE(RemoteVFXCapabilityLatch::supportsVFX(Reports{{"lan:a", std::nullopt}}, {}));
    // Peer b reports nothing useful now, but its earlier proof in the second argument is enough
    // for the whole selection.
    EXPECT_TRUE(RemoteVFXCapabilityLatch::supportsVFX(Reports{{"lan:a", plain}, {"lan:b", plain}}, {"lan:b"}));
    EXPECT_TRUE(RemoteVFXCapabilityLatch::supportsVFX(
        Reports{{"lan:a", plain}, {"lan:b", remoteDeviceStatusState(false, true)}}, {}));
    EXPECT_TRUE(RemoteVFXCapabilityLatch::supportsVFX(Reports{{"lan:a", remoteDeviceStatusState(true, false)}}, {}));
    // The proof belongs to lan:c, which is not among the reported targets, so it does not help
    // them.
    EXPECT_FALSE(RemoteVFXCapabilityLatch::supportsVFX(Reports{{"lan:a", plain}, {"lan:b", plain}}, {"lan:c"}));
}

TEST(RemoteVFXCapabilityLatch, SceneControlsStayAvailableWhileATargetMayHaveAScene) {
    WireState scene;
    scene.sceneName = "Heist";
    scene.beatCount = 3;
    WireState blank;
    // A name of spaces counts as no scene, even with three beats reported.
    blank.sceneName = "  ";
    blank.beatCount = 3;
    // The first result is scene availability; the second repeats the flag passed in. No reports at
    // all leaves the scene available.
    EXPECT_EQ(sceneAvailableForReports({}, false), std::make_pair(true, false));
    // The missing state might still turn out to hold a scene, so it outweighs the blank one.
    EXPECT_EQ(sceneAvailableForReports({blank, std::nullopt}, true), std::make_pair(true, true));
    EXPECT_EQ(sceneAvailableForReports({blank, scene}, false), std::make_pair(true, false));
    // Both targets have reported and neither names a scene, the one combination here that makes
    // the scene unavailable.
    EXPECT_EQ(sceneAvailableForReports({blank, WireState{}}, true), std::make_pair(false, true));
}

TEST(RemoteVFXColors, MarkerColourReadsOnItsBackground) {
    struct Case {
        double r, g, b;
        WireColorRGBA marker;
    };
    // A nearly black background is lightened by c + (1 - c) × 0.85, so 0.1 gives 0.865. Others are
    // darkened to 85%, so white gives 0.85. In the last row 2 becomes 1, while -1 and NaN become
    // 0, before the 85% applies.
    const Case cases[] = {
        {0, 0, 0, {0.85, 0.85, 0.85, 1}},
        {1, 1, 1, {0.85, 0.85, 0.85, 1}},
        {0.1, 0.05, 0, {0.865, 0.8575, 0.85, 1}},
        // Components are clamped first; a non-finite one counts as 0.
        {2, -1, remoteDeviceStatusNaN, {0.85, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const WireColorRGBA marker = clampedRGBColor(c.r, c.g, c.b);
        EXPECT_NEAR(marker.r, c.marker.r, 1e-12) << c.r;
        EXPECT_NEAR(marker.g, c.marker.g, 1e-12) << c.g;
        EXPECT_NEAR(marker.b, c.marker.b, 1e-12) << c.b;
        EXPECT_EQ(marker.a, 1);
    }
    // Just under the threshold still counts as nearly black; at it, not.
    EXPECT_NEAR(clampedRGBColor(0.1499999999999997, 0, 0).r, 0.1499999999999997 + (1 - 0.1499999999999997) * 0.85,
                1e-12);
    // The inputs on either side of the threshold differ only in their last digit, yet the red
    // result drops from about 0.8725 to 0.1275 as lightening gives way to darkening.
    EXPECT_NEAR(clampedRGBColor(0.1499999999999998, 0, 0).r, 0.1499999999999998 * 0.85, 1e-12);
}

TEST(RemoteVFXColors, BackgroundPresetSetsBothColoursAndKeepsTheRest) {
    // These fields get recognisable values so that a preset that reset them, instead of changing
    // only the colours, would be noticed.
    WireVFXSettings settings;
    settings.markerShape = WireVFXMarkerShape::square;
    settings.markerSize = 90;
    settings.proximityEnabled = true;
    settings.markersEnabled = true;
    struct Case {
        WireVFXBackgroundPreset preset;
        double r, g, b;
    };
    const Case cases[] = {
        {WireVFXBackgroundPreset::green, 0, 0.71, 0.29},        {WireVFXBackgroundPreset::gray, 0.5, 0.5, 0.5},
        {WireVFXBackgroundPreset::blue, 0, 0.31, 0.75},         {WireVFXBackgroundPreset::white, 1, 1, 1},
        {WireVFXBackgroundPreset::warmWhite, 0.95, 0.91, 0.85}, {WireVFXBackgroundPreset::brown, 0.48, 0.36, 0.26},
    };
    for (const Case& c : cases) {
        const WireVFXSettings result = vfxBackgroundColor(c.preset, settings);
        EXPECT_EQ(result.backgroundPreset, c.preset);
        EXPECT_EQ(result.backgroundColor, (WireColorRGBA{c.r, c.g, c.b, 1}));
        // The marker is derived from the same components as the background, so exact equality
        // holds without a tolerance.
        EXPECT_EQ(result.markerColor, clampedRGBColor(c.r, c.g, c.b));
        EXPECT_EQ(result.markerShape, WireVFXMarkerShape::square);
        EXPECT_EQ(result.markerSize, 90);
        EXPECT_TRUE(result.proximityEnabled && result.markersEnabled);
    }
    // Written out as numbers, to check the derivation apart from the helper: 0.71 × 0.85 = 0.6035
    // and 0.29 × 0.85 = 0.2465. The zero red stays zero, because the green keeps this colour from
    // counting as nearly black.
    const WireColorRGBA greenMarker = vfxBackgroundColor(WireVFXBackgroundPreset::green, settings).markerColor;
    EXPECT_NEAR(greenMarker.r, 0, 1e-12);
    EXPECT_NEAR(greenMarker.g, 0.6035, 1e-12);
    EXPECT_NEAR(greenMarker.b, 0.2465, 1e-12);
}

TEST(RemoteRelayRecoveryPresentation, ByStatusAndRoomCode) {
    using S = RemotePeer::ConnectionStatus;
    struct Case {
        S status;
        bool hasCode;
        std::optional<std::string> title;
        const char* image;
    };
    // Connected devices need no hint, with or without a room code. A device conflict is reported
    // even when there is no code; for the other statuses a missing code outranks the status, so
    // connecting without one reads "Relay room unavailable".
    const Case cases[] = {
        {{S::Connected{}}, true, std::nullopt, ""},
        {{S::Connected{}}, false, std::nullopt, ""},
        {{S::IdentityConflict{}}, false, "Conflicting device identity", "exclamationmark.triangle"},
        {{S::Connecting{}}, false, "Relay room unavailable", "network.slash"},
        {{S::Failed{"x"}}, true, "Check this Relay device", "network.slash"},
        {{S::Offline{}}, true, "Check this Relay device", "network.slash"},
        {{S::Discovered{}}, true, "Check this Relay device", "network.slash"},
        {{S::Connecting{}}, true, "Waiting for this device", "network"},
        {{S::Reconnecting{}}, true, "Reconnecting this device", "arrow.triangle.2.circlepath"},
    };
    for (const Case& c : cases) {
        const auto presentation = RemoteRelayRecoveryPresentation::make(c.status, c.hasCode);
        // Stops the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(presentation.has_value(), c.title.has_value()) << c.title.value_or("<none>");
        // The connected rows end here, so their empty image name is not compared.
        if (!presentation) continue;
        EXPECT_EQ(presentation->title, *c.title);
        EXPECT_EQ(presentation->systemImage, c.image) << *c.title;
    }
    EXPECT_EQ(RemoteRelayRecoveryPresentation::make({S::Reconnecting{}}, true)->detail,
              "Restoring this device\u2019s Relay connection. Other devices can stay connected to this room.");
    // Offline with no code gets the advice to create a room, not the text for checking the device.
    EXPECT_EQ(RemoteRelayRecoveryPresentation::make({S::Offline{}}, false)->detail,
              "Use Connection to check or create a Relay room, then enter its code on this device.");
}

TEST(RemoteRosterRowPresentation, ActionAndExplanationTexts) {
    using namespace RemoteRosterRowPresentation;
    EXPECT_EQ(primaryActionLabel(true, "Hall"), "Focus Hall");
    EXPECT_EQ(primaryActionLabel(false, "Hall"), "Connect Hall without clearing the checked devices");
    EXPECT_EQ(remoteModeExplanation("Hall"),
              "Hall is being used as a remote, and a phone in Remote Mode can't be controlled. Commands are not sent "
              "to it. Close Remote Mode on Hall; it reconnects by itself.");

    // London keeps UTC in December, so the expected times equal the UTC ones.
    const PhoneDateContext london{.locale = "en_GB", .timeZone = "Europe/London"};
    // 2026-12-16 15:00 UTC.
    const Date now{std::chrono::seconds(1797379200 + 15 * 3600)};
    const std::string tail =
        "Commands are not sent to Hall while it is offline. Open VeskPlayer on it and keep it nearby with Wi-Fi on; it "
        "reconnects by itself.";
    // With no last-seen time the sentence is left out and only the advice remains.
    EXPECT_EQ(offlineExplanation("Hall", std::nullopt, now, london), tail);
    // Two hours back is 13:00 on the same day, so the time suffices; 24 hours back falls on 15
    // December and the date is added.
    EXPECT_EQ(offlineExplanation("Hall", now - std::chrono::hours(2), now, london), "Last seen 13:00. " + tail);
    EXPECT_EQ(offlineExplanation("Hall", now - std::chrono::hours(24), now, london),
              "Last seen 15 Dec 2026, 15:00. " + tail);
}

TEST(RemoteRosterRowPresentation, AccessibilityLabelListsThePartsInOrder) {
    using RemoteRosterRowPresentation::AccessibilityParts;
    // Every part is filled in, so the expected label fixes the order as well as the wording around
    // each part.
    AccessibilityParts full{.leadWord = "Focus",
                            .name = "Hall",
                            .statusText = "Connected",
                            .isBlackedOut = true,
                            .isRelay = true,
                            .holdText = "Brightness 40%",
                            .recordingFrameRate = 23.976,
                            .actorTapRefusal = "Not now",
                            .extraLine = "Battery low",
                            .furtherLines = {"GO applied", "Back declined"}};
    // The label function takes no locale, and the decimal sign in "23.976" can depend on ICU's
    // default. The default is changed only around the call and restored before the comparison, so
    // other tests keep the locale they started with.
    const icu::Locale previous = icu::Locale::getDefault();
    // ICU calls do nothing when handed a status that already holds a failure, so it must start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    const std::string label = RemoteRosterRowPresentation::accessibilityLabel(full);
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(label,
              "Focus Hall, Connected, Screen blacked out, Relay, control and state only, Holding: Brightness 40%, "
              "Recording a take: 23.976 fps, Actor tap refused: Not now, Battery low, GO applied, Back declined");

    // Parts left unset add neither text nor a stray comma.
    EXPECT_EQ(RemoteRosterRowPresentation::accessibilityLabel(
                  {.leadWord = "Offline", .name = "Attic", .statusText = "Offline"}),
              "Offline Attic, Offline");

    // A status that already names the relay, in any case or with accents, is not repeated.
    for (const char* statusText : {"Waiting for RELAY", "Rel\u00e1y room closed", "relay"}) {
        // Only the word "Relay" is dropped; the note "control and state only" stays, since the
        // status does not say that.
        EXPECT_EQ(RemoteRosterRowPresentation::accessibilityLabel(
                      {.leadWord = "Connect", .name = "Attic", .statusText = statusText, .isRelay = true}),
                  std::string("Connect Attic, ") + statusText + ", control and state only");
    }
    // Nor one the device's name already says.
    AccessibilityParts namedRelay;
    namedRelay.leadWord = "Focus";
    namedRelay.name = "Relay phone";
    namedRelay.statusText = "Connected";
    namedRelay.isRelay = true;
    EXPECT_EQ(RemoteRosterRowPresentation::accessibilityLabel(namedRelay),
              "Focus Relay phone, Connected, control and state only");
}

TEST(RemoteBeatRowPresentation, LabelsFromTitleCueAndAction) {
    // The index counts from zero while the label counts from one, so index 0 expects "#1".
    struct Case {
        std::int64_t index;
        WireBeatSummary beat;
        RemoteBeatRowPresentation expected;
    };
    // The second line joins the trimmed cue and the action title with a dot, leaving out whichever
    // is missing. The action is also omitted where the title already conveys it: "Drive the route"
    // stands alone, while "Drive home" keeps "Jump Along Route". A blank cue counts as none.
    const Case cases[] = {
        {0, {.id = "b", .type = "incoming_call", .title = "Mum calls"}, {"#1", "Mum calls", std::nullopt}},
        {1, {.id = "b", .type = "end_call", .title = "Hang up on Mum"}, {"#2", "Hang up on Mum", "End Call"}},
        // A blank title gives way to the action title, which is then not repeated.
        {2, {.id = "b", .type = "end_call", .title = " \n"}, {"#3", "End Call", std::nullopt}},
        {2, {.id = "b", .type = "end_call"}, {"#3", "End Call", std::nullopt}},
        {3,
         {.id = "b", .type = "end_call", .title = "Hang up", .cueLabel = " On the slam "},
         {"#4", "Hang up", "On the slam \u00b7 End Call"}},
        {4, {.id = "b", .type = "end_call", .cueLabel = "Q7"}, {"#5", "End Call", "Q7"}},
        {5, {.id = "b", .type = "boot_sequence", .cueLabel = "  "}, {"#6", "Phone Starts Up", std::nullopt}},
        {6, {.id = "b", .type = "phone_dies", .title = "Battery gone", .cueLabel = "Q9"}, {"#7", "Battery gone", "Q9"}},
        {7,
         {.id = "b", .type = "map_navigation_progress", .title = "Drive the route"},
         {"#8", "Drive the route", std::nullopt}},
        {8,
         {.id = "b", .type = "map_navigation_progress", .title = "Drive home"},
         {"#9", "Drive home", "Jump Along Route"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteBeatRowPresentation::make(c.index, c.beat), c.expected) << c.expected.primaryLabel;
    }
}

TEST(RemoteBeatRowPresentation, AccessibilityTextAddsTheRowsState) {
    const RemoteBeatRowPresentation plain{"#3", "Mum calls", std::nullopt};
    // The flags are current, next and disabled, in that order, and their words follow the labels.
    // The absent second line leaves no gap.
    EXPECT_EQ(plain.accessibilityText(true, false, true), "#3, Mum calls, Current, Disabled");
    EXPECT_EQ(plain.accessibilityText(false, false, false), "#3, Mum calls");
    const RemoteBeatRowPresentation cued{"#4", "Hang up", "Q7 \u00b7 End Call"};
    EXPECT_EQ(cued.accessibilityText(false, true, false), "#4, Hang up, Q7 \u00b7 End Call, Next");
}

TEST(RemoteMonitorTileCaption, CompactAndFullCaptions) {
    using RemoteMonitorTileCaption::caption;
    struct Case {
        std::optional<std::string> position;
        std::optional<std::string> beat;
        bool compact;
        const char* expected;
    };
    // A numeric position loses its spaces and gains "Beat", so "3 / 12" becomes "Beat 3/12", while
    // "At opening" is used as it stands. The compact form omits the position. Without a position
    // the beat title is dropped too, leaving only the scene.
    const Case cases[] = {
        {"3 / 12", "Call", false, "Scene: Heist \u00b7 Beat 3/12: Call"},
        {"3 / 12", "Call", true, "Scene: Heist \u00b7 Call"},
        {"3 / 12", std::nullopt, false, "Scene: Heist \u00b7 Beat 3/12"},
        {"3 / 12", std::nullopt, true, "Scene: Heist"},
        {"At opening", "Call", false, "Scene: Heist \u00b7 At opening: Call"},
        {std::nullopt, "Call", false, "Scene: Heist"},
    };
    for (const Case& c : cases) EXPECT_EQ(caption("Heist", c.position, c.beat, c.compact), c.expected);
}

TEST(RemoteMonitorSizing, AspectRatioFallsBackToAPhoneScreen) {
    using namespace RemoteMonitorSizing;
    // The ratio is width over height. This line fixes the fallback as a number and the next two
    // compare with the constant, so zero, negative and NaN sizes must all give the same value.
    EXPECT_EQ(aspectRatio(0, 100), 0.46153846153846156);
    EXPECT_EQ(aspectRatio(100, -1), defaultAspectRatio);
    EXPECT_EQ(aspectRatio(remoteDeviceStatusNaN, 100), defaultAspectRatio);
    // 1080 / 1920 is 9/16, which a double holds exactly, so no tolerance is needed.
    EXPECT_EQ(aspectRatio(1080, 1920), 0.5625);
    EXPECT_LT(minimumTileWidth, maximumTileWidth);
}

}  // namespace
}  // namespace vesk
