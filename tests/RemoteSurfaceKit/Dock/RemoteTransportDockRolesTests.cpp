// The transport dock over the test fake: what the dock shows of the last
// presses and its black-out press come through the controller's roles.

#include "RemoteSurfaceKit/Devices/DevicesTestPeers.hpp"
#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"
#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"
#include "support/FakeRemoteSurfaceController.hpp"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Sets the fake controller's fields by hand and reads the dock straight after each set, with no
// turn of the event loop, so the dock has to follow a field inside the set call. Input goes the
// other way: a click on the black-out button is looked for in the fake's lists of calls and
// intents. Plain members such as blackScreen and lastPress are filled in before the dock is built
// or before the next field is set.
TEST(RemoteTransportDockRoles, NoticePressLinesAndBlackOutGoThroughTheController) {
    testing::FakeRemoteSurfaceController controller;
    controller.peersField.set({testing::devicePeer("lan:a", "Alpha")});
    controller.controlledIDsField.set({"lan:a"});
    controller.blackScreen = RemoteBooleanAggregate::mixed;
    RemoteTransportDock dock(controller,
                             {std::make_shared<ManualScheduler>(), std::make_shared<ManualControllerClock>(), nullptr});
    dock.resize(1280, 320);
    auto* notice = dock.findChild<QWidget*>("remote.dock.notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isHidden());

    controller.dockNoticeField.set("GO waits until the take has started.");
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->accessibleName().toStdString(), "GO waits until the take has started.");

    RemotePressPresentation press;
    press.label = "GO sent to 1 device";
    press.headline = "GO";
    press.tone = RemotePressPresentation::Tone::attention;
    controller.lastPress = press;
    // lastPress is already filled in, so the dock can find it when this field tells of a new
    // press.
    controller.lastOperatorPressField.set(Uuid::random());
    EXPECT_EQ(dock.pressSymbol(), RemoteTransportDock::toneSymbol(RemotePressPresentation::Tone::attention));

    auto* blackOut = dock.findChild<RemoteDockButton*>("remote.dock.black-screen");
    ASSERT_NE(blackOut, nullptr);
    // A disabled Qt button ignores click(), and the back() calls below need something recorded.
    ASSERT_TRUE(blackOut->isEnabled());
    blackOut->click();
    EXPECT_EQ(controller.calls.back(), std::vector<std::string>{"toggleBlackOut"});
    EXPECT_EQ(controller.performedIntents.back(), OperatorIntent::blackScreen(true)) << "a mixed set is blacked out";
}

}  // namespace
}  // namespace vesk
