/*
 * Turns the controller's state into the texts and button states of the dock in two steps. First
 * `read` copies what is needed into a plain value, then `make` derives the row from that value
 * without touching the controller, so equal readings give equal rows. The summaries and the
 * unavailable reason are worked out before the buttons, because the help texts are built from
 * them. The next-beat lines, their order and the announcement key stand outside `make` and work
 * only from what the caller passes in.
 */
#include "RemoteSurfaceModel/Model/RemoteTransportDockRow.hpp"

#include "RemoteSurfaceModel/Commands/OperatorKeyMap.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBlackScreenPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteCommandScopePresentation.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <type_traits>
#include <variant>

namespace vesk {

namespace {

// The longest 64-bit value takes 20 characters with its sign, so the buffer always suffices and
// the error code needs no check. No terminator is written, so the string is built from the written
// range.
std::string decimal(std::int64_t value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

std::string glyphOf(OperatorKeyCommand command) {
    return OperatorKeyMap::controllerBinding(command).glyph;
}

std::string devicesPhrase(std::int64_t count) {
    std::string phrase = decimal(count);
    phrase += count == 1 ? " device" : " devices";
    return phrase;
}

// The caption the dock shows for a single device: what GO would do, or that
// it has not said yet.
constexpr const char* waitingForTargetState = "Waiting for target state";

}  // namespace

std::string_view toneName(RemotePressPresentation::Tone tone) {
    switch (tone) {
        case RemotePressPresentation::Tone::pending:
            return "pending";
        case RemotePressPresentation::Tone::ok:
            return "ok";
        case RemotePressPresentation::Tone::neutral:
            return "neutral";
        case RemotePressPresentation::Tone::attention:
            return "attention";
    }
    // Reached only by a value that matches no enumerator; the switch itself covers the named
    // tones.
    return "pending";
}

RemoteTransportDockReadings RemoteTransportDockReadings::read(const RemoteSurfaceControlling& controller) {
    RemoteTransportDockReadings readings;
    const std::vector<RemotePeer>& peers = controller.peers().value();
    const std::set<std::string>& controlled = controller.controlledIDs().value();
    for (const RemotePeer& peer : peers) {
        // Skipping disconnected peers before both readings means connectedCount can be above zero
        // only when anyPeerConnected is true.
        if (!peer.status.isConnected()) continue;
        readings.anyPeerConnected = true;
        if (RemoteRoster::isConnectedControlledPeer(peer, controlled)) ++readings.connectedCount;
    }
    readings.checkedCount = controller.commandRecipientCount();
    // One call supplies the targets, both cues and the three flags. Each member is moved out
    // separately, so taking the peers here leaves the cues and flags intact for the lines further
    // down.
    RemoteSurfaceControlling::TargetReadings targets = controller.targetReadings();
    readings.targets = std::move(targets.peers);
    // Named one by one: the controller keeps its roster's names, and a copy of them all cost more than the lookups.
    readings.targetNames.reserve(readings.targets.size());
    // Names are pushed in target order, so an index into `targets`, such as one from
    // nextBeatOrder, also finds the matching name.
    for (const RemotePeer& target : readings.targets) readings.targetNames.push_back(controller.displayName(target));
    readings.hasConnectedControlledPeer = controller.hasConnectedControlledPeer();
    readings.blackScreen = controller.blackScreenAggregate();
    readings.nextCue = std::move(targets.nextCue);
    readings.backCue = std::move(targets.backCue);
    readings.targetsHaveNextBeat = targets.haveNextBeat;
    readings.targetsCanGoBack = targets.canGoBack;
    readings.targetsHoldDeclinedBeat = targets.holdDeclinedBeat;
    readings.dockNotice = controller.dockNotice().value();
    readings.lastPress = controller.lastPressPresentation();
    readings.takePress = controller.takePressPresentation();
    readings.lastOperatorPress = controller.lastOperatorPress().value();
    return readings;
}

std::vector<std::size_t> RemoteTransportDockRow::nextBeatOrder(const std::vector<RemotePeer>& targets) {
    return RemotePeer::displayOrder(targets);
}

RemoteDockGoSummary RemoteTransportDockRow::goSummaryText(std::int64_t checked, std::int64_t connected,
                                                          const RemoteRecipientCueSummary& next) {
    // With nothing checked there is no count or cue to tell, and the offline flag stays false so
    // the hint is not shown as a warning.
    if (checked <= 0) return {"Tick the box beside a device to enable GO", false};
    const std::int64_t offline = checked - connected;
    std::string text;
    // The plural follows the checked count, not the offline one. With 1 checked, 0 connected and a
    // waiting cue the text is "1/1 checked device offline · 0 devices · waiting for state" and the
    // flag is true. When connected is not below checked, the prefix is left out and the flag is
    // false.
    if (offline > 0) {
        text += decimal(offline);
        text += '/';
        text += decimal(checked);
        text += checked == 1 ? " checked device offline \u00B7 " : " checked devices offline \u00B7 ";
    }
    text += devicesPhrase(connected);
    std::visit(
        [&](const auto& summary) {
            using Case = std::decay_t<decltype(summary)>;
            if constexpr (std::is_same_v<Case, RemoteRecipientCueSummary::Shared>) {
                text += " \u2192 ";
                text += summary.text;
            } else if constexpr (std::is_same_v<Case, RemoteRecipientCueSummary::Mixed>) {
                text += " \u00B7 different next beats";
            } else if constexpr (std::is_same_v<Case, RemoteRecipientCueSummary::Waiting>) {
                text += " \u00B7 waiting for state";
            } else {
                text += " ready";
            }
        },
        next.value);
    return {std::move(text), offline > 0};
}

std::string RemoteTransportDockRow::backSummaryText(std::int64_t checked, std::int64_t connected,
                                                    const RemoteRecipientCueSummary& back) {
    // A shared cue is returned as its bare text, without the device count that the GO summary puts
    // in front. The count appears here only when the previous beats differ.
    return std::visit(
        [&](const auto& summary) -> std::string {
            using Case = std::decay_t<decltype(summary)>;
            if constexpr (std::is_same_v<Case, RemoteRecipientCueSummary::Shared>) {
                return summary.text;
            } else if constexpr (std::is_same_v<Case, RemoteRecipientCueSummary::Mixed>) {
                return devicesPhrase(connected) + " \u00B7 different previous beats";
            } else if constexpr (std::is_same_v<Case, RemoteRecipientCueSummary::Waiting>) {
                return "Waiting for state";
            } else {
                // Offline devices are mentioned only when there is no cue to describe. If that
                // helper has nothing to say, a checked count of zero is told apart from devices
                // that have yet to report.
                if (std::optional<std::string> offline = checkedDevicesOfflineText(checked, connected)) {
                    return *offline;
                }
                return checked == 0 ? "No devices checked" : "Waiting for state";
            }
        },
        back.value);
}

std::string RemoteTransportDockRow::skipSummaryText(const std::vector<RemotePeer>& targets) {
    std::vector<std::string> details;
    for (const RemotePeer& target : targets) {
        // A target without state, or with state but no held decline, adds nothing, so the size of
        // `details` is the number of holding devices.
        if (target.state && target.state->heldDecline) details.push_back(target.state->heldDecline->reason.detail);
    }
    if (details.empty()) return "Nothing held";
    // The first detail that differs ends the search, and the number given is of holding devices,
    // not of distinct reasons: details A, A, B give "3 devices holding", while A, A give just A.
    for (const std::string& detail : details) {
        if (detail != details.front()) return decimal(static_cast<std::int64_t>(details.size())) + " devices holding";
    }
    return details.front();
}

std::string RemoteTransportDockRow::unavailableReasonText(std::int64_t checked, std::int64_t connected,
                                                          bool anyPeerConnected) {
    // An unchecked device that is connected only needs its box ticked, so "Check a device" is
    // shown then; with no device connected, ticking would not help.
    if (checked <= 0) return anyPeerConnected ? "Check a device" : "No device connected";
    // Checked devices that are all offline are the thing to fix, whatever
    // else is connected; "No device connected" would send the operator
    // looking at the network instead of at the checked devices.
    if (connected <= 0) return "No checked device connected";
    return "No device connected";
}

RemoteDockBlackScreenAction RemoteTransportDockRow::blackScreenActionFor(RemoteBooleanAggregate aggregate) {
    // The label is taken before the switch and moved into whichever single return is reached, so
    // it must not be read after that.
    std::string label = RemoteBlackScreenPresentation::menuTitle(aggregate);
    switch (aggregate) {
        case RemoteBooleanAggregate::on:
            return {std::move(label), "Show the screen again on checked devices", OperatorIntent::blackScreen(false),
                    true};
        // A mixed group is not marked active, and its command carries the same value as the off
        // case; only the spoken label tells the operator that each device flips.
        case RemoteBooleanAggregate::mixed:
            return {std::move(label),
                    "Toggle black out on each checked device: black screens show again, showing screens go black",
                    OperatorIntent::blackScreen(true), false};
        // Unknown and unavailable are treated like off, so the button offers to black out and is
        // not drawn as active.
        case RemoteBooleanAggregate::off:
        case RemoteBooleanAggregate::unknown:
        case RemoteBooleanAggregate::unavailable:
            break;
    }
    return {std::move(label), "Black out the screen on checked devices", OperatorIntent::blackScreen(true), false};
}

RemoteDockNextBeatLine RemoteTransportDockRow::nextBeatLine(const RemotePeer& target, const std::string& name,
                                                            const RemoteRecipientCueSummary& caption) {
    // For the name "Phone 2", the caption "Intro" and the held reason "Busy" the line reads "Phone
    // 2: Intro — Busy". A caption without text is replaced by the waiting phrase, and the reason
    // is still added after it.
    RemoteDockNextBeatLine line{target.id, name, false};
    line.text += ": ";
    line.text += caption.text().value_or(waitingForTargetState);
    if (target.state && target.state->heldDecline) {
        line.holdsDecline = true;
        line.text += " \u2014 ";
        line.text += target.state->heldDecline->reason.detail;
    }
    return line;
}

std::optional<std::string> RemoteTransportDockRow::pressAnnouncementKey(
    const std::optional<Uuid>& press, const std::optional<RemotePressPresentation>& result) {
    // A press that has no result yet gives no key, even when its id is known. A result without an
    // id keeps an empty first part, so tone ok with the label "Sent" gives "|ok|Sent".
    if (!result) return std::nullopt;
    std::string key = press ? press->lowerText() : std::string();
    key += '|';
    key += toneName(result->tone);
    key += '|';
    key += result->label;
    return key;
}

RemoteTransportDockRow RemoteTransportDockRow::make(const RemoteTransportDockReadings& readings) {
    RemoteTransportDockRow row;
    const std::int64_t checked = readings.checkedCount;
    const std::int64_t connected = readings.connectedCount;
    row.hasTargets = !readings.targets.empty();
    row.goSummary = goSummaryText(checked, connected, readings.nextCue);
    row.backSummary = backSummaryText(checked, connected, readings.backCue);
    row.skipSummary = skipSummaryText(readings.targets);
    row.unavailableReason = unavailableReasonText(checked, connected, readings.anyPeerConnected);
    row.blackScreenAction = blackScreenActionFor(readings.blackScreen);

    row.blackOut.enabled = readings.hasConnectedControlledPeer;
    // The label comes from the action built above, so the help names the same action as the
    // button's title.
    row.blackOut.help = row.blackOut.enabled
                            ? row.blackScreenAction.label + " (" + glyphOf(OperatorKeyCommand::blackScreen) + ")"
                            : row.unavailableReason;

    row.skipTinted = readings.targetsHoldDeclinedBeat;
    // Both conditions gate the button, while its help and tint look only at whether a declined
    // beat is held.
    row.skip.enabled = row.hasTargets && readings.targetsHoldDeclinedBeat;
    row.skip.help = readings.targetsHoldDeclinedBeat
                        ? "Skip the beat a device declined (it stays held until you do). " + row.skipSummary
                        : "Nothing to skip: no checked device is holding a declined beat";

    row.restartTinted = row.hasTargets;
    row.restart.enabled = readings.hasConnectedControlledPeer;
    row.restart.help =
        row.hasTargets ? "Hold to restart the scene on the checked devices (" + glyphOf(OperatorKeyCommand::reset) + ")"
                       : row.unavailableReason;

    row.back.enabled = row.hasTargets && readings.targetsCanGoBack;
    // The help depends on having targets, not on the button being enabled. Back can be disabled
    // because no target can go back, and its help then still shows the summary instead of the
    // unavailable reason; GO below works the same way.
    row.back.help =
        row.hasTargets ? "Back (" + glyphOf(OperatorKeyCommand::back) + "). " + row.backSummary : row.unavailableReason;

    row.go.enabled = row.hasTargets && readings.targetsHaveNextBeat;
    row.go.help =
        row.hasTargets ? "GO (" + glyphOf(OperatorKeyCommand::go) + "). " + row.goSummary.text : row.unavailableReason;
    return row;
}

}  // namespace vesk
