#pragma once

#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteCommandScopePresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteTransportDockPresentation.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <optional>

namespace vesk {

// The dock's scope values read from a controller: each gathers what its
// builder needs through the interface (the surface model's recipient count
// and saved-group placeholders where the controller is the model) and leaves
// the wording to the builder. The roster's display names are made once per call.

// Whom the keyboard drives, and whether the focused device is one of them.
RemoteCommandScopePresentation commandScopePresentation(const RemoteSurfaceControlling& controller);

// The dock's presentation for its focused device (none when nothing is focused), the scope line under the dock
// with it.
RemoteTransportDockPresentation transportDockPresentation(const std::optional<RemotePeer>& focusedPeer,
                                                          const RemoteSurfaceControlling& controller);

// That presentation's warning alone, which the dock shows on every change: the
// devices are named only when the warning names them.
std::optional<RemoteTransportDockPresentation::Warning> transportDockWarning(
    const std::optional<RemotePeer>& focusedPeer, const RemoteSurfaceControlling& controller);

}  // namespace vesk
