#pragma once

#include "RemoteSurfaceModel/Model/RemoteInspectorExtensionContext.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vesk {

// Where the application's composition may extend the panes without changing
// them: sections in the controls pane's inspector, an overlay over each live
// monitor tile, and devices kept off the monitor. Each slot is an empty
// function when unused. Generic over the panes' view type; this application
// hands the panes the empty slots.
template <class View>
struct RemoteSurfaceExtensionSlots {
    using PeerView = std::function<View(const RemotePeer&)>;
    using CheckedPeerView = std::function<View(const RemotePeer&, const RemoteInspectorExtensionContext&)>;
    // Puts `over` above `under` (when there is one), centre-aligned.
    using Stack = std::function<View(std::optional<View> under, View over)>;

    // For the inspected device.
    PeerView inspectorSections;
    CheckedPeerView checkedInspectorSections;
    // Drawn over a device's monitor tile.
    PeerView monitorOverlay;
    CheckedPeerView checkedMonitorOverlay;
    // Stable device ids whose monitors are not shown.
    std::function<std::set<std::string>()> monitorHidden;

    // All five slots unused; one value for the whole process.
    static const RemoteSurfaceExtensionSlots& empty() {
        static const RemoteSurfaceExtensionSlots noSlots;
        return noSlots;
    }

    // A tile's overlay. With a checked overlay: that overlay, made with a
    // context for the controller that is dropped afterwards, stacked over the
    // plain overlay when there is one. Otherwise the plain overlay, if any.
    std::optional<View> composedMonitorOverlay(const RemotePeer& peer, RemoteSurfaceControlling& controller,
                                               const Stack& stack) const {
        if (!checkedMonitorOverlay) {
            if (!monitorOverlay) return std::nullopt;
            return monitorOverlay(peer);
        }
        std::optional<View> under;
        if (monitorOverlay) under = monitorOverlay(peer);
        View over = checkedMonitorOverlay(peer, RemoteInspectorExtensionContext::fromController(controller));
        return stack(std::move(under), std::move(over));
    }
};

}  // namespace vesk
