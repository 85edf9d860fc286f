/*
 * Renders the surface view in a full and in a reduced state and saves a picture of each. A run
 * passes when the window is exposed and each save returns something non-empty; what the pictures
 * show is not compared here.
 */
#include "RemoteSurfaceKit/Window/RemoteStandardSurfacePanes.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowTestRig.hpp"

#include "support/Screenshots.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "support/FixedWallClock.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::windowPeer;
using Status = RemotePeer::ConnectionStatus;

TEST(RemoteSurfaceViewScreenshots, AllPanesWithDockAndBothBanners) {
    testing::WindowTestRig rig;
    rig.controller.peersField.set({windowPeer("lan:a", "Stage Left Phone", {Status::Connected{}}, true),
                                   windowPeer("lan:b", "Hero iPhone", {Status::Connected{}}, false),
                                   windowPeer("lan:c", "Backup", {Status::Discovered{}})});
    rig.controller.controlledIDsField.set({"lan:b"});
    rig.controller.lastErrorField.set("The relay connection is down. Wait for it to reconnect, then try again.");
    RemoteSurfaceView::Parts parts = rig.parts();
    // The standard panes replace the ones that came with the rig's parts. They share the announcer
    // held in parts, so it is read here, before parts is moved into the view.
    parts.panes = remoteStandardSurfacePanes({.defaults = rig.defaults,
                                              .scheduler = rig.scheduler,
                                              .clock = std::make_shared<ManualControllerClock>(),
                                              .wallClock = testing::fixedWallClock(),
                                              .announcer = parts.announcer});
    RemoteSurfaceView view(rig.controller, std::nullopt, std::move(parts));
    view.resize(1360, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(testing::saveScreenshot(view, "all-panes").empty());

    // The same view is cut down while it is open: two panels go, the error is cleared and one
    // connected device remains.
    view.setPanelVisible(RemotePanel::playersAndBeats, false);
    view.setPanelVisible(RemotePanel::liveMonitor, false);
    rig.controller.lastErrorField.set(std::nullopt);
    rig.controller.peersField.set({windowPeer("lan:b", "Hero iPhone", {Status::Connected{}}, false)});
    // Lets the event loop run, so that layout and paint events still queued are handled before the
    // picture is taken.
    QTest::qWait(10);
    EXPECT_FALSE(testing::saveScreenshot(view, "controls-only").empty());
}

}  // namespace
}  // namespace vesk
