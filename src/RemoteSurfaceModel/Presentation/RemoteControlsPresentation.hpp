#pragma once

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "ControllerCore/Engine/PhonePresentation.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"
#include "RemoteSurfaceModel/Values/RemoteMuteAggregate.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRelayRecoveryPresentation.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the controls pane shows, as plain values: the views only draw these.
namespace vesk {

// A full-pane placeholder: a title with a symbol, a description, at most one button.
struct RemoteControlsPlaceholder {
    std::string title;
    std::string systemImage;
    std::string description;
    // "Connect" or "Try Again"; none when the operator can do nothing here.
    std::optional<std::string> buttonLabel;
    // The placeholder's own identifier (the offline one names its device).
    std::optional<std::string> identifier;
    friend bool operator==(const RemoteControlsPlaceholder&, const RemoteControlsPlaceholder&) = default;
};

// Which body the controls pane shows for the selected device.
struct RemoteControlsPanelState {
    enum class Kind { noSelection, ready, remoteMode, offline, connecting, relayRecovery, connect };
    Kind kind = Kind::noSelection;
    // For every kind but `ready`.
    std::optional<RemoteControlsPlaceholder> placeholder;

    // The first rule that matches the selected device decides. `displayName` is
    // the device's roster name; `roomHasCode` whether the relay room has a code.
    static RemoteControlsPanelState choose(const std::optional<RemotePeer>& selected, std::string_view displayName,
                                           bool roomHasCode, std::chrono::system_clock::time_point now,
                                           const PhoneDateContext& context);
    friend bool operator==(const RemoteControlsPanelState&, const RemoteControlsPanelState&) = default;
};

namespace RemoteControlsPresentation {

inline constexpr std::string_view adviceSuffix = " Keep VeskPlayer open in front on the device, then try again.";

// "No device checked", the one name, or "<n> checked phones".
std::string targetSummary(const std::vector<std::string>& names);

// The part of a section status before its first " · " (the whole status without one).
std::string firstStatusPart(std::string_view status);

// The connect placeholder's failure message: the link status title and a full
// stop for an identity conflict, the failure's own message, else none.
std::optional<std::string> failureMessage(const RemotePeer& peer);

}  // namespace RemoteControlsPresentation

// One switch row of the input section.
struct RemoteInputRowPresentation {
    std::string title;
    std::string systemImage;
    bool isOn = false;
    bool isEnabled = false;
    // Drawn in orange (a mixed aggregate).
    bool isHighlighted = false;
    std::string accessibilityValue;
    friend bool operator==(const RemoteInputRowPresentation&, const RemoteInputRowPresentation&) = default;
};

// What the input section reads from the controller.
struct RemoteInputReadings {
    bool keyboardForwarding = false;
    bool touchForwarding = false;
    bool targetsAllNearby = false;
    bool selectionNearbyConnected = false;
    bool hasConnectedControlledPeer = false;
    bool hasConnectedSelection = false;
    RemoteMuteAggregate mute = RemoteMuteAggregate::unavailable;
    RemoteBooleanAggregate keyboardClicks = RemoteBooleanAggregate::unavailable;
};

namespace RemoteInputControlsPresentation {

// "Keyboard on · Touch — · Sound muted".
std::string summary(const RemoteInputReadings& readings);
RemoteInputRowPresentation keyboardRow(const RemoteInputReadings& readings);
RemoteInputRowPresentation touchRow(const RemoteInputReadings& readings);
RemoteInputRowPresentation soundRow(const RemoteInputReadings& readings);
RemoteInputRowPresentation keyboardClicksRow(const RemoteInputReadings& readings);
// Whether "Available nearby, not over the relay" is shown under the section.
bool showsNearbyOnlyNote(const RemoteInputReadings& readings);
bool showsKeyboardBanner(const RemoteInputReadings& readings);

}  // namespace RemoteInputControlsPresentation

// The black-out or the VFX button of the scene safety section.
struct RemoteSceneSafetyActionPresentation {
    std::string label;
    std::string accessibilityLabel;
    OperatorIntent command;
    // Drawn filled.
    bool active = false;

    static RemoteSceneSafetyActionPresentation blackout(RemoteBooleanAggregate aggregate);
    static RemoteSceneSafetyActionPresentation vfx(RemoteBooleanAggregate aggregate);
};

namespace RemoteImageAndColorPresentation {

// The refusal line of one device for the newest text-size step that counts, or
// none; `single` when it is the only connected checked device. The device's
// name is asked for only when the line needs it.
std::optional<std::string> textScaleRejectionDetail(const RemotePeer& peer,
                                                    const std::function<std::string()>& displayName, bool single);

}  // namespace RemoteImageAndColorPresentation

// The VFX plate's names, presets and readouts.
namespace RemoteVFXPresentation {

inline constexpr std::string_view mixedNote = "Checked devices have different VFX settings.";
inline constexpr std::string_view customTitle = "Custom";

inline constexpr WireVFXBackgroundPreset allPresets[] = {
    WireVFXBackgroundPreset::green, WireVFXBackgroundPreset::gray,      WireVFXBackgroundPreset::blue,
    WireVFXBackgroundPreset::white, WireVFXBackgroundPreset::warmWhite, WireVFXBackgroundPreset::brown};
inline constexpr WireVFXMarkerShape allShapes[] = {WireVFXMarkerShape::circle, WireVFXMarkerShape::plus,
                                                   WireVFXMarkerShape::square};

std::string_view displayName(WireVFXBackgroundPreset preset);
std::string_view displayName(WireVFXMarkerShape shape);
// The preset's colour, alpha 1.
WireColorRGBA color(WireVFXBackgroundPreset preset);

// The preset the settings count as: the stored one when its colour matches the
// background within 0.01 per component, else the first that does, else none.
std::optional<WireVFXBackgroundPreset> matchedBackgroundPreset(const WireVFXSettings& settings);

// "<n>% of the screen", n the size's share of 800 points, halves up.
std::string markerSizeReadout(double markerSize);

// The settings with a custom background: the marker colour follows it, the stored preset stays.
WireVFXSettings withCustomBackground(const WireVFXSettings& settings, const WireColorRGBA& background);

}  // namespace RemoteVFXPresentation

}  // namespace vesk
