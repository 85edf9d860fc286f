/*
 * Hands the surface view the builders for the application's real panes. The services in the parts
 * are moved into one shared block, and the returned closures hold on to it, so the services stay
 * alive for as long as a closure does. No widget is made until the surface view calls a builder
 * with its controller. Each builder returns a widget for the view to parent, and the pill's
 * builder also wires the pill to the view's popover flag and starts a ticker for it.
 */
#include "RemoteSurfaceKit/Window/RemoteStandardSurfacePanes.hpp"

#include "RemoteSurfaceKit/Controls/RemoteControlsContext.hpp"
#include "RemoteSurfaceKit/Controls/RemoteControlsPanel.hpp"
#include "RemoteSurfaceKit/Devices/RemotePlayersAndBeatsPanel.hpp"
#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteConfidenceMonitorPanel.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteMonitorLivenessTicker.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionPill.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionPopover.hpp"
#include "RemoteSurfaceKit/Window/RemoteRelayApprovalBanner.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"

#include <optional>
#include <set>
#include <utility>

namespace vesk {

RemoteSurfacePanes remoteStandardSurfacePanes(RemoteStandardPaneParts parts) {
    // One block serves the closures, so copying a builder copies a pointer and not the parts. The
    // argument is moved from here and must not be read afterwards.
    auto shared = std::make_shared<RemoteStandardPaneParts>(std::move(parts));
    RemoteSurfacePanes panes;
    panes.devices = [shared](RemoteSurfaceControlling& controller, RemoteSurfacePanes::Collapse) -> QWidget* {
        // The announcer goes in as a raw pointer, here and in the live monitor, so these panels do
        // not own it; the shared block has to outlast their use of it.
        return new RemotePlayersAndBeatsPanel(controller,
                                              RemoteDevicesPaneEnvironment{.scheduler = shared->scheduler,
                                                                           .clock = shared->clock,
                                                                           .defaults = shared->defaults,
                                                                           .announcer = shared->announcer.get(),
                                                                           .now = shared->wallClock});
    };
    panes.liveMonitor = [shared](RemoteSurfaceControlling& controller, RemoteSurfacePanes::MonitorOverlay overlay,
                                 std::function<std::set<std::string>()> hidden,
                                 RemoteSurfacePanes::Collapse collapse) -> QWidget* {
        RemoteConfidenceMonitorPanel::MonitorHidden monitorHidden;
        // An empty function stays empty instead of being wrapped. A wrapper around it would look
        // usable to the panel and throw std::bad_function_call at its first call.
        if (hidden) monitorHidden = [hidden] { return std::optional<std::set<std::string>>(hidden()); };
        return new RemoteConfidenceMonitorPanel(
            controller, std::move(overlay), std::move(monitorHidden), std::move(collapse),
            RemoteConfidenceMonitorPanel::Environment{.defaults = shared->defaults,
                                                      .scheduler = shared->scheduler,
                                                      .announcer = shared->announcer.get(),
                                                      .openWindow = shared->openWindow,
                                                      .tileWidthProof = std::nullopt,
                                                      .now = shared->wallClock});
    };
    panes.controls = [shared](RemoteSurfaceControlling& controller, const RemoteSurfacePanes::Extensions& extensions,
                              RemoteSurfacePanes::Collapse) -> QWidget* {
        // The defaults and the scheduler are dereferenced here, so neither may be null when this
        // builder runs.
        auto* panel = new RemoteControlsPanel(
            controller,
            RemoteControlsContext::live(*shared->defaults, *shared->scheduler, shared->clock, shared->wallClock));
        // The closure copies the extension's function, because `extensions` is only a reference
        // into the caller. The widget argument is dropped, since the slot takes the peer alone.
        if (extensions.inspectorSections) {
            panel->setInspectorSections(
                [sections = extensions.inspectorSections](const RemotePeer& peer, QWidget*) { return sections(peer); });
        }
        if (extensions.checkedInspectorSections) {
            panel->setCheckedInspectorSections(
                [sections = extensions.checkedInspectorSections](const RemotePeer& peer,
                                                                 const RemoteInspectorExtensionContext& context,
                                                                 QWidget*) { return sections(peer, context); });
        }
        return panel;
    };
    panes.dock = [shared](RemoteSurfaceControlling& controller) -> QWidget* {
        // Unlike the panels above, the dock receives the announcer as a shared pointer and so
        // shares its ownership.
        return new RemoteTransportDock(
            controller, RemoteTransportDock::Parts{
                            .scheduler = shared->scheduler, .clock = shared->clock, .announcer = shared->announcer});
    };
    panes.approvalBanner = [](RemoteSurfaceControlling& controller, std::function<void()> review) -> QWidget* {
        return new RemoteRelayApprovalBanner(controller, std::move(review));
    };
    panes.connectionPill = [shared](RemoteSurfaceControlling& controller, RemoteSurfaceView& view) -> QWidget* {
        auto* pill = new RemoteConnectionPill(
            controller, RemoteConnectionPopover::Options{.scheduler = shared->scheduler, .now = shared->wallClock});
        // This connection and the next form a loop between pill and view. It ends because the view
        // emits only when its flag really changes: a true sent back while the flag is already true
        // goes no further.
        QObject::connect(&view, &RemoteSurfaceView::connectionPopoverPresentedChanged, pill,
                         &RemoteConnectionPill::setPresented);
        QObject::connect(pill, &RemoteConnectionPill::presentedChanged, &view,
                         &RemoteSurfaceView::setConnectionPopoverPresented);
        // The open popover's liveness lines and expiry follow one tick of their own.
        auto* ticker = new RemoteMonitorLivenessTicker(shared->scheduler, pill);
        // Connected before the start, so no tick can pass unheard.
        QObject::connect(ticker, &RemoteMonitorLivenessTicker::ticked, pill, &RemoteConnectionPill::secondTick);
        ticker->start();
        return pill;
    };
    return panes;
}

}  // namespace vesk
