// The operator commands the surface interface names but this model does not
// carry yet: the picture controls, the key monitor and renaming. Until each
// lands, it sends
// nothing and answers as a press that reached no device; each definition here
// goes when its real one arrives.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

namespace vesk {

RemoteBrightnessReadout RemoteControllerSurfaceModel::brightnessReadout() const {
    return {};
}
void RemoteControllerSurfaceModel::setBrightness(double) {}
void RemoteControllerSurfaceModel::setGradingValue(RemoteGradingField, double) {}
void RemoteControllerSurfaceModel::setColorGrading(const WireColorGrading&) {}
void RemoteControllerSurfaceModel::applyVFXSettings(const WireVFXSettings&) {}
void RemoteControllerSurfaceModel::applyVFXSettingsForced(const WireVFXSettings&, bool) {}
void RemoteControllerSurfaceModel::setSound(bool) {}
void RemoteControllerSurfaceModel::setKeyboardClicks(bool) {}
void RemoteControllerSurfaceModel::installKeyMonitor() {}
void RemoteControllerSurfaceModel::removeKeyMonitor() {}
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

}  // namespace vesk
