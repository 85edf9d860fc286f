// The operator commands the surface interface names but this model does not
// carry yet: pressing, the maps route drag, the picture controls, touch and
// keyboard forwarding, the surfaces and renaming. Until each lands, it sends
// nothing and answers as a press that reached no device; each definition here
// goes when its real one arrives.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

namespace vesk {

std::optional<Uuid> RemoteControllerSurfaceModel::sendToChecked(const std::string&, const WireExtensionCommand&) {
    return std::nullopt;
}
std::optional<Uuid> RemoteControllerSurfaceModel::sendCommand(const PhoneID&, const std::string&,
                                                              const WireExtensionCommand&) {
    return std::nullopt;
}
std::optional<WireExtensionState> RemoteControllerSurfaceModel::readState(const PhoneID&, const std::string&) const {
    return std::nullopt;
}
std::optional<PeerSession::ClockSample> RemoteControllerSurfaceModel::readClockSample(const PhoneID&) const {
    return std::nullopt;
}
int RemoteControllerSurfaceModel::sendTakeCommand(RemoteInspectorTakeIntent, const PhoneID&) {
    return 0;
}
void RemoteControllerSurfaceModel::beginRouteSeek() {}
std::optional<Uuid> RemoteControllerSurfaceModel::updateRouteSeek(double) {
    return std::nullopt;
}
void RemoteControllerSurfaceModel::endRouteSeek() {}
void RemoteControllerSurfaceModel::cancelRouteSeek(const std::vector<std::string>&) {}
RemoteBooleanAggregate RemoteControllerSurfaceModel::blackScreenAggregate() const {
    return RemoteBooleanAggregate::unavailable;
}
int RemoteControllerSurfaceModel::perform(const OperatorIntent&) {
    return 0;
}
int RemoteControllerSurfaceModel::performOnSelected(const OperatorIntent&) {
    return 0;
}
void RemoteControllerSurfaceModel::setBrightness(double) {}
void RemoteControllerSurfaceModel::sendTouch(const WireGesture&) {}
void RemoteControllerSurfaceModel::installKeyMonitor() {}
void RemoteControllerSurfaceModel::removeKeyMonitor() {}
void RemoteControllerSurfaceModel::surfaceDidAppear(const Uuid&) {}
void RemoteControllerSurfaceModel::surfaceDidDisappear(const Uuid&) {}
void RemoteControllerSurfaceModel::pauseTouchForwardingIfNoSurface() {}
void RemoteControllerSurfaceModel::renameAvailability(const std::string&, RenameAvailabilityCompletion completion) {
    completion(false);
}
Uuid RemoteControllerSurfaceModel::renameDevice(const std::string&, const std::string&, RenameCompletion completion) {
    const Uuid request = Uuid::random();
    scheduler_->schedule(0, [completion = std::move(completion)] {
        completion(RemoteDeviceRenameResult{
            .confirmedName = std::nullopt,
            .error = RemoteDeviceRenameError{.kind = RemoteDeviceRenameError::Kind::unavailable, .detail = {}}});
    });
    return request;
}
void RemoteControllerSurfaceModel::cancelRename(const Uuid&) {}
Uuid RemoteControllerSurfaceModel::beginRenamePresentation() {
    return Uuid::random();
}
void RemoteControllerSurfaceModel::endRenamePresentation(const Uuid&) {}

}  // namespace vesk
