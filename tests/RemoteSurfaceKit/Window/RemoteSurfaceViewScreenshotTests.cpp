#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowTestRig.hpp"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::windowPeer;
using Status = RemotePeer::ConnectionStatus;

// Writes the widget as the operator would see it to
// screenshots/<test>/<case>.png under the build tree, or under VESK_SCREENSHOT_DIR.
void windowScreenshot(QWidget& widget, const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString root = qEnvironmentVariableIsEmpty("VESK_SCREENSHOT_DIR")
                             ? QDir::currentPath() + "/screenshots"
                             : qEnvironmentVariable("VESK_SCREENSHOT_DIR");
    const QString folder =
        root + "/" + QString::fromUtf8(test->test_suite_name()) + "." + QString::fromUtf8(test->name());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(folder + "/" + QString::fromStdString(name) + ".png"));
}

TEST(RemoteSurfaceViewScreenshots, AllPanesWithDockAndBothBanners) {
    testing::WindowTestRig rig;
    rig.controller.peersField.set({windowPeer("lan:a", "Stage Left Phone", {Status::Connected{}}, true),
                                   windowPeer("lan:b", "Hero iPhone", {Status::Connected{}}, false),
                                   windowPeer("lan:c", "Backup", {Status::Discovered{}})});
    rig.controller.controlledIDsField.set({"lan:b"});
    rig.controller.lastErrorField.set("The relay connection is down. Wait for it to reconnect, then try again.");
    RemoteSurfaceView::Parts parts = rig.parts();
    parts.panes = {};
    RemoteSurfaceView view(rig.controller, std::nullopt, std::move(parts));
    view.resize(1360, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    windowScreenshot(view, "all-panes");

    view.setPanelVisible(RemotePanel::playersAndBeats, false);
    view.setPanelVisible(RemotePanel::liveMonitor, false);
    rig.controller.lastErrorField.set(std::nullopt);
    rig.controller.peersField.set({windowPeer("lan:b", "Hero iPhone", {Status::Connected{}}, false)});
    QTest::qWait(10);
    windowScreenshot(view, "controls-only");
}

}  // namespace
}  // namespace vesk
