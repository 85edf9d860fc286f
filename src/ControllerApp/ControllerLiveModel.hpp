#pragma once

#include "ControllerCore/Engine/ControllerComposition.hpp"
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/ControllerIdentity.hpp"
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceModel/Model/ControllerActivityAssertion.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Model/RemoteKeyMonitoring.hpp"

#include <memory>

namespace vesk {

// The one place the running application's model is put together from live parts: the engine over the system's
// network, keychain and relay, the monitors, the keep-awake activities over D-Bus, the main-thread scheduler and the
// wall clock. Every layer below takes these as seams and never makes its own.
struct ControllerLiveModel {
    // What the application hands in besides the engine's composition.
    struct Parts {
        // The application's user defaults, which also hold the operator identity.
        std::shared_ptr<UserDefaults> standardDefaults;
        ControllerCore::MakePreviews makePreviews;
        RemoteControllerSurfaceModel::MakeLiveMonitors makeLiveMonitors;
        // The application's wall clock.
        RemoteControllerSurfaceModel::WallClock wallClock;
        // The keep-awake activities; the desktop's own (logind, else the screen saver) when absent.
        std::shared_ptr<ControllerActivityAssertion> activity = nullptr;
        // The window layer's key filter.
        std::shared_ptr<RemoteKeyMonitoring> keyMonitoring = nullptr;
    };

    // The model over its live engine, started. Call it after the application object exists, on the main thread.
    static std::unique_ptr<RemoteControllerSurfaceModel> make(ControllerIdentity identity,
                                                              ControllerComposition composition, bool discoveryHeldBack,
                                                              Parts parts);
};

}  // namespace vesk
