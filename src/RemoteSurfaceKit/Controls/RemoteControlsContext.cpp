#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "RemoteSurfaceKit/Style/RemoteStyle.hpp"
#include "RemoteSurfaceKit/Style/RemoteSymbolIcons.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <QPalette>
#include <QWidget>

namespace vesk {

RemoteControlsContext RemoteControlsContext::live(UserDefaults& defaults, Scheduler& scheduler,
                                                  std::shared_ptr<ControllerClock> clock,
                                                  std::function<std::chrono::system_clock::time_point()> wallClock) {
    RemoteControlsContext context;
    context.defaults = &defaults;
    context.scheduler = &scheduler;
    context.now = [clock = std::move(clock)] { return clock->now().seconds(); };
    context.wallClock = std::move(wallClock);
    return context;
}

bool RemoteControlsContext::roomHasCode(const RemoteSurfaceControlling& controller) const {
    return controller.relayRoomCode().has_value();
}

QIcon RemoteControlsContext::iconFor(std::string_view symbol) const {
    if (icon) return icon(symbol);
    return RemoteSymbolIcons::icon(symbol, remoteForegroundColor(RemoteForeground::secondary));
}

}  // namespace vesk
