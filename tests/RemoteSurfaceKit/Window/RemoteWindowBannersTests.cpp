#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowBanners.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowTestRig.hpp"

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::windowPeer;
using Status = RemotePeer::ConnectionStatus;

TEST(RemoteWindowBanners, TheBlackScreenBannerNamesUncheckedBlackedOutDevicesUntilChecked) {
    testing::WindowTestRig rig;
    auto view = rig.makeView();
    auto* banner = view->findChild<RemoteBlackScreenBanner*>();
    auto* notice = view->findChild<QLabel*>("remote.dock.black-screen-banner");
    auto* check = view->findChild<QPushButton*>("remote.dock.check-black-screen-phones");
    ASSERT_TRUE(banner && notice && check);
    EXPECT_TRUE(banner->isHidden());

    rig.controller.peersField.set({windowPeer("lan:a", "Ana", {Status::Connected{}}, true),
                                   windowPeer("lan:b", "Bo", {Status::Connected{}}, false),
                                   windowPeer("lan:c", "<Cy>", {Status::Offline{}}, true)});
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(notice->accessibleName(), "Blacked out but not checked: Ana.");
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    EXPECT_EQ(check->toolTip(), "Check them, then Show Screen Again on the dock");
    rig.controller.setControlled("lan:b", true);
    EXPECT_EQ(check->toolTip().toStdString(),
              "Check them. With showing devices also checked, Black Out then toggles each device: uncheck the "
              "showing ones first to bring back only these");

    // The devices listed when pressed, not those listed when drawn.
    rig.controller.peersField.set({windowPeer("lan:a", "Ana", {Status::Connected{}}, true),
                                   windowPeer("lan:b", "Bo", {Status::Connected{}}, false),
                                   windowPeer("lan:d", "Di", {Status::Connected{}}, true)});
    rig.controller.calls.clear();
    check->click();
    EXPECT_EQ(rig.controller.calls, (std::vector<std::vector<std::string>>{{"setControlled", "lan:a", "true"},
                                                                           {"setControlled", "lan:d", "true"}}));
    EXPECT_TRUE(banner->isHidden());
}

TEST(RemoteWindowBanners, TheErrorBannerShowsTheErrorVerbatimAndDismissClearsIt) {
    testing::WindowTestRig rig;
    auto view = rig.makeView();
    auto* banner = view->findChild<RemoteConnectionErrorBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->objectName(), "remote.connection.error-banner");
    EXPECT_TRUE(banner->isHidden());
    rig.controller.lastErrorField.set("Could not reach <b>the relay</b>: refused");
    EXPECT_FALSE(banner->isHidden());
    bool found = false;
    for (QLabel* label : banner->findChildren<QLabel*>()) {
        if (label->text() == "Could not reach <b>the relay</b>: refused") {
            found = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(found);
    auto* dismiss = banner->findChild<QToolButton*>("remote.connection.error-banner-dismiss");
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->toolTip(), "Dismiss");
    dismiss->click();
    EXPECT_FALSE(rig.controller.lastErrorField.value().has_value());
    EXPECT_TRUE(banner->isHidden());
}

TEST(RemoteWindowBanners, TheWindowSpeaksChangesButNotWhatItOpensWith) {
    testing::WindowTestRig rig;
    rig.controller.peersField.set({windowPeer("lan:a", "Ana"), windowPeer("lan:b", "Bo")});
    rig.controller.controlledIDsField.set({"lan:a", "lan:b"});
    rig.controller.blackScreen = RemoteBooleanAggregate::on;
    rig.controller.lastErrorField.set("Old trouble");
    auto view = rig.makeView();
    view->show();
    EXPECT_TRUE(rig.spoken.empty());

    rig.controller.blackScreen = RemoteBooleanAggregate::mixed;
    rig.controller.lastErrorField.set("New trouble");
    EXPECT_EQ(rig.spoken, (std::vector<std::string>{"Some screens blacked out", "New trouble"}));
    rig.spoken.clear();
    // Unchecked first: leaving is not announced. Still checked: it is.
    rig.controller.setControlled("lan:b", false);
    rig.controller.peersField.set({windowPeer("lan:a", "Ana", {Status::Reconnecting{}})});
    EXPECT_EQ(rig.spoken, std::vector<std::string>{"Ana disconnected"});
}

// Over the application's model: the relay room's join requests and code.
TEST(RemoteWindowBanners, TheRoomSpeaksItsJoinRequestsAndOpensThePopoverOnceCreated) {
    testing::SurfaceTestRig surface;
    auto model = surface.makeModel();
    std::vector<std::string> spoken;
    RemoteSurfaceView view(
        *model, std::nullopt,
        RemoteSurfaceView::Parts{.defaults = surface.defaults,
                                 .scheduler = surface.scheduler,
                                 .announcer = std::make_shared<testing::RecordingAnnouncer>(spoken)});
    const auto publish = [&](std::optional<std::string> code, std::vector<std::string> requests) {
        RelayRoomSnapshot room;
        room.code = std::move(code);
        room.joinRequests = std::move(requests);
        ControllerCoreTestAccess::publishRelayRoom(*surface.engine, room);
        // The model tells its changes once per turn, through its scheduler.
        surface.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    };
    publish("A1B2C3D4E5F6", {});
    EXPECT_TRUE(view.connectionPopoverPresented()) << "a room was just created";
    view.setConnectionPopoverPresented(false);
    publish("FFFF0000AAAA", {"relay-1", "relay-2", "relay-3"});
    EXPECT_FALSE(view.connectionPopoverPresented()) << "a code that only changes";
    EXPECT_EQ(spoken, std::vector<std::string>{"3 devices are waiting for approval"});
    publish("FFFF0000AAAA", {"relay-1", "relay-2"});
    EXPECT_EQ(spoken.size(), 1u);
}

}  // namespace
}  // namespace vesk
