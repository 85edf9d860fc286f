/*
 * Turns peer state, controller readings and command history into the plain values the controls
 * pane draws. The pane's body comes from an ordered chain of rules on the selected peer, whose
 * last step words a failure or an invitation to connect. The input rows and the scene buttons each
 * map an aggregate over several devices to a label, a switch position and, for the buttons, the
 * command to send. The text-size and VFX helpers read a peer's recent commands and its settings.
 * The functions hold no state of their own, so a view can call them again whenever its inputs
 * change.
 */
#include "RemoteSurfaceModel/Presentation/RemoteControlsPresentation.hpp"

#include "ControllerCore/Engine/CommandRecord.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterRowPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteVFXCapabilityLatch.hpp"
#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

namespace vesk {

namespace {

// The longest 64-bit value takes 20 characters with its sign, so the buffer cannot overflow and
// the error code can be dropped. std::to_chars ignores the locale, so no grouping marks appear,
// and it writes no terminating zero, which is why the string is built from the pointer range.
std::string controlsDecimal(long long value) {
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return std::string(buffer, end);
}

// The fallback body, reached when no earlier rule in choose() took the peer. Without a failure
// message it invites a first connection; with one it becomes an error whose advice and button
// depend on the kind of failure.
RemoteControlsPlaceholder connectPlaceholder(const RemotePeer& peer) {
    const std::optional<std::string> message = RemoteControlsPresentation::failureMessage(peer);
    const bool conflict = std::holds_alternative<RemotePeer::ConnectionStatus::IdentityConflict>(peer.status.value);
    if (!message) {
        return {"Ready to Connect", "link", "Connect to send performance controls.", "Connect", std::nullopt};
    }
    std::string description = *message;
    // The advice to keep the app open is left out for an identity conflict and for messages
    // containing "Update " (case-sensitive, with the space), where the message already names
    // another remedy. Such an update message still gets the "Try Again" button; only a conflict
    // loses it.
    if (!conflict && message->find("Update ") == std::string::npos) {
        description += RemoteControlsPresentation::adviceSuffix;
    }
    std::optional<std::string> button;
    if (!conflict) button = "Try Again";
    return {"Couldn't Connect", "exclamationmark.triangle", std::move(description), std::move(button), std::nullopt};
}

}  // namespace

// Order carries meaning here: each rule relies on the earlier ones having failed, so moving one
// changes which body a peer with several matching conditions gets.
RemoteControlsPanelState RemoteControlsPanelState::choose(const std::optional<RemotePeer>& selected,
                                                          std::string_view displayName, bool roomHasCode,
                                                          std::chrono::system_clock::time_point now,
                                                          const PhoneDateContext& context) {
    using Status = RemotePeer::ConnectionStatus;
    if (!selected) {
        return {Kind::noSelection,
                RemoteControlsPlaceholder{"No Device Selected", "iphone.gen3",
                                          "Choose a device in Devices & Beats to inspect its controls.", std::nullopt,
                                          std::nullopt}};
    }
    const RemotePeer& peer = *selected;
    const auto& status = peer.status.value;
    const std::string name(displayName);
    // Tested before remote mode, so a connected peer gets its live controls even while its
    // remote-mode flag is set. This is the one kind without a placeholder.
    if (peer.status.isConnected()) return {Kind::ready, std::nullopt};
    // An identity conflict is let through so that it ends at the connect placeholder with its own
    // message instead of being hidden behind the remote-mode text.
    if (peer.isInRemoteMode && !std::holds_alternative<Status::IdentityConflict>(status)) {
        return {Kind::remoteMode, RemoteControlsPlaceholder{"In Remote Mode", "iphone.and.arrow.forward",
                                                            RemoteRosterRowPresentation::remoteModeExplanation(name),
                                                            std::nullopt, std::nullopt}};
    }
    if (const auto* offline = std::get_if<Status::Offline>(&status)) {
        // Only this placeholder carries an identifier, joined from the offline prefix and the
        // peer's id, so it differs from one device to the next.
        return {Kind::offline,
                RemoteControlsPlaceholder{
                    "Offline", "wifi.slash",
                    RemoteRosterRowPresentation::offlineExplanation(name, offline->lastSeen, now, context),
                    std::nullopt, RemoteAXID::join(RemoteAXID::Controls::offline, peer.id)}};
    }
    const bool reconnecting = std::holds_alternative<Status::Reconnecting>(status);
    std::string waiting = "Waiting for ";
    waiting.append(name).append(" to restore its connection.");
    if (reconnecting || std::holds_alternative<Status::Connecting>(status)) {
        return {Kind::connecting,
                RemoteControlsPlaceholder{reconnecting ? "Reconnecting…" : "Connecting…", "arrow.triangle.2.circlepath",
                                          std::move(waiting), std::nullopt, std::nullopt}};
    }
    if (peer.connectionKind == RemotePeer::ConnectionKind::relay) {
        // The recovery text may be absent for a given status and room code. A relay peer then
        // falls through to the connect placeholder, just like a nearby one.
        if (const std::optional<RemoteRelayRecoveryPresentation> recovery =
                RemoteRelayRecoveryPresentation::make(peer.status, roomHasCode)) {
            return {Kind::relayRecovery, RemoteControlsPlaceholder{recovery->title, recovery->systemImage,
                                                                   recovery->detail, std::nullopt, std::nullopt}};
        }
    }
    return {Kind::connect, connectPlaceholder(peer)};
}

namespace RemoteControlsPresentation {

// The count appears from two names on: three names give "3 checked phones", while a single name is
// shown as it is.
std::string targetSummary(const std::vector<std::string>& names) {
    if (names.empty()) return "No device checked";
    if (names.size() == 1) return names.front();
    return controlsDecimal(static_cast<long long>(names.size())) + " checked phones";
}

// Only the first separator counts, so "A · B · C" gives "A". The spaces belong to the separator,
// so a dot without them does not split the text.
std::string firstStatusPart(std::string_view status) {
    const std::size_t separator = status.find(" \u00b7 ");
    return std::string(separator == std::string_view::npos ? status : status.substr(0, separator));
}

// An empty result is what makes connectPlaceholder() show "Ready to Connect", so a status that
// should read as a failure must return a message here.
std::optional<std::string> failureMessage(const RemotePeer& peer) {
    using Status = RemotePeer::ConnectionStatus;
    if (std::holds_alternative<Status::IdentityConflict>(peer.status.value)) return peer.linkStatus.title() + ".";
    if (const auto* failed = std::get_if<Status::Failed>(&peer.status.value)) return failed->message;
    return std::nullopt;
}

}  // namespace RemoteControlsPresentation

namespace RemoteInputControlsPresentation {

namespace {

const char* onOff(bool on) {
    return on ? "on" : "off";
}
const char* emDash = "\u2014";

std::string aggregateValue(bool mixed, bool on) {
    if (mixed) return "Mixed";
    return on ? "On" : "Off";
}

}  // namespace

// A dash stands for a reading that does not apply, which differs from off: with forwarding on but
// some target not nearby, the text is "Keyboard —". Keyboard depends on all targets, touch on the
// selection alone.
std::string summary(const RemoteInputReadings& readings) {
    std::string text = "Keyboard ";
    text += readings.targetsAllNearby ? onOff(readings.keyboardForwarding) : emDash;
    text += " \u00b7 Touch ";
    text += readings.selectionNearbyConnected ? onOff(readings.touchForwarding) : emDash;
    text += " \u00b7 ";
    switch (readings.mute) {
        case RemoteMuteAggregate::soundOn:
            text += "Sound on";
            break;
        case RemoteMuteAggregate::muted:
            text += "Sound muted";
            break;
        case RemoteMuteAggregate::mixed:
            text += "Sound mixed";
            break;
        case RemoteMuteAggregate::unknown:
        case RemoteMuteAggregate::unavailable:
            text += "Sound ";
            text += emDash;
            break;
    }
    return text;
}

// The switch position and its spoken value follow the forwarding flag even when the row is
// disabled; reach affects only whether it can be operated.
RemoteInputRowPresentation keyboardRow(const RemoteInputReadings& readings) {
    return {"Keyboard",
            "keyboard",
            readings.keyboardForwarding,
            readings.targetsAllNearby,
            false,
            readings.keyboardForwarding ? "On" : "Off"};
}

RemoteInputRowPresentation touchRow(const RemoteInputReadings& readings) {
    return {"Touch",
            "hand.point.up.left",
            readings.touchForwarding,
            readings.selectionNearbyConnected,
            false,
            readings.touchForwarding ? "On" : "Off"};
}

// A mixed aggregate leaves the switch off but enabled and highlighted, so the operator can still
// bring the devices in line. Unknown and unavailable disable the row, since there is no reading to
// switch from.
RemoteInputRowPresentation soundRow(const RemoteInputReadings& readings) {
    const bool mixed = readings.mute == RemoteMuteAggregate::mixed;
    const bool on = readings.mute == RemoteMuteAggregate::soundOn;
    std::string symbol = "speaker.slash";
    if (on) symbol = "speaker.wave.2";
    if (mixed) symbol = "speaker.wave.2.fill";
    const bool known =
        readings.mute != RemoteMuteAggregate::unavailable && readings.mute != RemoteMuteAggregate::unknown;
    return {mixed ? "Mixed" : "Sound", std::move(symbol), on, known, mixed, aggregateValue(mixed, on)};
}

// Clicks can be switched only while sound is on for the whole aggregate: a muted or mixed sound
// reading disables the row even when the clicks reading itself is known.
RemoteInputRowPresentation keyboardClicksRow(const RemoteInputReadings& readings) {
    const bool mixed = readings.keyboardClicks == RemoteBooleanAggregate::mixed;
    const bool on = readings.keyboardClicks == RemoteBooleanAggregate::on;
    const bool known = readings.keyboardClicks != RemoteBooleanAggregate::unavailable &&
                       readings.keyboardClicks != RemoteBooleanAggregate::unknown;
    return {mixed ? "Mixed" : "Keyboard Clicks",
            "keyboard",
            on,
            known && readings.mute == RemoteMuteAggregate::soundOn,
            mixed,
            aggregateValue(mixed, on)};
}

// Each half needs a connected device, so the note stays away when nothing is connected. One half
// covers the keyboard's targets, the other the touch selection, and either is enough.
bool showsNearbyOnlyNote(const RemoteInputReadings& readings) {
    return (readings.hasConnectedControlledPeer && !readings.targetsAllNearby) ||
           (readings.hasConnectedSelection && !readings.selectionNearbyConnected);
}

bool showsKeyboardBanner(const RemoteInputReadings& readings) {
    return readings.keyboardForwarding && readings.targetsAllNearby;
}

}  // namespace RemoteInputControlsPresentation

// Only a uniform "on" offers to show the screens again and is drawn filled. Mixed sends the same
// blackScreen(true) as off and differs in its labels.
RemoteSceneSafetyActionPresentation RemoteSceneSafetyActionPresentation::blackout(RemoteBooleanAggregate aggregate) {
    switch (aggregate) {
        case RemoteBooleanAggregate::on:
            return {RemoteBlackScreenPresentation::menuTitle(aggregate), "Show the screen again on checked devices",
                    OperatorIntent::blackScreen(false), true};
        case RemoteBooleanAggregate::mixed:
            return {RemoteBlackScreenPresentation::menuTitle(aggregate),
                    "Toggle black out on each checked device: black screens show again, showing screens go black",
                    OperatorIntent::blackScreen(true), false};
        case RemoteBooleanAggregate::unavailable:
        case RemoteBooleanAggregate::unknown:
        case RemoteBooleanAggregate::off:
            break;
    }
    return {RemoteBlackScreenPresentation::menuTitle(aggregate), "Black out the screen on checked devices",
            OperatorIntent::blackScreen(true), false};
}

// Unlike blackout, a mixed aggregate leads out of the mode: it sends vfxMode(false) and is drawn
// active, so one press addresses all checked devices. Without a reading the button still offers to
// enter, and only its accessibility label says the state is unavailable.
RemoteSceneSafetyActionPresentation RemoteSceneSafetyActionPresentation::vfx(RemoteBooleanAggregate aggregate) {
    switch (aggregate) {
        case RemoteBooleanAggregate::unavailable:
        case RemoteBooleanAggregate::unknown:
            return {"Enter VFX", "VFX state unavailable", OperatorIntent::vfxMode(true), false};
        case RemoteBooleanAggregate::off:
            return {"Enter VFX", "Enter VFX on checked devices", OperatorIntent::vfxMode(true), false};
        case RemoteBooleanAggregate::on:
            return {"Exit VFX", "Exit VFX on checked devices", OperatorIntent::vfxMode(false), true};
        case RemoteBooleanAggregate::mixed:
            break;
    }
    return {"Exit VFX on All", "Exit VFX on all checked devices", OperatorIntent::vfxMode(false), true};
}

namespace RemoteImageAndColorPresentation {

// Walks the commands from the back, newest first, and stops at the first text-size step with a
// meaningful outcome. A pending step on top of a refused one still shows the refusal; an applied
// step on top of it shows nothing, because the later success outdates it.
std::optional<std::string> textScaleRejectionDetail(const RemotePeer& peer,
                                                    const std::function<std::string()>& displayName, bool single) {
    using State = CommandReceiptState;
    for (auto record = peer.recentCommands.rbegin(); record != peer.recentCommands.rend(); ++record) {
        const CommandRecord& command = record->get();
        if (command.kind != WireCommandKind::adjustTextScale) continue;
        if (std::holds_alternative<State::Applied>(command.state.value)) return std::nullopt;
        const auto* rejected = std::get_if<State::Rejected>(&command.state.value);
        if (!rejected) continue;  // declined, unknown or pending
        const auto* phone = std::get_if<CommandRejection::Phone>(&rejected->rejection.code);
        if (!phone) continue;  // not sent, or nothing to do
        // A phone that now reports a text size contradicts an "unsupported" refusal, so the line
        // is dropped and older steps are not searched either.
        if (phone->code == WireRejection::Code::unsupported && peer.state && peer.state->textSizePercent) {
            return std::nullopt;
        }
        if (single) return rejected->rejection.detail;
        std::string line = displayName();
        line.append(": ").append(rejected->rejection.detail);
        return line;
    }
    return std::nullopt;
}

}  // namespace RemoteImageAndColorPresentation

namespace RemoteVFXPresentation {

// The views point at string literals and stay valid for the whole run. The return after the switch
// covers a value outside the named enumerators, which a cast integer can produce.
std::string_view displayName(WireVFXBackgroundPreset preset) {
    switch (preset) {
        case WireVFXBackgroundPreset::green:
            return "Green";
        case WireVFXBackgroundPreset::gray:
            return "Gray";
        case WireVFXBackgroundPreset::blue:
            return "Blue";
        case WireVFXBackgroundPreset::white:
            return "White";
        case WireVFXBackgroundPreset::warmWhite:
            return "Warm White";
        case WireVFXBackgroundPreset::brown:
            return "Brown";
    }
    return "Green";
}

std::string_view displayName(WireVFXMarkerShape shape) {
    switch (shape) {
        case WireVFXMarkerShape::circle:
            return "Circle";
        case WireVFXMarkerShape::plus:
            return "Plus";
        case WireVFXMarkerShape::square:
            return "Square";
    }
    return "Circle";
}

// Applies the preset to default-constructed input and reads back the background, so the colours
// are defined in one place and the swatches cannot drift from what the preset sets.
WireColorRGBA color(WireVFXBackgroundPreset preset) {
    return vfxBackgroundColor(preset, {}).backgroundColor;
}

// Alpha takes no part in the comparison. A component that is not a number matches no preset, as
// the comparison is then false.
std::optional<WireVFXBackgroundPreset> matchedBackgroundPreset(const WireVFXSettings& settings) {
    // Within 0.01 inclusive; the small slack keeps 0.5 against 0.51 a match
    // although their difference is a hair above 0.01 in binary.
    const auto matches = [&](WireVFXBackgroundPreset preset) {
        const WireColorRGBA presetColor = color(preset);
        const WireColorRGBA& background = settings.backgroundColor;
        const auto near = [](double a, double b) { return std::fabs(a - b) <= 0.01 + 1e-9; };
        return near(presetColor.r, background.r) && near(presetColor.g, background.g) &&
               near(presetColor.b, background.b);
    };
    // The stored preset goes first so that it wins when the background lies close to more than
    // one; otherwise the order of allPresets decides.
    if (matches(settings.backgroundPreset)) return settings.backgroundPreset;
    for (WireVFXBackgroundPreset preset : allPresets) {
        if (matches(preset)) return preset;
    }
    return std::nullopt;
}

// A size of 100 is 12.5 percent and reads "13% of the screen"; 1000 is clamped to 800 and reads
// 100. Values that are not finite, infinity included, give 0, and must be caught before the cast,
// which is undefined for them.
std::string markerSizeReadout(double markerSize) {
    const double share = std::isfinite(markerSize) ? std::clamp(markerSize, 0.0, 800.0) / 800.0 * 100.0 : 0.0;
    return controlsDecimal(static_cast<long long>(std::round(share))) + "% of the screen";
}

// Works on a copy, so the caller's settings stay as they were. The background is stored as given,
// while the marker colour is derived from its red, green and blue only. Because the preset field
// is kept, matchedBackgroundPreset() decides from the colour whether the result still counts as a
// preset.
WireVFXSettings withCustomBackground(const WireVFXSettings& settings, const WireColorRGBA& background) {
    WireVFXSettings edited = settings;
    edited.backgroundColor = background;
    edited.markerColor = clampedRGBColor(background.r, background.g, background.b);
    return edited;
}

}  // namespace RemoteVFXPresentation

}  // namespace vesk
