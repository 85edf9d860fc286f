/*
 * Builds the shared readings and default behaviour of a surface controller from the few values a
 * concrete controller publishes. Most readings pass the current peers, checked ids and focused id
 * to the roster rules. The transport readings first turn the command targets into a list of
 * reported states and put that to the cue rules. Apart from the display names, which are stored so
 * that they can be returned by reference, nothing is kept between calls, so a reading is as fresh
 * as the published values.
 */
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include "ControllerCore/Engine/CueAvailability.hpp"

#include <QMetaObject>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace vesk {

namespace {

// One entry per command target, in target order: its first peer's state, or
// null when no peer has the id or the peer has not reported.
std::vector<const WireState*> controllingTargetStates(const std::vector<std::string>& targets,
                                                      const std::vector<RemotePeer>& peers) {
    // The peers are indexed once: a search per target made this quadratic in the targets.
    std::unordered_map<std::string_view, const RemotePeer*> firstByID;
    // The keys view the peers' own id strings and the values point at the peers, so the index and
    // the returned states hold only while `peers` is alive and unchanged. With a duplicate id,
    // `try_emplace` keeps the first peer.
    firstByID.reserve(peers.size());
    for (const RemotePeer& peer : peers) firstByID.try_emplace(peer.id, &peer);
    std::vector<const WireState*> states;
    states.reserve(targets.size());
    for (const std::string& id : targets) {
        const auto found = firstByID.find(id);
        const RemotePeer* peer = found == firstByID.end() ? nullptr : found->second;
        // An unknown or silent target keeps its place as null and is not skipped. Targets {A, B}
        // with only A reporting give {A's state, null}, which the cue rules can tell from having
        // no targets.
        states.push_back(peer && peer->state ? &*peer->state : nullptr);
    }
    return states;
}

}  // namespace

WireTextSizeReadout RemoteSurfaceControlling::textSizeReadout() const {
    // Goes through the virtual `isControlled`, so a controller that overrides that test changes
    // this readout too. The brightness readout uses the checked ids directly.
    return RemoteRoster::textSizeReadout(peers().value(), [this](const std::string& id) { return isControlled(id); });
}

RemoteBrightnessReadout RemoteSurfaceControlling::brightnessReadout() const {
    const auto [level, mixed] =
        RemoteRoster::brightnessReadout(peers().value(), controlledIDs().value(), selectedID().value());
    return {level, mixed};
}

bool RemoteSurfaceControlling::isControlled(const std::string& id) const {
    return controlledIDs().value().contains(id);
}

int RemoteSurfaceControlling::commandRecipientCount() const {
    return static_cast<int>(controlledIDs().value().size());
}

// A controller that directs media to the focused device alone has to override this, since the
// default reaches every command target.
int RemoteSurfaceControlling::performOnSelected(const OperatorIntent& intent) {
    return perform(intent);
}

void RemoteSurfaceControlling::setGradingValue(RemoteGradingField field, double value) {
    // Edits a copy and writes it back whole, so the other grading fields keep their values and the
    // change passes through the one setter.
    WireColorGrading grading = colorGrading().value();
    grading.*gradingMember(field) = value;
    setColorGrading(grading);
}

void RemoteSurfaceControlling::applyVFXSettingsForced(const WireVFXSettings& settings, bool) {
    applyVFXSettings(settings);
}

void RemoteSurfaceControlling::renameAvailability(const std::string&, RenameAvailabilityCompletion completion) {
    // Answered inside the call, unlike `renameDevice`, so a caller must be ready for the
    // completion before this returns.
    if (completion) completion(false);
}

Uuid RemoteSurfaceControlling::renameDevice(const std::string&, const std::string&, RenameCompletion completion) {
    const Uuid request = Uuid::random();
    if (completion) {
        // Never inside the call; dropped with the controller.
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion)] {
                completion(RemoteDeviceRenameResult{
                    std::nullopt, RemoteDeviceRenameError{RemoteDeviceRenameError::Kind::unavailable, {}}});
            },
            Qt::QueuedConnection);
    }
    // The caller has this id before the queued completion can run, even though no command stands
    // behind it.
    return request;
}

std::set<std::string> RemoteSurfaceControlling::rosterRecipientIDs() const {
    return controlledIDs().value();
}

std::vector<RemotePeer> RemoteSurfaceControlling::rosterPlaceholderPeers() const {
    return {};
}

bool RemoteSurfaceControlling::isConnectedControlledPeer(const RemotePeer& peer) const {
    return RemoteRoster::isConnectedControlledPeer(peer, controlledIDs().value());
}

std::vector<RemotePeer> RemoteSurfaceControlling::connectedControlledPeers() const {
    return RemoteRoster::connectedControlledPeers(peers().value(), controlledIDs().value());
}

std::vector<std::string> RemoteSurfaceControlling::connectedControlledPeerIDs() const {
    return RemoteRoster::connectedControlledPeerIDs(peers().value(), controlledIDs().value());
}

std::vector<std::string> RemoteSurfaceControlling::connectedControlledPeerNames() const {
    // Fetched once for the whole loop. Calling this class's `displayName` for each peer would, by
    // default, rebuild the full name table every time and overwrite the one referred to here.
    const RemoteRoster::RemoteDisplayNames& names = rosterDisplayNames();
    const std::set<std::string>& controlled = controlledIDs().value();
    std::vector<std::string> result;
    // Named where they stand: the controls pane asks on every change, and a copy of each peer was dearer than its name.
    for (const RemotePeer& peer : peers().value()) {
        if (RemoteRoster::isConnectedControlledPeer(peer, controlled)) result.push_back(names.displayName(peer));
    }
    return result;
}

std::vector<RemotePeer> RemoteSurfaceControlling::controlledTargetPeers() const {
    return RemoteRoster::peersInIDOrder(peers().value(), checkedTargetIDs());
}

std::vector<RemoteCommandTargetReport> RemoteSurfaceControlling::commandTargetReports() const {
    return RemoteRoster::commandTargetReports(peers().value(), controlledIDs().value());
}

bool RemoteSurfaceControlling::isAnyControlledPeerInTake() const {
    return RemoteRoster::isAnyControlledPeerInTake(peers().value(), controlledIDs().value());
}

std::vector<RemotePeer> RemoteSurfaceControlling::rosterPeers() const {
    const std::set<std::string> recipients = rosterRecipientIDs();
    // An empty list stands in for the placeholders, so saved members without a device stay out of
    // this roster.
    const std::vector<RemotePeer> none;
    return RemoteRoster::rosterPeers(
        {peers().value(), selectedID().value(), controlledIDs().value(), recipients, none});
}

std::vector<RemotePeer> RemoteSurfaceControlling::rosterPeersWithPlaceholders() const {
    const std::set<std::string> recipients = rosterRecipientIDs();
    const std::vector<RemotePeer> placeholders = rosterPlaceholderPeers();
    return RemoteRoster::rosterPeersWithPlaceholders(
        {peers().value(), selectedID().value(), controlledIDs().value(), recipients, placeholders});
}

std::string RemoteSurfaceControlling::displayName(const RemotePeer& peer) const {
    return rosterDisplayNames().displayName(peer);
}

RemoteRoster::RemoteDisplayNames RemoteSurfaceControlling::displayNames() const {
    // Returns a copy, which stays valid when a later call remakes the stored names.
    return rosterDisplayNames();
}

const RemoteRoster::RemoteDisplayNames& RemoteSurfaceControlling::rosterDisplayNames() const {
    // The member gives the returned reference something to point at after the call. The next call
    // overwrites it, so a caller that needs the names for longer takes the copy from
    // `displayNames`.
    madeDisplayNames_ = makeDisplayNames();
    return *madeDisplayNames_;
}

RemoteRoster::RemoteDisplayNames RemoteSurfaceControlling::makeDisplayNames() const {
    // The same roster as `rosterPeersWithPlaceholders`, counted unordered.
    const std::set<std::string> recipients = rosterRecipientIDs();
    const std::vector<RemotePeer> placeholders = rosterPlaceholderPeers();
    return RemoteRoster::RemoteDisplayNames(
        RemoteRosterView{peers().value(), selectedID().value(), controlledIDs().value(), recipients, placeholders});
}

void RemoteSurfaceControlling::selectDevice(std::optional<std::string> id) {
    // The focus is written first because the steps below read it back. With A and B checked,
    // focusing a connected C leaves only C checked; focusing an offline C, or nothing, leaves A
    // and B as they were.
    setSelectedID(std::move(id));
    if (selectionKeepsRecipients()) return;
    const std::optional<RemotePeer> selected = selectedPeer();
    if (selected && selected->status.isConnected()) controlOnlySelected();
}

bool RemoteSurfaceControlling::mediaCommandsHaveTargets() const {
    return RemoteRoster::mediaCommandsHaveTargets(targetsSelectedDeviceOnly(), hasConnectedSelection(), peers().value(),
                                                  controlledIDs().value());
}

int RemoteSurfaceControlling::performMediaIntent(const OperatorIntent& intent) {
    // Branches on the same flag as `mediaCommandsHaveTargets`, so a control enabled by that test
    // sends to the devices it was tested for. The two must change together.
    return targetsSelectedDeviceOnly() ? performOnSelected(intent) : perform(intent);
}

// --- Transport readiness ------------------------------------------------------------

bool RemoteSurfaceControlling::targetsHaveNextBeat() const {
    return CueAvailability::canGo(controllingTargetStates(checkedTargetIDs(), peers().value()));
}

bool RemoteSurfaceControlling::targetsCanGoBack() const {
    return CueAvailability::canGoBack(controllingTargetStates(checkedTargetIDs(), peers().value()));
}

bool RemoteSurfaceControlling::targetsHoldDeclinedBeat() const {
    for (const WireState* state : controllingTargetStates(checkedTargetIDs(), peers().value())) {
        // A target that has not reported is passed over: a null state can't show a declined beat,
        // so targets that are all silent give false.
        if (state && state->heldDecline) return true;
    }
    return false;
}

RemoteRecipientCueSummary RemoteSurfaceControlling::cueSummaryOverTargets(CueSummariser summarise) const {
    // The summariser is a plain function pointer, so a lambda that captures anything can't be
    // passed.
    return summarise(checkedTargetIDs(), peers().value());
}

RemoteRecipientCueSummary RemoteSurfaceControlling::nextActionCueSummary() const {
    return cueSummaryOverTargets(&RemoteRecipientCueSummary::forNextAction);
}

RemoteRecipientCueSummary RemoteSurfaceControlling::backActionCueSummary() const {
    return cueSummaryOverTargets(&RemoteRecipientCueSummary::forBackAction);
}

RemoteSurfaceControlling::TargetReadings RemoteSurfaceControlling::targetReadings() const {
    // One target list and one peer list serve all the answers, so they describe the same moment.
    // `states` points into `all`, so nothing here may change the peers before the last use.
    const std::vector<std::string> targets = checkedTargetIDs();
    const std::vector<RemotePeer>& all = peers().value();
    const std::vector<const WireState*> states = controllingTargetStates(targets, all);
    TargetReadings readings;
    readings.peers = RemoteRoster::peersInIDOrder(all, targets);
    readings.nextCue = RemoteRecipientCueSummary::forNextAction(targets, all);
    readings.backCue = RemoteRecipientCueSummary::forBackAction(targets, all);
    // These three repeat the rules of `targetsHaveNextBeat`, `targetsCanGoBack` and
    // `targetsHoldDeclinedBeat` on the shared states. A rule changed in one place has to change in
    // the other, or two views of the same targets would disagree.
    readings.haveNextBeat = CueAvailability::canGo(states);
    readings.canGoBack = CueAvailability::canGoBack(states);
    readings.holdDeclinedBeat =
        std::any_of(states.begin(), states.end(), [](const WireState* state) { return state && state->heldDecline; });
    return readings;
}

}  // namespace vesk
