#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceExtensionSlots.hpp"

#include <functional>
#include <set>
#include <string>

class QWidget;

namespace vesk {

class RemoteSurfaceView;

// The views the surface view lays out, each made once by its builder. The
// surface view parents what a builder returns; a builder left empty gives a
// plain stand-in.
struct RemoteSurfacePanes {
    using Extensions = RemoteSurfaceExtensionSlots<QWidget*>;
    // Hides the pane through the last-visible-panel rule.
    using Collapse = std::function<void()>;
    // A monitor tile's overlay for a device; null for none. Empty when no
    // extension draws over the tiles.
    using MonitorOverlay = std::function<QWidget*(const RemotePeer&)>;

    std::function<QWidget*(RemoteSurfaceControlling&, Collapse)> devices;
    std::function<QWidget*(RemoteSurfaceControlling&, MonitorOverlay, std::function<std::set<std::string>()> hidden,
                           Collapse)>
        liveMonitor;
    std::function<QWidget*(RemoteSurfaceControlling&, const Extensions&, Collapse)> controls;
    // The transport dock: it shows the selected device while that one is connected.
    std::function<QWidget*(RemoteSurfaceControlling&)> dock;
    // `review` opens the connection popover.
    std::function<QWidget*(RemoteSurfaceControlling&, std::function<void()> review)> approvalBanner;
    // The toolbar's connection pill: it opens and closes the popover through
    // the view's connectionPopoverPresented flag.
    std::function<QWidget*(RemoteSurfaceControlling&, RemoteSurfaceView&)> connectionPill;
};

}  // namespace vesk
