#pragma once

#include "ControllerCore/Engine/ControllerComposition.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfacePanes.hpp"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vesk {

class ControllerCore;
class RemoteControllerSurfaceModel;
class RemoteSurfaceControlling;

// One extra window a composition adds: opened by its id, titled, its content
// built over the live model, which a view takes through its interface.
struct VeskControllerWindow {
    std::string id;
    std::string title;
    std::function<QWidget*(RemoteSurfaceControlling&)> content;
};

// What the program is made of at launch. Read-only once built. The program's
// own composition has no windows and no callbacks; they exist so that a
// composition built by other code can reach the engine and the model when they
// are made and add windows of its own.
class VeskControllerComposition {
public:
    // The window group that shows a composition's windows.
    static constexpr const char* extensionWindowSceneID = "controller-extension";

    using CoreReady = std::function<void(ControllerCore&)>;
    using ControllerReady = std::function<void(RemoteControllerSurfaceModel&)>;

    // Two windows with one id are a programming error: the process stops.
    VeskControllerComposition(ControllerComposition controller, RemoteSurfacePanes::Extensions surface,
                              std::vector<VeskControllerWindow> windows, CoreReady coreReady,
                              ControllerReady controllerReady);

    // The process-wide default, built once at first use.
    static const VeskControllerComposition& shared();

    const ControllerComposition& controller() const { return controller_; }
    const RemoteSurfacePanes::Extensions& surface() const { return surface_; }
    const std::vector<VeskControllerWindow>& windows() const { return windows_; }
    const CoreReady& coreReady() const { return coreReady_; }
    const ControllerReady& controllerReady() const { return controllerReady_; }

    // The first window with that id; null for none.
    const VeskControllerWindow* window(const std::string& id) const;

private:
    ControllerComposition controller_;
    RemoteSurfacePanes::Extensions surface_;
    std::vector<VeskControllerWindow> windows_;
    CoreReady coreReady_;
    ControllerReady controllerReady_;
};

}  // namespace vesk
