#pragma once

#include <QIcon>

#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"

#include <functional>
#include <optional>
#include <string_view>
#endif

namespace vesk {

class RemoteSurfaceControlling;

// The few colours the pane draws besides its palette, as style-sheet colours,
// kept in one place until they come from the shared style.
namespace RemoteControlsTint {
inline constexpr const char* orange = "#FF9F0A";
inline constexpr const char* red = "#FF453A";
inline constexpr const char* green = "#30D158";
// The black-out red, sRGB 0.78, 0.13, 0.11.
inline constexpr const char* blackout = "rgb(199, 33, 28)";
inline constexpr const char* accent = "rgb(10, 132, 255)";
}  // namespace RemoteControlsTint

// What the controls pane needs besides the controller: where section
// expansion is stored, the scheduler and monotonic clock of the sliders'
// send throttle, and the few things the platform answers.
struct RemoteControlsContext {
    UserDefaults* defaults = nullptr;
    Scheduler* scheduler = nullptr;
    // Monotonic seconds.
    std::function<double()> now;
    // Whether the relay room has a code; by default read from the concrete
    // surface model, and false for any other controller.
    std::function<bool(const RemoteSurfaceControlling&)> relayRoomHasCode;
    // The icon of a symbol name; none by default.
    std::function<QIcon(std::string_view)> icon;
    // Changes are applied without animation.
    bool reduceMotion = false;

    // The main thread scheduler, the monotonic clock and the surface model's room.
    static RemoteControlsContext live(UserDefaults& defaults);

    bool roomHasCode(const RemoteSurfaceControlling& controller) const;
    QIcon iconFor(std::string_view symbol) const;
};

}  // namespace vesk
