#pragma once

#include <QIcon>
#include <QString>

class QWidget;

#ifndef Q_MOC_RUN
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlFrameReporter.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#endif

namespace vesk {

class ControllerClock;
class RemoteSurfaceControlling;

// What the controls pane needs besides the controller: where section
// expansion is stored, the scheduler and monotonic clock of the sliders'
// send throttle, and the few things the platform answers.
struct RemoteControlsContext {
    UserDefaults* defaults = nullptr;
    Scheduler* scheduler = nullptr;
    // Monotonic seconds.
    std::function<double()> now;
    // Wall time, for the last-seen date of an offline device.
    std::function<std::chrono::system_clock::time_point()> wallClock;
    // The icon of a symbol name; none by default.
    std::function<QIcon(std::string_view)> icon;
    // Changes are applied without animation.
    bool reduceMotion = false;
    // Handed unchanged to every section; empty in the main window.
    RemoteControlSectionFrameReport sectionFrameReport;

    // The application's scheduler and clocks.
    static RemoteControlsContext live(UserDefaults& defaults, Scheduler& scheduler,
                                      std::shared_ptr<ControllerClock> clock,
                                      std::function<std::chrono::system_clock::time_point()> wallClock);

    // Whether the controller's relay room has a code.
    bool roomHasCode(const RemoteSurfaceControlling& controller) const;
    QIcon iconFor(std::string_view symbol) const;
};

}  // namespace vesk
