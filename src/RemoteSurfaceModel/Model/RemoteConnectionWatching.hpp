#pragma once

#include "ControllerCore/Engine/ControllerDiagnostic.hpp"
#include "Foundation/Published.hpp"
#include "RemoteSurfaceModel/Model/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteReconnectAttempt.hpp"

#include <optional>
#include <vector>

namespace vesk {

// What the connection pill and its popover read besides the devices: the
// network, the relay socket, the last connect attempt and the engine's recent
// diagnostics; and the popover's Reconnect. Main thread only.
class RemoteConnectionWatching {
public:
    virtual ~RemoteConnectionWatching() = default;

    // The operator's last Reconnect or Rescan and how it ended.
    virtual const Published<std::optional<RemoteReconnectAttempt>>& lastReconnectAttempt() const = 0;
    // No usable network path.
    virtual bool isNetworkDown() const = 0;
    virtual RemoteRelayLink relayLink() const = 0;
    // Oldest first. Messages only: no token, key or claim is ever in one.
    virtual const std::vector<ControllerDiagnostic>& connectionDiagnostics() const = 0;
    // Reconnects a focused nearby device, else rescans, as an attempt the operator can follow.
    virtual void reconnectOrRescan() = 0;
};

}  // namespace vesk
