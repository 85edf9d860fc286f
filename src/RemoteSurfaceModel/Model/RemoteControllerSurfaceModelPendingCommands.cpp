// The operator commands the surface interface names but this model does not
// carry yet: pressing, the maps route drag, the picture controls, touch and
// keyboard forwarding, and the surfaces. Until each lands, it sends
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
}  // namespace vesk
