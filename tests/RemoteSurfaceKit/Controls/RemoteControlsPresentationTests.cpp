/*
 * Checks the rules that turn device readings into the texts, enabled flags and commands of the
 * controls pane, without creating a widget. Most tests are tables: each row holds an input and the
 * expected result, and a loop passes the row's name to the failure message. Helpers build the
 * peers, command records and VFX settings that the rows need. The tables are also the place to see
 * which rule wins when several conditions hold at once, so a new rule needs a row that pits it
 * against its neighbours.
 */
#include "RemoteSurfaceModel/Presentation/RemoteControlsPresentation.hpp"

#include "ControlsTestPeers.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterRowPresentation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vesk {
namespace {

using testing::controlsPeer;
using testing::ControlsStatus;
using Kind = RemoteControlsPanelState::Kind;

// Begins with a space because it's appended directly to the failure's own sentence.
const std::string keepOpen = " Keep VeskPlayer open in front on the device, then try again.";

// One device state and the placeholder expected for it. For a row of kind ready the texts are left
// empty and aren't compared, as that state has no placeholder. A button of nullopt means that no
// button is offered, not that its label is unknown.
struct PanelStateCase {
    const char* name;
    std::optional<RemotePeer> selected;
    bool roomHasCode;
    Kind kind;
    std::string title;
    std::string description;
    std::optional<std::string> button;
};

// Takes the peer by value and returns the changed copy, so a row can wrap controlsPeer in place.
RemotePeer inRemoteMode(RemotePeer peer) {
    peer.isInRemoteMode = true;
    return peer;
}

// Several rows hold two conditions at once to fix their order. Connected wins over Remote Mode, a
// nearby identity conflict also wins over it, and Remote Mode in turn wins over reconnecting. The
// prefix of the ID matters as well: the same conflict gives connect for lan:a and relayRecovery
// for relay:a.
std::vector<PanelStateCase> panelStateCases() {
    using S = ControlsStatus;
    // Taken from the roster's own function, so the pane and the roster are held to the same
    // wording and a change of the text needs no edit here.
    const std::string remoteMode = RemoteRosterRowPresentation::remoteModeExplanation("Prop A");
    return {
        {"nothing selected", std::nullopt, false, Kind::noSelection, "No Device Selected",
         "Choose a device in Devices & Beats to inspect its controls.", std::nullopt},
        {"connected", controlsPeer("lan:a", "Prop A", S{S::Connected{}}), false, Kind::ready, "", "", std::nullopt},
        {"Remote Mode while connected is ready", inRemoteMode(controlsPeer("lan:a", "Prop A", S{S::Connected{}})),
         false, Kind::ready, "", "", std::nullopt},
        {"Remote Mode whatever the link", inRemoteMode(controlsPeer("lan:a", "Prop A", S{S::Reconnecting{}})), false,
         Kind::remoteMode, "In Remote Mode", remoteMode, std::nullopt},
        {"Remote Mode in a nearby identity conflict",
         inRemoteMode(controlsPeer("lan:a", "Prop A", S{S::IdentityConflict{}})), false, Kind::connect,
         "Couldn't Connect", "Conflicting device identity.", std::nullopt},
        {"a relay identity conflict", controlsPeer("relay:a", "Prop A", S{S::IdentityConflict{}}), true,
         Kind::relayRecovery, "Conflicting device identity",
         "This device cannot be controlled until its device identity conflict is resolved. Check the devices listed "
         "in the sidebar.",
         std::nullopt},
        {"reconnecting", controlsPeer("lan:a", "Prop A", S{S::Reconnecting{}}), false, Kind::connecting,
         "Reconnecting…", "Waiting for Prop A to restore its connection.", std::nullopt},
        {"connecting", controlsPeer("relay:a", "Prop A", S{S::Connecting{}}), true, Kind::connecting, "Connecting…",
         "Waiting for Prop A to restore its connection.", std::nullopt},
        {"a failure asking for an update stands alone",
         controlsPeer("lan:a", "Prop A", S{S::Failed{"Update VeskPlayer on this device."}}), false, Kind::connect,
         "Couldn't Connect", "Update VeskPlayer on this device.", "Try Again"},
        {"any other failure gets the advice", controlsPeer("lan:a", "Prop A", S{S::Failed{"The connection failed."}}),
         false, Kind::connect, "Couldn't Connect", "The connection failed." + keepOpen, "Try Again"},
        {"\"update \" in lower case is not an update",
         controlsPeer("lan:a", "Prop A", S{S::Failed{"Please update the app."}}), false, Kind::connect,
         "Couldn't Connect", "Please update the app." + keepOpen, "Try Again"},
        {"found, never connected", controlsPeer("lan:a", "Prop A", S{S::Discovered{}}), false, Kind::connect,
         "Ready to Connect", "Connect to send performance controls.", "Connect"},
        {"a relay device without a room", controlsPeer("relay:a", "Prop A", S{S::Discovered{}}), false,
         Kind::relayRecovery, "Relay room unavailable",
         "Use Connection to check or create a Relay room, then enter its code on this device.", std::nullopt},
        {"a failed relay device in a room", controlsPeer("relay:a", "Prop A", S{S::Failed{"Gone."}}), true,
         Kind::relayRecovery, "Check this Relay device",
         "Check the device’s internet connection and open VeskPlayer. If it does not reconnect, leave Relay on that "
         "device and rejoin using the current room code. Approve its new request in Connection. Other devices can "
         "stay in this room.",
         std::nullopt},
    };
}

TEST(RemoteControlsPanelState, TheFirstMatchingRuleChoosesTheBodyAndItsTexts) {
    // The real time does no harm here, because no row is offline and so none of the expected texts
    // contains a time.
    const auto now = std::chrono::system_clock::now();
    const PhoneDateContext context{"en_US", "UTC"};
    for (const PanelStateCase& testCase : panelStateCases()) {
        const RemoteControlsPanelState state =
            RemoteControlsPanelState::choose(testCase.selected, "Prop A", testCase.roomHasCode, now, context);
        EXPECT_EQ(state.kind, testCase.kind) << testCase.name;
        // A ready device gets the control stack, so the placeholder must be missing altogether and
        // there are no texts to compare.
        if (testCase.kind == Kind::ready) {
            EXPECT_FALSE(state.placeholder) << testCase.name;
            continue;
        }
        // Ends the test if the placeholder is missing, since the lines below dereference the
        // optional.
        ASSERT_TRUE(state.placeholder) << testCase.name;
        EXPECT_EQ(state.placeholder->title, testCase.title) << testCase.name;
        EXPECT_EQ(state.placeholder->description, testCase.description) << testCase.name;
        EXPECT_EQ(state.placeholder->buttonLabel, testCase.button) << testCase.name;
    }
}

TEST(RemoteControlsPanelState, OfflineNamesTheDeviceInItsIdentifierAndExplanation) {
    const auto now = std::chrono::system_clock::now();
    const PhoneDateContext context{"en_US", "UTC"};
    // The time the device was last seen is absent, which the explanation has to cope with as well.
    const RemotePeer peer = controlsPeer("lan:a", "Prop A", ControlsStatus{ControlsStatus::Offline{std::nullopt}});
    const RemoteControlsPanelState state = RemoteControlsPanelState::choose(peer, "Prop A", false, now, context);
    ASSERT_EQ(state.kind, Kind::offline);
    EXPECT_EQ(state.placeholder->title, "Offline");
    // The device's ID is the end of the identifier, so UI tests can tell the offline pane of one
    // device from that of another.
    EXPECT_EQ(state.placeholder->identifier, "remote.controls.offline.lan:a");
    // The expected text is computed with the same now and context that were passed to choose.
    // Reading the time again here could make the two differ.
    EXPECT_EQ(state.placeholder->description,
              RemoteRosterRowPresentation::offlineExplanation("Prop A", std::nullopt, now, context));
    // An offline device can't be reached by trying again from here, so no button is offered.
    EXPECT_FALSE(state.placeholder->buttonLabel);
}

// The summary has three forms: a fixed text for none, the name for one, and a count from there on.
// The first status part is what stands before the first dot, so three parts are cut down to one
// and a text without a dot comes back whole.
TEST(RemoteControlsPresentation, TargetSummaryAndTheStatusFirstPart) {
    EXPECT_EQ(RemoteControlsPresentation::targetSummary({}), "No device checked");
    EXPECT_EQ(RemoteControlsPresentation::targetSummary({"Prop A"}), "Prop A");
    EXPECT_EQ(RemoteControlsPresentation::targetSummary({"Prop A", "Prop B", "Prop C"}), "3 checked phones");
    EXPECT_EQ(RemoteControlsPresentation::firstStatusPart("Screen blacked out · VFX off"), "Screen blacked out");
    EXPECT_EQ(RemoteControlsPresentation::firstStatusPart("Keyboard on · Touch — · Sound muted"), "Keyboard on");
    EXPECT_EQ(RemoteControlsPresentation::firstStatusPart("Screen showing"), "Screen showing");
}

// --- Input ---------------------------------------------------------------------------------

struct InputCase {
    const char* name;
    // Filled by position in the table, and six of the values are plain bools. Reordering those
    // fields in RemoteInputReadings would still compile and would silently change what the rows
    // mean.
    RemoteInputReadings readings;
    std::string summary;
    // Keyboard, touch, sound, clicks: enabled?
    bool keyboard, touch, sound, clicks;
    std::string soundTitle;
    std::string soundSymbol;
    std::string soundValue;
    bool note;
    bool banner;
};

// Each row sets one combination of checked and selected devices and checks all rows of the section
// together. Touch follows the selected device: it's enabled with nothing checked as long as a
// nearby device is selected, while keyboard, sound and clicks stay off.
TEST(RemoteInputControlsPresentation, RowsSummaryNoteAndBanner) {
    using M = RemoteMuteAggregate;
    using B = RemoteBooleanAggregate;
    // The fifth row is the subtle one. Forwarding is still on, but a relay device is among the
    // targets, so the keyboard shows a dash, its row is disabled and the banner stays away; the
    // note is shown instead. In the last row the sound is unknown, which disables its row but
    // leaves the keyboard usable.
    const InputCase cases[] = {
        {"nothing checked, nothing selected",
         {false, true, false, false, false, false, M::unavailable, B::unavailable},
         "Keyboard — · Touch — · Sound —",
         false,
         false,
         false,
         false,
         "Sound",
         "speaker.slash",
         "Off",
         false,
         false},
        {"nothing checked, a nearby selection",
         {false, true, false, true, false, true, M::unavailable, B::unavailable},
         "Keyboard — · Touch on · Sound —",
         false,
         true,
         false,
         false,
         "Sound",
         "speaker.slash",
         "Off",
         false,
         false},
        {"nothing checked, a relay selection",
         {false, false, false, false, false, true, M::unavailable, B::unavailable},
         "Keyboard — · Touch — · Sound —",
         false,
         false,
         false,
         false,
         "Sound",
         "speaker.slash",
         "Off",
         true,
         false},
        {"all nearby, forwarding on",
         {true, false, true, true, true, true, M::soundOn, B::on},
         "Keyboard on · Touch off · Sound on",
         true,
         true,
         true,
         true,
         "Sound",
         "speaker.wave.2",
         "On",
         false,
         true},
        {"one relay target with forwarding still on",
         {true, false, false, true, true, true, M::muted, B::off},
         "Keyboard — · Touch off · Sound muted",
         false,
         true,
         true,
         false,
         "Sound",
         "speaker.slash",
         "Off",
         true,
         false},
        {"sound mixed",
         {false, false, true, true, true, true, M::mixed, B::off},
         "Keyboard off · Touch off · Sound mixed",
         true,
         true,
         true,
         false,
         "Mixed",
         "speaker.wave.2.fill",
         "Mixed",
         false,
         false},
        {"a device has not reported its sound",
         {false, false, true, true, true, true, M::unknown, B::unknown},
         "Keyboard off · Touch off · Sound —",
         true,
         true,
         false,
         false,
         "Sound",
         "speaker.slash",
         "Off",
         false,
         false},
    };
    namespace P = RemoteInputControlsPresentation;
    for (const InputCase& c : cases) {
        EXPECT_EQ(P::summary(c.readings), c.summary) << c.name;
        EXPECT_EQ(P::keyboardRow(c.readings).isEnabled, c.keyboard) << c.name;
        EXPECT_EQ(P::touchRow(c.readings).isEnabled, c.touch) << c.name;
        const RemoteInputRowPresentation sound = P::soundRow(c.readings);
        EXPECT_EQ(sound.isEnabled, c.sound) << c.name;
        EXPECT_EQ(sound.title, c.soundTitle) << c.name;
        EXPECT_EQ(sound.systemImage, c.soundSymbol) << c.name;
        EXPECT_EQ(sound.accessibilityValue, c.soundValue) << c.name;
        // Expected from the reading itself and not from a column: the sound row is highlighted for
        // a mixed state and for no other.
        EXPECT_EQ(sound.isHighlighted, c.readings.mute == M::mixed) << c.name;
        EXPECT_EQ(P::keyboardClicksRow(c.readings).isEnabled, c.clicks) << c.name;
        EXPECT_EQ(P::showsNearbyOnlyNote(c.readings), c.note) << c.name;
        EXPECT_EQ(P::showsKeyboardBanner(c.readings), c.banner) << c.name;
    }
    // Checked apart from the table, since none of its rows has mixed clicks.
    RemoteInputReadings mixedClicks{false, false, true, true, true, true, M::soundOn, B::mixed};
    EXPECT_EQ(P::keyboardClicksRow(mixedClicks).title, "Mixed");
    EXPECT_EQ(P::keyboardClicksRow(mixedClicks).accessibilityValue, "Mixed");
    EXPECT_TRUE(P::keyboardClicksRow(mixedClicks).isHighlighted);
}

// --- Scene safety ---------------------------------------------------------------------------

TEST(RemoteSceneSafetyActionPresentation, BlackOutAndVFXButtonsByAggregate) {
    using B = RemoteBooleanAggregate;
    // The enabled column is the value the button will send, not whether it can be pressed. The
    // active column says whether the button is drawn as being on.
    struct Row {
        B aggregate;
        const char* label;
        const char* accessibility;
        bool enabled;
        bool active;
    };
    // The command is the opposite of what the devices show, so on sends false. Unknown and
    // unavailable count as off, which makes blacking out the choice when nothing is known.
    const Row blackout[] = {
        {B::unavailable, "Black Out Screen", "Black out the screen on checked devices", true, false},
        {B::unknown, "Black Out Screen", "Black out the screen on checked devices", true, false},
        {B::off, "Black Out Screen", "Black out the screen on checked devices", true, false},
        {B::on, "Show Screen Again", "Show the screen again on checked devices", false, true},
        {B::mixed, "Toggle Black Out",
         "Toggle black out on each checked device: black screens show again, showing screens go black", true, false},
    };
    for (const Row& row : blackout) {
        const RemoteSceneSafetyActionPresentation p = RemoteSceneSafetyActionPresentation::blackout(row.aggregate);
        EXPECT_EQ(p.label, row.label);
        EXPECT_EQ(p.accessibilityLabel, row.accessibility);
        // The whole intent is compared, so a button that sent the right value under the wrong
        // command would fail too.
        EXPECT_EQ(p.command, OperatorIntent::blackScreen(row.enabled)) << row.label;
        EXPECT_EQ(p.active, row.active) << row.label;
    }
    // Mixed differs from the table above: here it sends false and is drawn active, so one press
    // takes all devices out of VFX. Unknown states share the "Enter VFX" label with off, and just
    // the accessibility text tells that the state isn't known.
    const Row vfx[] = {
        {B::unavailable, "Enter VFX", "VFX state unavailable", true, false},
        {B::unknown, "Enter VFX", "VFX state unavailable", true, false},
        {B::off, "Enter VFX", "Enter VFX on checked devices", true, false},
        {B::on, "Exit VFX", "Exit VFX on checked devices", false, true},
        {B::mixed, "Exit VFX on All", "Exit VFX on all checked devices", false, true},
    };
    for (const Row& row : vfx) {
        const RemoteSceneSafetyActionPresentation p = RemoteSceneSafetyActionPresentation::vfx(row.aggregate);
        EXPECT_EQ(p.label, row.label);
        EXPECT_EQ(p.accessibilityLabel, row.accessibility);
        EXPECT_EQ(p.command, OperatorIntent::vfxMode(row.enabled)) << row.label;
        EXPECT_EQ(p.active, row.active) << row.label;
    }
}

// --- Text size refusals ------------------------------------------------------------------------

CommandRecordRef textSizeRecord(CommandReceiptState state, WireCommandKind kind = WireCommandKind::adjustTextScale) {
    CommandRecord record;
    record.kind = kind;
    record.state = std::move(state);
    return CommandRecordRef(std::move(record));
}

// A refusal that came from the phone itself, carrying its code and text. Refusals of the kinds
// NotSent and NothingToDo are built separately below, because they don't count.
CommandReceiptState phoneRefusal(WireRejection::Code code, std::string detail) {
    return {CommandReceiptState::Rejected{CommandRejection{CommandRejection::Phone{code}, std::move(detail)}}};
}

TEST(RemoteImageAndColorPresentation, TextSizeRefusalLineComesFromTheNewestCountedRecord) {
    using S = CommandReceiptState;
    using Code = WireRejection::Code;
    const auto refusedBusy = textSizeRecord(phoneRefusal(Code::busy, "The phone is busy."));
    const auto refusedUnsupported = textSizeRecord(phoneRefusal(Code::unsupported, "Text size is not supported."));
    const auto applied = textSizeRecord(S{S::Applied{}});
    const auto pending = textSizeRecord(S{S::Pending{}});
    const auto unknown = textSizeRecord(S{S::Unknown{}});
    const auto declined = textSizeRecord(S{S::Declined{}});
    // This one and the next carry a text too, so picking the newest rejection with a detail would
    // wrongly show "Not sent." or "Nothing to do." to the operator.
    const auto notSent = textSizeRecord(S{S::Rejected{CommandRejection{CommandRejection::NotSent{}, "Not sent."}}});
    const auto nothing =
        textSizeRecord(S{S::Rejected{CommandRejection{CommandRejection::NothingToDo{}, "Nothing to do."}}});
    // Has the same code as the counted refusal but belongs to muting, so the kind must be checked
    // before the state.
    const auto otherKind = textSizeRecord(phoneRefusal(Code::busy, "Busy muting."), WireCommandKind::setMute);
    WireState withPercent;
    // A reported size shows that the phone does know text size, which makes an earlier
    // "unsupported" refusal out of date.
    withPercent.textSizePercent = 120;

    struct Case {
        const char* name;
        // Ordered from oldest to newest, so the search starts at the end.
        std::vector<CommandRecordRef> recent;
        std::optional<WireState> state;
        bool single;
        std::optional<std::string> line;
    };
    // In the fifth row the search passes six newer records before it reaches the busy refusal at
    // the front and shows its text. In the fourth row it stops at once, because the newer applied
    // record settles the matter and the old refusal must not come back.
    const Case cases[] = {
        {"no text-size record", {otherKind}, WireState{}, true, std::nullopt},
        {"refused, alone", {refusedBusy}, WireState{}, true, "The phone is busy."},
        {"refused, among several", {refusedBusy}, WireState{}, false, "Prop A: The phone is busy."},
        {"applied after a refusal", {refusedBusy, applied}, WireState{}, true, std::nullopt},
        {"pending, unknown, declined and engine refusals are skipped",
         {refusedBusy, pending, unknown, declined, notSent, nothing, otherKind},
         WireState{},
         true,
         "The phone is busy."},
        {"unsupported while a size is reported", {refusedUnsupported}, withPercent, true, std::nullopt},
        {"unsupported with no size reported", {refusedUnsupported}, WireState{}, true, "Text size is not supported."},
        {"unsupported with no state", {refusedUnsupported}, std::nullopt, true, "Text size is not supported."},
    };
    for (const Case& c : cases) {
        const RemotePeer peer =
            controlsPeer("lan:a", "Prop A", ControlsStatus{ControlsStatus::Connected{}}, c.state, c.recent);
        // The name is passed as a function and appears in the line only when the peer isn't the
        // single target, as in "Prop A: The phone is busy."
        EXPECT_EQ(RemoteImageAndColorPresentation::textScaleRejectionDetail(
                      peer, [] { return std::string("Prop A"); }, c.single),
                  c.line)
            << c.name;
    }
}

// --- VFX plate -------------------------------------------------------------------------------

WireVFXSettings plate(WireVFXBackgroundPreset preset, double r, double g, double b) {
    WireVFXSettings settings;
    settings.backgroundPreset = preset;
    settings.backgroundColor = WireColorRGBA::make(r, g, b, 1);
    return settings;
}

// The channels allow for rounding in derived colours, while alpha has to be one, since a marker or
// background is opaque here.
void expectColor(const WireColorRGBA& color, double r, double g, double b, const char* what) {
    EXPECT_NEAR(color.r, r, 1e-9) << what;
    EXPECT_NEAR(color.g, g, 1e-9) << what;
    EXPECT_NEAR(color.b, b, 1e-9) << what;
    EXPECT_DOUBLE_EQ(color.a, 1) << what;
}

// The colour decides the match, and the stored preset just gets the first try. With blue stored
// and (0.5, 0.505, 0.5) as the colour, blue is far off, but each channel is within 0.01 of grey,
// so grey is the result.
TEST(RemoteVFXPresentation, PresetMatching) {
    using P = WireVFXBackgroundPreset;
    struct Case {
        const char* name;
        WireVFXSettings settings;
        std::optional<P> matched;
    };
    // The third row sits right on the border. In doubles 0.51 - 0.5 comes out slightly above 0.01,
    // so a bare comparison with 0.01 would reject it; the matching needs a little slack to keep
    // the border included.
    const Case cases[] = {
        {"the stored preset's own colour", plate(P::blue, 0, 0.31, 0.75), P::blue},
        {"blue stored, grey within 0.01", plate(P::blue, 0.5, 0.505, 0.5), P::gray},
        {"exactly 0.01 off still matches", plate(P::gray, 0.51, 0.49, 0.5), P::gray},
        {"nothing near", plate(P::green, 0.2, 0.2, 0.2), std::nullopt},
        {"the stored preset wins over an earlier one", plate(P::white, 1, 1, 1), P::white},
        {"a custom colour near a preset counts as it", plate(P::green, 0.955, 0.905, 0.85), P::warmWhite},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteVFXPresentation::matchedBackgroundPreset(c.settings), c.matched) << c.name;
    }
    EXPECT_EQ(RemoteVFXPresentation::displayName(P::warmWhite), "Warm White");
    EXPECT_EQ(RemoteVFXPresentation::displayName(WireVFXMarkerShape::plus), "Plus");
}

TEST(RemoteVFXPresentation, MarkerSizeReadoutRoundsHalvesUp) {
    // An eighth of the size, rounded: 20 gives 2.5 and is shown as 3. This is the value that tells
    // rounding halves up from rounding them to the even neighbour, which would give 2; 7.5 and
    // 11.5 come out the same either way.
    EXPECT_EQ(RemoteVFXPresentation::markerSizeReadout(20), "3% of the screen");
    EXPECT_EQ(RemoteVFXPresentation::markerSizeReadout(60), "8% of the screen");
    EXPECT_EQ(RemoteVFXPresentation::markerSizeReadout(200), "25% of the screen");
    EXPECT_EQ(RemoteVFXPresentation::markerSizeReadout(92), "12% of the screen");  // 11.5
}

// Edits a blue plate to a nearly black custom colour, then checks what has to stay, the preset,
// and what has to follow, the marker.
TEST(RemoteVFXPresentation, CustomBackgroundKeepsThePresetAndLightensADarkMarker) {
    const WireVFXSettings edited = RemoteVFXPresentation::withCustomBackground(
        plate(WireVFXBackgroundPreset::blue, 0, 0.31, 0.75), WireColorRGBA::make(0.1, 0.05, 0.02, 1));
    EXPECT_EQ(edited.backgroundPreset, WireVFXBackgroundPreset::blue);
    // Each channel moves 85% of the way to white: 0.05 + 0.85 × 0.95 = 0.8575 for green and 0.02 +
    // 0.85 × 0.98 = 0.853 for blue. Darkening such a background would leave a marker that can
    // hardly be seen.
    expectColor(edited.markerColor, 0.865, 0.8575, 0.853, "marker");
    // The preset field still says blue, yet nothing matches. This is the state in which the
    // plate's menu shows "Custom".
    EXPECT_EQ(RemoteVFXPresentation::matchedBackgroundPreset(edited), std::nullopt);
    expectColor(RemoteVFXPresentation::color(WireVFXBackgroundPreset::brown), 0.48, 0.36, 0.26, "brown");
}

}  // namespace
}  // namespace vesk
