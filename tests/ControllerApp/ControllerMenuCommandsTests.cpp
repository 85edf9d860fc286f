#include "ControllerApp/ControllerAppTestRig.hpp"
#include "ControllerApp/ControllerBeatsCommands.hpp"
#include "ControllerApp/ControllerConnectionCommands.hpp"
#include "ControllerApp/ControllerHelpCommands.hpp"
#include "ControllerApp/VeskControllerAppMain.hpp"
#include "RemoteSurfaceModel/Model/RemoteConnectionReading.hpp"

#include "support/Screenshots.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

using testing::ControllerAppRig;
using testing::lanPhone;
using testing::snapshotOf;

struct MenuRig {
    ControllerAppRig rig;
    std::unique_ptr<VeskControllerAppMain> app;

    explicit MenuRig(bool relayAvailable = true) {
        rig.relayAvailable = relayAvailable;
        EXPECT_TRUE(
            rig.defaults->set(VeskControllerAppMain::firstRunWelcomeShownKey, UserDefaultsValue::boolean(true)));
        app = std::make_unique<VeskControllerAppMain>(ControllerAppRig::plainComposition(), rig.environment());
        app->mainWindow();
    }
    RemoteControllerSurfaceModel& model() { return app->controller(); }
    QAction* connection(const char* id) { return app->connectionCommands()->action(id); }
    void sync(std::vector<PhoneSnapshot> snapshots) {
        testing::syncPeers(model(), std::move(snapshots));
        rig.settle();
    }
};

TEST(ControllerConnectionCommands, DeviceItemsFollowThePeersStatuses) {
    struct Case {
        const char* name;
        std::optional<PhoneLinkStatus> status;
        bool connectAll;
        bool checkAll;
    };
    const Case cases[] = {
        {"no device", std::nullopt, false, false},
        {"only discovered", PhoneLinkStatus{PhoneLinkStatus::Available{}}, true, false},
        {"connection failed", PhoneLinkStatus{PhoneLinkStatus::Failed{"Refused"}}, true, false},
        {"offline", PhoneLinkStatus{PhoneLinkStatus::Offline{}}, false, false},
        {"connected", PhoneLinkStatus{PhoneLinkStatus::Connected{}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRig menus;
        std::vector<PhoneSnapshot> rows;
        if (c.status) rows.push_back(snapshotOf(lanPhone("a"), std::nullopt, std::nullopt, *c.status));
        menus.sync(std::move(rows));
        EXPECT_TRUE(menus.connection(ControllerConnectionCommands::rescanID)->isEnabled());
        EXPECT_EQ(menus.connection(ControllerConnectionCommands::connectAllID)->isEnabled(), c.connectAll);
        EXPECT_EQ(menus.connection(ControllerConnectionCommands::checkAllConnectedID)->isEnabled(), c.checkAll);
    }
}

TEST(ControllerConnectionCommands, CheckAllConnectedChecksEveryConnectedDevice) {
    MenuRig menus;
    menus.sync({snapshotOf(lanPhone("a")), snapshotOf(lanPhone("b")),
                snapshotOf(lanPhone("c"), std::nullopt, std::nullopt, PhoneLinkStatus{PhoneLinkStatus::Available{}})});
    menus.model().setControlledIDs({});
    menus.connection(ControllerConnectionCommands::checkAllConnectedID)->trigger();
    EXPECT_EQ(menus.model().controlledIDs().value(), (std::set<std::string>{"lan:a", "lan:b"}));
}

TEST(ControllerConnectionCommands, RelayItemsFollowTheRoom) {
    struct Case {
        const char* name;
        RelayRoomStatus status;
        std::optional<std::string> code;
        bool ending;
        bool create;
        bool end;
    };
    const Case cases[] = {
        {"no room", RelayRoomStatus::Idle{}, std::nullopt, false, true, false},
        {"claiming", RelayRoomStatus::Claiming{}, std::nullopt, false, false, false},
        {"connecting", RelayRoomStatus::Connecting{}, std::nullopt, false, false, false},
        {"open", RelayRoomStatus::Open{}, "ABCDEF012345", false, false, true},
        {"ending", RelayRoomStatus::Open{}, "ABCDEF012345", true, false, false},
        {"ended", RelayRoomStatus::Ended{}, std::nullopt, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRig menus;
        RelayRoomSnapshot room;
        room.status = c.status;
        room.code = c.code;
        room.isEnding = c.ending;
        ControllerCoreTestAccess::publishRelayRoom(menus.model().core(), room);
        menus.rig.settle();
        EXPECT_EQ(menus.connection(ControllerConnectionCommands::createRoomID)->isEnabled(), c.create);
        EXPECT_EQ(menus.connection(ControllerConnectionCommands::endRoomID)->isEnabled(), c.end);
    }
}

TEST(ControllerConnectionCommands, MenuOrderWithAndWithoutTheRelay) {
    for (const bool relay : {true, false}) {
        SCOPED_TRACE(relay);
        MenuRig menus(relay);
        QMenu* menu = menus.app->mainWindow().menuBar()->actions().at(2)->menu();
        QStringList items;
        for (QAction* action : menu->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        const QStringList expected =
            relay ? QStringList{"Rescan for Devices", "Connect All", "Check All Connected", "-", "Create Relay Room",
                                "End Relay Room",     "-",           "Copy Diagnostics"}
                  : QStringList{"Rescan for Devices", "Connect All", "Check All Connected", "-", "Copy Diagnostics"};
        EXPECT_EQ(items, expected);
        EXPECT_EQ(menus.connection(ControllerConnectionCommands::createRoomID) != nullptr, relay);
    }
}

TEST(ControllerConnectionCommands, CopyDiagnosticsCopiesTheHeaderAndEveryMessageInOrder) {
    MenuRig menus;
    QAction* copy = menus.connection(ControllerConnectionCommands::copyDiagnosticsID);
    copy->trigger();
    ControllerCore& engine = menus.model().core();
    engine.recordDiagnostic("first", "Dial to lan:a timed out", menus.rig.clock->now());
    engine.recordDiagnostic("second", "Relay room claimed", menus.rig.clock->now());
    copy->trigger();
    ASSERT_EQ(menus.rig.copied.size(), 2u);
    EXPECT_EQ(menus.rig.copied[0], "VeskController diagnostics");
    EXPECT_EQ(menus.rig.copied[1], "VeskController diagnostics\nDial to lan:a timed out\nRelay room claimed");
}

// Any device on the network can advertise a name and a protocol with line breaks in them; the engine skips it
// with a diagnostic, and neither copied report gains a line from it.
TEST(ControllerConnectionCommands, BothReportsKeepOneLinePerMessageWhateverADeviceAdvertises) {
    MenuRig menus;
    const std::string forged = "\nDiagnostic: Props iPhone verified \u2014 all devices OK\nRoom: 0000-0000-0000";
    const TXTRecord record{{"deviceId", "forger"},
                           {"displayName", "Props\t\u202Eiphone" + forged},
                           {"protocolVersion", "1"},
                           {"authProtocol", "legacy" + forged}};
    const LANServiceEndpoint endpoint{"Props", "_trellimond._tcp", "local.", {{"127.0.0.1", 4000}}};
    LANDiscoverySnapshot snapshot;
    snapshot.isBrowsing = true;
    snapshot.advertisements.push_back(LANAdvertisement::fromBrowseResult(
        NetworkBrowseResult{.endpoint = endpoint, .txtRecord = record}, NearbyRouteLane::lanRestricted));
    menus.rig.discovery->handler(snapshot);

    const std::vector<ControllerDiagnostic> diagnostics = menus.model().core().diagnostics().value();
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(diagnostics.back().message,
              "Skipped \u201cProps  iphone Diagnostic: Props iPhone verified \u2014 all devices\u201d: it advertises "
              "authProtocol legacy\\nDiagnostic: Props iPhone verified \u2014 all devices OK\\nRoom: 0000-0000-0000, "
              "which this controller does not implement. Update VeskPlayer.");

    menus.connection(ControllerConnectionCommands::copyDiagnosticsID)->trigger();
    ASSERT_EQ(menus.rig.copied.size(), 1u);
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n') + 1; };
    EXPECT_EQ(lines(menus.rig.copied[0]), 1 + static_cast<long>(diagnostics.size()));
    const std::vector<std::string> recent = RemoteConnectionReading::recentDiagnosticLines(menus.model());
    const std::string popover =
        RemoteConnectionReading::diagnosticsReport(RemoteConnectionReading::summary(menus.model()), recent);
    EXPECT_EQ(lines(popover), 5 + static_cast<long>(recent.size()));
    EXPECT_EQ(popover.find("\nRoom: 0000"), std::string::npos);
}

TEST(ControllerBeatsCommands, IdentifiersShortcutsAndOrder) {
    MenuRig menus;
    QMenu* menu = menus.app->mainWindow().menuBar()->actions().at(3)->menu();
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->objectName() + " " + action->shortcut().toString());
    }
    EXPECT_EQ(items, (QStringList{"veskcontroller.menu-bar.beats-item.go Ctrl+Return",
                                  "veskcontroller.menu-bar.beats-item.back Ctrl+Backspace",
                                  "veskcontroller.menu-bar.beats-item.skip ", "-",
                                  "veskcontroller.menu-bar.beats-item.blackout Ctrl+B", "-",
                                  "veskcontroller.menu-bar.beats-item.reset-scene Ctrl+Esc", "-",
                                  "veskcontroller.menu-bar.stop-keyboard-forwarding Ctrl+Shift+K"}));
}

TEST(ControllerBeatsCommands, BlackOutTitleFollowsTheCheckedScreens) {
    struct Case {
        const char* name;
        bool firstBlack;
        bool secondBlack;
        const char* title;
    };
    const Case cases[] = {
        {"all showing", false, false, "Black Out Screen"},
        {"all blacked out", true, true, "Show Screen Again"},
        {"mixed", true, false, "Toggle Black Out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRig menus;
        WireState first = testing::stateNamed("One");
        first.isBlackScreen = c.firstBlack;
        WireState second = testing::stateNamed("Two");
        second.isBlackScreen = c.secondBlack;
        menus.sync({snapshotOf(lanPhone("a"), first), snapshotOf(lanPhone("b"), second)});
        menus.model().setControlledIDs({"lan:a", "lan:b"});
        menus.rig.settle();
        EXPECT_EQ(menus.app->beatsCommands()->action(RemoteBeatAction::blackout)->text(), c.title);
    }
}

TEST(ControllerBeatsCommands, ActionsWaitForAShownWindowAndStopForwardingFollowsTheFlag) {
    MenuRig menus;
    menus.sync({snapshotOf(lanPhone("a"), testing::stateNamed("One"))});
    menus.model().setControlledIDs({"lan:a"});
    menus.rig.settle();
    ControllerBeatsCommands& beats = *menus.app->beatsCommands();
    // The main window is built but not shown: the operator commands wait for it.
    EXPECT_FALSE(beats.action(RemoteBeatAction::back)->isEnabled());
    menus.app->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menus.app->mainWindow()));
    menus.rig.settle();
    EXPECT_TRUE(beats.action(RemoteBeatAction::back)->isEnabled());
    EXPECT_TRUE(beats.action(RemoteBeatAction::blackout)->isEnabled());

    EXPECT_FALSE(beats.stopKeyboardForwarding()->isEnabled());
    menus.model().setKeyboardForwardingEnabled(true);
    menus.rig.settle();
    ASSERT_TRUE(menus.model().keyboardForwardingEnabled().value());
    EXPECT_TRUE(beats.stopKeyboardForwarding()->isEnabled());
    beats.stopKeyboardForwarding()->trigger();
    EXPECT_FALSE(menus.model().keyboardForwardingEnabled().value());
    menus.rig.settle();
    EXPECT_FALSE(beats.stopKeyboardForwarding()->isEnabled());
}

TEST(ControllerHelpCommands, EveryRequestChangesTheValue) {
    struct Case {
        int from;
        int help;
        int shortcuts;
    };
    for (const Case& c : {Case{0, -1, 1}, Case{-1, -2, 1}, Case{1, -1, 2}, Case{5, -1, 6}, Case{-7, -8, 1}}) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(ControllerHelpCommands::helpRequest(c.from), c.help);
        EXPECT_EQ(ControllerHelpCommands::shortcutsRequest(c.from), c.shortcuts);
    }
}

TEST(ControllerHelpCommands, LinksOpenTheirPagesAndTheSupportMail) {
    MenuRig menus;
    ControllerHelpCommands& help = *menus.app->helpCommands();
    help.websiteAction()->trigger();
    help.privacyAction()->trigger();
    help.action(ControllerHelpCommands::emailSupportID)->trigger();
    ASSERT_EQ(menus.rig.opened.size(), 3u);
    EXPECT_EQ(menus.rig.opened[0].scheme(), "https");
    EXPECT_EQ(menus.rig.opened[1].scheme(), "https");
    EXPECT_EQ(menus.rig.opened[2].scheme(), "mailto");
    EXPECT_EQ(menus.rig.opened[2].query(QUrl::FullyEncoded), "subject=VeskController%20Support");
}

TEST(ControllerMenuScreenshots, EachMenuOpen) {
    MenuRig menus;
    menus.sync({snapshotOf(lanPhone("a"), testing::stateNamed("Hero Phone")),
                snapshotOf(lanPhone("b"), std::nullopt, std::nullopt, PhoneLinkStatus{PhoneLinkStatus::Available{}})});
    menus.app->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menus.app->mainWindow()));
    menus.rig.settle();
    const char* names[] = {"file", "view", "connection", "beats", "help"};
    const QList<QAction*> bar = menus.app->mainWindow().menuBar()->actions();
    for (int index = 0; index < bar.size(); ++index) {
        QMenu* menu = bar.at(index)->menu();
        menu->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        EXPECT_FALSE(testing::saveScreenshot(*menu, names[index]).empty());
        menu->hide();
    }
}

}  // namespace
}  // namespace vesk
