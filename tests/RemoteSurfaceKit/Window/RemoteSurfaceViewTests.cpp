/*
 * Checks the surface view against a rig that records the calls made on its controller. The tests
 * set the controller's fields or act on toolbar, menu and window, then compare widget state,
 * stored defaults or the list of recorded calls. Views and menus meet only in the rig's defaults,
 * which is how a toggle in one reaches the other. Because the recorded calls pile up, tests clear
 * the list before a step whose exact calls they compare.
 */
#include "RemoteSurfaceKit/Window/RemotePanelFlags.hpp"
#include "RemoteSurfaceKit/Window/RemotePanelVisibilityCommands.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceKit/Window/RemoteWindowTestRig.hpp"

#include <QAction>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {
namespace {

using testing::windowPeer;
using Status = RemotePeer::ConnectionStatus;

// Asks the view about each panel in turn and returns a set, so that a comparison does not depend
// on order.
std::set<RemotePanel> shownPanels(const RemoteSurfaceView& view) {
    std::set<RemotePanel> shown;
    for (RemotePanel panel : remotePanels) {
        if (view.isPanelVisible(panel)) shown.insert(panel);
    }
    return shown;
}

TEST(RemoteSurfaceView, TheLastVisiblePanelStaysFromToolbarCollapseAndMenu) {
    enum class Route { toolbar, collapse, menu };
    struct Case {
        const char* what;
        std::set<RemotePanel> start;
        Route route;
        RemotePanel panel;
        std::set<RemotePanel> expected;
    };
    using P = RemotePanel;
    const std::set<P> all{P::playersAndBeats, P::liveMonitor, P::controls};
    // A panel goes only while another stays: from all three, hiding one leaves two, but with
    // controls alone the same click leaves controls shown. An empty start is allowed too, and
    // there a toggle brings its panel in.
    const Case cases[] = {
        {"toolbar hides one of three", all, Route::toolbar, P::liveMonitor, {P::playersAndBeats, P::controls}},
        {"collapse hides one of three", all, Route::collapse, P::playersAndBeats, {P::liveMonitor, P::controls}},
        {"menu hides one of three", all, Route::menu, P::controls, {P::playersAndBeats, P::liveMonitor}},
        {"toolbar keeps the last", {P::controls}, Route::toolbar, P::controls, {P::controls}},
        {"collapse keeps the last", {P::liveMonitor}, Route::collapse, P::liveMonitor, {P::liveMonitor}},
        {"menu keeps the last", {P::controls}, Route::menu, P::controls, {P::controls}},
        {"toolbar shows a hidden one",
         {P::controls},
         Route::toolbar,
         P::playersAndBeats,
         {P::playersAndBeats, P::controls}},
        {"menu shows a hidden one", {P::controls}, Route::menu, P::playersAndBeats, {P::playersAndBeats, P::controls}},
        {"with none shown any toggle shows its panel", {}, Route::toolbar, P::liveMonitor, {P::liveMonitor}},
    };
    // Indexed by the panel's enum value, so the names have to stand in the order of the enum.
    static const char* toggles[] = {"remote.toolbar.players-and-beats", "remote.toolbar.live-monitor",
                                    "remote.toolbar.controls"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WindowTestRig rig;
        auto view = rig.makeView(RemotePanelVisibility{c.start});
        // The application's menu keeps flags of its own over the same defaults.
        RemotePanelFlags menuFlags(rig.defaults);
        RemotePanelVisibilityCommands menu(menuFlags);
        switch (c.route) {
            case Route::toolbar:
                view->findChild<QToolButton*>(toggles[static_cast<int>(c.panel)])->click();
                break;
            case Route::collapse:
                rig.collapse[static_cast<std::size_t>(c.panel)]();
                break;
            case Route::menu:
                menu.action(c.panel)->trigger();
                break;
        }
        EXPECT_EQ(shownPanels(*view), c.expected);
        for (RemotePanel panel : remotePanels) {
            const bool shown = c.expected.contains(panel);
            // The menu has its own flags object, so after a toolbar click or a collapse its tick
            // can be right only if the change came through the defaults. The toggle and the pane
            // are checked against the same expected set, which shows that all of them agree.
            EXPECT_EQ(menu.action(panel)->isChecked(), shown) << "menu item " << static_cast<int>(panel);
            auto* toggle = view->findChild<QToolButton*>(toggles[static_cast<int>(panel)]);
            EXPECT_EQ(toggle->isChecked(), shown) << "toggle " << static_cast<int>(panel);
            EXPECT_EQ(toggle->accessibleDescription(), shown ? "Shown" : "Hidden");
            // isHidden asks about the pane's own state and not whether it is on screen, so the
            // check does not need a shown window.
            EXPECT_EQ(view->paneFrame(panel)->isHidden(), !shown) << "pane " << static_cast<int>(panel);
        }
    }
}

TEST(RemoteSurfaceView, MenuItemsCarryTheirTitlesShortcutsAndIdentifiers) {
    testing::WindowTestRig rig;
    RemotePanelFlags flags(rig.defaults);
    RemotePanelVisibilityCommands menu(flags);
    const auto& actions = menu.actions();
    // In a Qt action text a single ampersand marks the mnemonic letter, so a doubled one is needed
    // to display one ampersand.
    EXPECT_EQ(actions[0]->text(), "Devices && Beats");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+Alt+1"));
    EXPECT_EQ(actions[1]->objectName(), "remote.menu-bar.panels-item.live-monitor");
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence("Ctrl+Alt+3"));
    auto view = rig.makeView();
    auto* toggle = view->findChild<QToolButton*>("remote.toolbar.live-monitor");
    EXPECT_EQ(toggle->toolTip(), "Toggle Live Monitor");
    EXPECT_EQ(toggle->accessibleName(), "Toggle Live Monitor");
}

TEST(RemoteSurfaceView, StoredWidthsAreReadOnceAndClamped) {
    struct Case {
        const char* what;
        std::optional<UserDefaultsValue> stored;
        double devices;
        double controls;
    };
    // The two panes clamp the same stored value differently, to 280 to 440 and to 320 to 500. So
    // 301.5 stays as it is for the first pane and becomes 320 for the second. An absent value or a
    // text gives the defaults of 330 and 400, while a NaN ends at the lower bounds.
    const Case cases[] = {
        {"absent", std::nullopt, 330, 400},
        {"too wide", UserDefaultsValue::number(1000), 440, 500},
        {"too narrow", UserDefaultsValue::integer(100), 280, 320},
        {"a text", UserDefaultsValue::text("wide"), 330, 400},
        {"not a number", UserDefaultsValue::number(std::numeric_limits<double>::quiet_NaN()), 280, 320},
        {"within range", UserDefaultsValue::number(301.5), 301.5, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WindowTestRig rig;
        // The widths have to be in the defaults before the view is made, since a view does not
        // pick up later ones.
        if (c.stored) {
            (void)rig.defaults->set("controllerLayout.panel.playersAndBeats.width", *c.stored);
            (void)rig.defaults->set("controllerLayout.panel.controls.width", *c.stored);
        }
        auto view = rig.makeView();
        EXPECT_EQ(view->sidebarIdealWidth(), c.devices);
        EXPECT_EQ(view->inspectorIdealWidth(), c.controls);
        // A width stored during the view's life takes effect in the next one.
        (void)rig.defaults->set("controllerLayout.panel.playersAndBeats.width", UserDefaultsValue::number(350));
        EXPECT_EQ(view->sidebarIdealWidth(), c.devices);
    }
}

TEST(RemoteSurfaceView, ConnectAllOnlyWhileSomeDeviceFailedOrWaitsToBeDialled) {
    struct Case {
        Status status;
        bool present;
    };
    // Only a failed or a merely discovered device calls for the action. One that is connecting or
    // reconnecting does not, nor does one that is offline or in an identity conflict.
    const Case cases[] = {
        {{Status::Failed{"refused"}}, true},   {{Status::Discovered{}}, true},    {{Status::Connecting{}}, false},
        {{Status::Connected{}}, false},        {{Status::Reconnecting{}}, false}, {{Status::Offline{}}, false},
        {{Status::IdentityConflict{}}, false},
    };
    testing::WindowTestRig rig;
    auto view = rig.makeView();
    QAction* connectAll = view->findChild<QAction*>("remote.toolbar.connect-all");
    ASSERT_NE(connectAll, nullptr);
    EXPECT_FALSE(connectAll->isVisible()) << "no device at all";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.label(RemotePeer::Date(), PhoneDateContext::current()));
        // Ana is connected and does not bring the action out, so the outcome rests on Bo's status
        // alone. The view is reused for every case, so the action also has to disappear again
        // after it was shown.
        rig.controller.peersField.set(
            {windowPeer("lan:a", "Ana", {Status::Connected{}}), windowPeer("lan:b", "Bo", c.status)});
        EXPECT_EQ(connectAll->isVisible(), c.present);
    }
    EXPECT_EQ(connectAll->toolTip(), "Connect All Available Devices");
    // The comparison below is with the whole list, so calls recorded while the peers changed must
    // be gone first.
    rig.controller.calls.clear();
    connectAll->trigger();
    EXPECT_EQ(rig.controller.calls, (std::vector<std::vector<std::string>>{{"reconnectUnavailablePeers"}}));
}

TEST(RemoteSurfaceView, TwoWindowsOnlyTheLastToCloseSwitchesTheFollowersOff) {
    testing::WindowTestRig rig;
    auto first = rig.makeView();
    auto second = rig.makeView();
    first->show();
    second->show();
    // Each window announces itself with the same three calls, the second one too, although the
    // first is already open.
    EXPECT_EQ(rig.lifeCalls(),
              (std::vector<std::string>{"surfaceDidAppear", "installKeyMonitor", "resumeLiveMonitorsForShownPanel",
                                        "surfaceDidAppear", "installKeyMonitor", "resumeLiveMonitorsForShownPanel"}));
    rig.controller.calls.clear();
    first->close();
    // The second window is still open, so the first reports its own disappearance and leaves key
    // monitor, forwarding and live monitors running.
    EXPECT_EQ(rig.lifeCalls(), std::vector<std::string>{"surfaceDidDisappear"});
    rig.controller.calls.clear();
    second->close();
    EXPECT_EQ(rig.lifeCalls(), (std::vector<std::string>{"surfaceDidDisappear", "setKeyboardForwardingEnabled",
                                                         "pauseTouchForwardingIfNoSurface",
                                                         "suspendLiveMonitorsForHiddenPanel", "removeKeyMonitor"}));
    // lifeCalls gives names without arguments, so the argument is read from the raw list. Each
    // entry there is the call's name followed by its arguments as text, and index 1 is the call
    // right after surfaceDidDisappear.
    EXPECT_EQ(rig.controller.calls[1], (std::vector<std::string>{"setKeyboardForwardingEnabled", "false"}));
}

TEST(RemoteSurfaceView, TheMonitorsFollowThePanelAndTheWindowBeingSeen) {
    testing::WindowTestRig rig;
    auto view = rig.makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Drops the calls made by the first appearance, so that what follows belongs to the panel and
    // the window state.
    rig.controller.calls.clear();

    view->setPanelVisible(RemotePanel::liveMonitor, false);
    EXPECT_EQ(rig.lifeCalls(), std::vector<std::string>{"suspendLiveMonitorsForHiddenPanel"});
    rig.controller.calls.clear();
    // Minimised with the panel hidden: suspended all the same; restored, not resumed.
    view->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(rig.lifeCalls(), std::vector<std::string>{"suspendLiveMonitorsForHiddenPanel"});
    rig.controller.calls.clear();
    view->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(rig.lifeCalls().empty());

    // From here the panel is shown, so minimising suspends the monitors and restoring resumes
    // them. With the panel hidden, as above, restoring made no call.
    view->setPanelVisible(RemotePanel::liveMonitor, true);
    EXPECT_EQ(rig.lifeCalls(), std::vector<std::string>{"resumeLiveMonitorsForShownPanel"});
    rig.controller.calls.clear();
    view->setWindowState(Qt::WindowMinimized);
    view->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(rig.lifeCalls(),
              (std::vector<std::string>{"suspendLiveMonitorsForHiddenPanel", "resumeLiveMonitorsForShownPanel"}));
    // The window's own restore is no new appearance.
    EXPECT_EQ(std::count(rig.controller.calls.begin(), rig.controller.calls.end(),
                         std::vector<std::string>{"installKeyMonitor"}),
              0);
}

TEST(RemoteSurfaceView, TheDockComesWithTheFirstDeviceAndStays) {
    testing::WindowTestRig rig;
    auto view = rig.makeView();
    view->show();
    QWidget* bottom = view->findChild<QWidget*>("remote.bottom-group");
    ASSERT_NE(bottom, nullptr);
    EXPECT_TRUE(bottom->isHidden());
    EXPECT_FALSE(view->hasSeenDevice());
    rig.controller.peersField.set({windowPeer("lan:a", "Ana")});
    EXPECT_FALSE(bottom->isHidden());
    // Emptying the list must not take the dock away: hasSeenDevice stays true once a device has
    // been there.
    rig.controller.peersField.set({});
    EXPECT_FALSE(bottom->isHidden());
    EXPECT_TRUE(view->hasSeenDevice());
}

// A GO's states reach the GO button before the lists redraw: the dock is told of a change before the other
// panes, though it stands last in the window and keeps its place in the Tab order.
TEST(RemoteSurfaceView, TheDockIsToldFirstAndStaysLastInTheTabOrder) {
    testing::WindowTestRig rig;
    std::vector<std::string> told;
    RemoteSurfaceView::Parts parts = rig.parts();
    const auto pane = [&told](RemoteSurfaceControlling& controller, const std::string& name) {
        auto* widget = new QPushButton(QString::fromStdString(name));
        widget->setObjectName(QString::fromStdString("test." + name));
        QObject::connect(&controller, &RemoteSurfaceControlling::changed, widget,
                         [&told, name] { told.push_back(name); });
        return widget;
    };
    parts.panes.devices = [&](RemoteSurfaceControlling& controller, RemoteSurfacePanes::Collapse) {
        return pane(controller, "devices");
    };
    parts.panes.controls = [&](RemoteSurfaceControlling& controller, const RemoteSurfacePanes::Extensions&,
                               RemoteSurfacePanes::Collapse) { return pane(controller, "controls"); };
    parts.panes.dock = [&](RemoteSurfaceControlling& controller) { return pane(controller, "dock"); };
    // Declared after told and pane, so the view and its panes are destroyed while both still
    // exist.
    RemoteSurfaceView view(rig.controller, std::nullopt, std::move(parts));
    view.show();
    rig.controller.peersField.set({windowPeer("lan:a", "Ana")});
    // At least three entries means the change was reported to the panes, and it guarantees that
    // front has something to read. More are allowed, since changed may be emitted more than once.
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front(), "dock");

    std::vector<std::string> tabOrder;
    // The focus chain is a ring that leads back to the view, which ends the loop. The prefix picks
    // out the three panes made here and skips the view's other widgets.
    for (QWidget* widget = view.nextInFocusChain(); widget != &view; widget = widget->nextInFocusChain()) {
        if (widget->objectName().startsWith("test.")) tabOrder.push_back(widget->objectName().toStdString());
    }
    EXPECT_EQ(tabOrder, (std::vector<std::string>{"test.devices", "test.controls", "test.dock"}));
    auto* bottom = view.findChild<QWidget*>("remote.bottom-group");
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(view.findChild<QPushButton*>("test.dock")->parentWidget(), bottom);
}

TEST(RemoteSurfaceView, TheReviewActionOpensThePopover) {
    testing::WindowTestRig rig;
    std::function<void()> review;
    RemoteSurfaceView::Parts parts = rig.parts();
    // Keeps the action that the view hands to the banner, so the test can run it without a real
    // button. The view has to call this factory while it is being constructed, or review would
    // still be empty when it is called below.
    parts.panes.approvalBanner = [&review](RemoteSurfaceControlling&, std::function<void()> action) {
        review = std::move(action);
        return new QWidget;
    };
    RemoteSurfaceView view(rig.controller, std::nullopt, std::move(parts));
    bool told = false;
    QObject::connect(&view, &RemoteSurfaceView::connectionPopoverPresentedChanged, [&](bool shown) { told = shown; });
    EXPECT_FALSE(view.connectionPopoverPresented());
    review();
    EXPECT_TRUE(view.connectionPopoverPresented());
    EXPECT_TRUE(told);
}

}  // namespace
}  // namespace vesk
