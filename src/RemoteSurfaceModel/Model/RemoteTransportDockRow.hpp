#pragma once

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRecipientCueSummary.hpp"
#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

class RemoteSurfaceControlling;

// What the dock reads from its controller on every update: the counts, the
// command targets, the readiness queries, and the press results and notice of
// the controller's dock-feedback role.
struct RemoteTransportDockReadings {
    // Devices checked for commands (C), and how many of them are connected (K).
    std::int64_t checkedCount = 0;
    std::int64_t connectedCount = 0;
    // Some device, checked or not, is connected.
    bool anyPeerConnected = false;
    // The command targets in target order, with their display names.
    std::vector<RemotePeer> targets;
    std::vector<std::string> targetNames;
    bool hasConnectedControlledPeer = false;
    RemoteBooleanAggregate blackScreen = RemoteBooleanAggregate::unavailable;
    RemoteRecipientCueSummary nextCue{RemoteRecipientCueSummary::None{}};
    RemoteRecipientCueSummary backCue{RemoteRecipientCueSummary::None{}};
    bool targetsHaveNextBeat = false;
    bool targetsCanGoBack = false;
    bool targetsHoldDeclinedBeat = false;
    std::optional<std::string> dockNotice;
    std::optional<RemotePressPresentation> lastPress;
    std::optional<RemotePressPresentation> takePress;
    std::optional<Uuid> lastOperatorPress;

    static RemoteTransportDockReadings read(const RemoteSurfaceControlling& controller);

    friend bool operator==(const RemoteTransportDockReadings&, const RemoteTransportDockReadings&) = default;
};

// The GO button's second line, and whether some checked devices are offline
// (which draws GO amber).
struct RemoteDockGoSummary {
    std::string text;
    bool isOffline = false;
    friend bool operator==(const RemoteDockGoSummary&, const RemoteDockGoSummary&) = default;
};

// The black-out button: its title, what it says to a screen reader, the
// intent it sends (as a toggle press) and whether the screens are black.
struct RemoteDockBlackScreenAction {
    std::string label;
    std::string accessibilityLabel;
    OperatorIntent command = OperatorIntent::blackScreen(true);
    bool active = false;
    friend bool operator==(const RemoteDockBlackScreenAction&, const RemoteDockBlackScreenAction&) = default;
};

// One command target's line above the buttons: its name, what GO would do
// on it and, while it holds a declined beat, why.
struct RemoteDockNextBeatLine {
    std::string id;
    std::string text;
    bool holdsDecline = false;
    friend bool operator==(const RemoteDockNextBeatLine&, const RemoteDockNextBeatLine&) = default;
};

// Everything the button row shows, from the readings alone.
struct RemoteTransportDockRow {
    struct Button {
        bool enabled = false;
        std::string help;
        friend bool operator==(const Button&, const Button&) = default;
    };

    bool hasTargets = false;
    RemoteDockGoSummary goSummary;
    std::string backSummary;
    std::string skipSummary;
    std::string unavailableReason;
    RemoteDockBlackScreenAction blackScreenAction;
    Button blackOut;
    Button skip;
    Button restart;
    Button back;
    Button go;
    // Skip is tinted orange while a target holds a declined beat; Restart
    // while the dock has targets.
    bool skipTinted = false;
    bool restartTinted = false;

    static RemoteTransportDockRow make(const RemoteTransportDockReadings& readings);

    // "1/3 checked devices offline · 2 devices → Intro" and its kin.
    static RemoteDockGoSummary goSummaryText(std::int64_t checked, std::int64_t connected,
                                             const RemoteRecipientCueSummary& next);
    static std::string backSummaryText(std::int64_t checked, std::int64_t connected,
                                       const RemoteRecipientCueSummary& back);
    // The decline details of the holding targets: "Nothing held", their one
    // shared detail, or "2 devices holding".
    static std::string skipSummaryText(const std::vector<RemotePeer>& targets);
    // The order of the next-beat lines: the roster's, so a device is found
    // where the devices pane lists it ("Phone 2" before "Phone 10"). Indexes
    // into `targets`.
    static std::vector<std::size_t> nextBeatOrder(const std::vector<RemotePeer>& targets);
    // Why a button without targets cannot act. Checked devices that are all
    // offline say so, even while an unchecked device is connected.
    static std::string unavailableReasonText(std::int64_t checked, std::int64_t connected, bool anyPeerConnected);
    static RemoteDockBlackScreenAction blackScreenActionFor(RemoteBooleanAggregate aggregate);
    // The target's line; `caption` is what GO would do on it alone.
    static RemoteDockNextBeatLine nextBeatLine(const RemotePeer& target, const std::string& name,
                                               const RemoteRecipientCueSummary& caption);
    // Changes whenever a press settles differently or a new press is made;
    // none without a press result.
    static std::optional<std::string> pressAnnouncementKey(const std::optional<Uuid>& press,
                                                           const std::optional<RemotePressPresentation>& result);

    friend bool operator==(const RemoteTransportDockRow&, const RemoteTransportDockRow&) = default;
};

// The tone's name as the announcement key spells it.
std::string_view toneName(RemotePressPresentation::Tone tone);

}  // namespace vesk
