// The Beats menu, the surfaces and rename sheets that gate it, key routing and
// touches on the selected device. Whether the targets have a beat to play or go
// back to is every controller's reading (RemoteSurfaceControlling).

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <QPointer>

namespace vesk {

bool RemoteControllerSurfaceModel::intentHasCommandTargets(const OperatorIntent& intent) const {
    const bool transport = std::holds_alternative<OperatorIntent::Go>(intent.value) ||
                           std::holds_alternative<OperatorIntent::Back>(intent.value) ||
                           std::holds_alternative<OperatorIntent::Skip>(intent.value);
    return !transport || !checkedTargetIDs().empty();
}

bool RemoteControllerSurfaceModel::operatorCommandsAvailable() const {
    return !visibleSurfaces_.empty() && !renameWaiters_.isPresenting() && hasConnectedControlledPeer();
}

bool RemoteControllerSurfaceModel::canPerformBeatAction(RemoteBeatAction action) const {
    if (!operatorCommandsAvailable()) return false;
    if (action != RemoteBeatAction::go) return true;
    return !controlledTargetPeers().empty() && targetsHaveNextBeat();
}

bool RemoteControllerSurfaceModel::canSkipDeclinedBeat() const {
    return operatorCommandsAvailable() && !controlledTargetPeers().empty() && targetsHoldDeclinedBeat();
}

int RemoteControllerSurfaceModel::skipDeclinedBeat() {
    if (!canSkipDeclinedBeat()) return 0;
    return perform(OperatorIntent::skip());
}

int RemoteControllerSurfaceModel::performBeatAction(RemoteBeatAction action) {
    const bool blackOn = blackScreenAggregate() == RemoteBooleanAggregate::on;
    const OperatorIntent intent = vesk::intent(keyCommand(action), !blackOn);
    if (!operatorCommandsAvailable() || !intentHasCommandTargets(intent)) return 0;
    if (action == RemoteBeatAction::blackout) {
        // Read again: the same press as the dock's black-out toggle.
        return perform(OperatorIntent::blackScreen(blackScreenAggregate() != RemoteBooleanAggregate::on), true);
    }
    return perform(intent);
}

bool RemoteControllerSurfaceModel::keyboardForwardingActive() const {
    return keyboardForwardingEnabled_.value() && controlledTargetsAllNearby();
}

bool RemoteControllerSurfaceModel::handleKeyDown(const RemoteKeyPress& press, RemoteKeyDownFacts facts) {
    facts.keyboardForwardingActive = keyboardForwardingActive();
    const std::optional<WireKeyboardEvent> key = forwardedKeyFromEvent(press);
    switch (remoteKeyDownDisposition(press, key, facts)) {
        case RemoteKeyDownDisposition::passOn:
            return false;
        case RemoteKeyDownDisposition::routeAndSwallow:
            routeForwardedKey(*key, press.isAutoRepeat);
            return true;
        case RemoteKeyDownDisposition::routeAndObey:
            return routeForwardedKey(*key, press.isAutoRepeat);
    }
    return false;
}

void RemoteControllerSurfaceModel::installKeyMonitor() {
    if (keyMonitor_ || !keyMonitoring_) return;
    // The monitor never keeps the model alive; a press that finds it gone passes on.
    keyMonitor_ = keyMonitoring_->install([model = QPointer<RemoteControllerSurfaceModel>(this)](
                                              const RemoteKeyPress& press, const RemoteKeyDownFacts& facts) {
        return model && model->handleKeyDown(press, facts);
    });
}

void RemoteControllerSurfaceModel::removeKeyMonitor() {
    keyMonitor_.reset();
}

bool RemoteControllerSurfaceModel::routeForwardedKey(const WireKeyboardEvent& event, bool isRepeat) {
    const RemoteForwardedKeyFacts facts{
        .renameOpen = renameWaiters_.isPresenting(),
        .keyboardForwardingActive = keyboardForwardingActive(),
        .blackScreenOn = blackScreenAggregate() == RemoteBooleanAggregate::on,
        .hasCommandTargets = !checkedTargetIDs().empty(),
        .operatorCommandsAvailable = operatorCommandsAvailable(),
    };
    const RemoteForwardedKeyStep step = vesk::routeForwardedKey(event, isRepeat, facts);
    if (const auto* answer = std::get_if<RemoteForwardedKeyStep::Answer>(&step.value)) return answer->handled;
    // Ctrl+B is the dock's black-out toggle: each device gets the opposite of its own screen.
    const auto& press = std::get<RemoteForwardedKeyStep::Perform>(step.value);
    return perform(press.intent, press.blackScreenToggle) > 0;
}

void RemoteControllerSurfaceModel::sendTouch(const WireGesture& gesture) {
    // Touches go to the selected nearby device alone, never over the relay.
    if (!selectedDeviceIsNearby()) return;
    if (!std::holds_alternative<WireGesture::Ended>(gesture.value)) return;
    if (!touchForwardingEnabled_.value()) return;
    performOnSelected(OperatorIntent::touch(gesture));
}

void RemoteControllerSurfaceModel::surfaceDidAppear(const Uuid& surface) {
    const bool wasEmpty = visibleSurfaces_.empty();
    visibleSurfaces_.insert(surface);
    if (!wasEmpty) return;
    noteChanged();
    if (touchForwardingBeforeClose_) {
        const bool saved = *touchForwardingBeforeClose_;
        touchForwardingBeforeClose_.reset();
        touchForwardingEnabled_.set(saved);
    }
}

bool RemoteControllerSurfaceModel::surfaceDidDisappear(const Uuid& surface) {
    const bool wasEmpty = visibleSurfaces_.empty();
    visibleSurfaces_.erase(surface);
    if (!wasEmpty && visibleSurfaces_.empty()) noteChanged();
    return visibleSurfaces_.empty();
}

void RemoteControllerSurfaceModel::pauseTouchForwardingIfNoSurface() {
    if (!visibleSurfaces_.empty()) return;
    // A second close before a reopen keeps the first saved value.
    if (!touchForwardingBeforeClose_) touchForwardingBeforeClose_ = touchForwardingEnabled_.value();
    touchForwardingEnabled_.set(false);
}

}  // namespace vesk
