#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

namespace vesk {

RemoteControlsContext RemoteControlsContext::live(UserDefaults& defaults) {
    static MainThreadScheduler scheduler;
    static MonotonicControllerClock clock;
    RemoteControlsContext context;
    context.defaults = &defaults;
    context.scheduler = &scheduler;
    context.now = [] { return clock.now().seconds(); };
    return context;
}

bool RemoteControlsContext::roomHasCode(const RemoteSurfaceControlling& controller) const {
    if (relayRoomHasCode) return relayRoomHasCode(controller);
    if (const auto* model = dynamic_cast<const RemoteControllerSurfaceModel*>(&controller)) {
        return model->relayRoomCode().has_value();
    }
    return false;
}

QIcon RemoteControlsContext::iconFor(std::string_view symbol) const {
    return icon ? icon(symbol) : QIcon();
}

}  // namespace vesk
