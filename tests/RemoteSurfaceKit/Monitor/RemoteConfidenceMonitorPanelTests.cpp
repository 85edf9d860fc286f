/*
 * Drives the live monitor panel, and at the end single tiles, against a fake controller. A test
 * sets peers, selection and running monitors on the fake, lets the panel react, then reads tiles,
 * texts and buttons back or looks through the fake's log of calls. Two clocks matter: Qt's event
 * loop, turned by hand for layout and tile making, and the fake streams' scheduler, which moves
 * when a test advances it. Running monitors are a plain member, so tests that change them on a
 * shown panel emit the controller's signal afterwards.
 */
#include "RemoteSurfaceKit/Monitor/RemoteConfidenceMonitorPanel.hpp"

#include "RemoteSurfaceKit/Monitor/MonitorTestPeers.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteConfidenceTile.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteMonitorHeaderChip.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteMonitorToolbar.hpp"
#include "RemoteSurfaceKit/Monitor/RemoteStreamTouchCaptureView.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceKit/Style/RemoteContentUnavailableView.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/FixedWallClock.hpp"
#include "support/Screenshots.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vesk {
namespace {

using namespace testing;
using PanelContent = RemoteConfidenceMonitorPanel::Content;
using PanelStream = RemoteStreamSessionState::Kind;

// The panel is declared last and so destroyed first, while the controller, the defaults and the
// lists its callbacks write to still exist. Those callbacks hold the rig's address, so a rig has
// to stay where it was built.
struct MonitorPanelRig {
    FakeRemoteSurfaceController controller;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::vector<std::string> openedWindows;
    // Read through the callback whenever the panel asks, so a test can fill it after construction.
    // It has no effect unless the rig was built with the hidden slot.
    std::optional<std::set<std::string>> hidden;
    bool withHiddenSlot = false;
    std::unique_ptr<RemoteConfidenceMonitorPanel> panel;

    explicit MonitorPanelRig(std::optional<double> stored = std::nullopt, bool hideSlot = false,
                             std::optional<double> proof = std::nullopt) {
        // Stored before the panel is made, so that a panel reading its width while being
        // constructed already finds it.
        if (stored) (void)defaults->set(RemoteConfidenceMonitorPanel::tileWidthKey, UserDefaultsValue::number(*stored));
        withHiddenSlot = hideSlot;
        RemoteConfidenceMonitorPanel::Environment environment;
        environment.defaults = defaults;
        // The panel's timers run on the same scheduler as the fake streams, so one advance moves
        // both. Driving a stream to a state that takes time can therefore fire panel timers too.
        environment.scheduler = controller.streams.scheduler;
        environment.openWindow = [this](const std::string& id) { openedWindows.push_back(id); };
        environment.tileWidthProof = proof;
        environment.now = testing::fixedWallClock();
        RemoteConfidenceMonitorPanel::MonitorHidden monitorHidden;
        // Left empty unless asked for, so the other tests run the panel with no hiding callback at
        // all.
        if (withHiddenSlot) monitorHidden = [this] { return hidden; };
        panel = std::make_unique<RemoteConfidenceMonitorPanel>(
            controller, nullptr, monitorHidden, [] {}, std::move(environment));
    }
    void show(int width = 560, int height = 900) {
        panel->resize(width, height);
        panel->show();
        // Show and layout events are posted to the event loop; without this turn a test would read
        // geometry from before the layout.
        QCoreApplication::processEvents();
    }
    void setPeers(std::vector<RemotePeer> peers) { controller.peersField.set(std::move(peers)); }
    // Lets the tiles still to be made come: those in view turn by turn, those below it at a walk.
    void makeTiles(std::size_t count) {
        // The limit of 200 steps ends the loop if the tiles never come. Nothing is asserted here,
        // so a caller that depends on the count has to check it.
        for (int step = 0; step < 200 && panel->tileIDs().size() < count; ++step) {
            QCoreApplication::processEvents();
            controller.streams.scheduler->advance(RemoteConfidenceMonitorPanel::belowTheViewTileDelay);
        }
        // The list takes its new height on the next turn.
        QCoreApplication::processEvents();
    }
    // Compares a whole logged entry, name and arguments together: {"stopLiveMonitor", "lan:a"}
    // does not match a stop of another device, nor does the name alone.
    bool called(const std::vector<std::string>& call) const {
        return std::find(controller.calls.begin(), controller.calls.end(), call) != controller.calls.end();
    }
};

TEST(RemoteConfidenceMonitorPanel, TheInspectedDevicesTileScrollsIntoView) {
    MonitorPanelRig rig;
    std::vector<RemotePeer> peers;
    for (int index = 0; index < 24; ++index) {
        peers.push_back(
            monitorPeer("lan:" + std::to_string(index), "Phone " + std::to_string(index), monitorConnected()));
    }
    rig.setPeers(peers);
    rig.show(560, 600);
    rig.makeTiles(peers.size());
    ASSERT_NE(rig.panel->tile("lan:23"), nullptr);
    // The visible region is what remains after the scroll area has clipped the tile, so empty
    // means wholly out of view. After the selection a visible strip is enough to pass.
    ASSERT_TRUE(rig.panel->tile("lan:23")->visibleRegion().isEmpty()) << "the last tile starts below the fold";
    rig.controller.selectedIDField.set(std::string("lan:23"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.panel->tile("lan:23")->visibleRegion().isEmpty());
}

TEST(RemoteConfidenceMonitorPanel, WithNothingAtAllItOffersRescanAndHelp) {
    MonitorPanelRig rig;
    rig.show();
    EXPECT_EQ(rig.panel->content(), PanelContent::noDevicesConnected);
    RemoteContentUnavailableView* empty = rig.panel->placeholder(PanelContent::noDevicesConnected);
    EXPECT_EQ(empty->title(), "No Devices Connected");
    EXPECT_EQ(empty->description(), "Connect a device to start its live monitor.");
    EXPECT_EQ(rig.panel->streamingCountText(), "") << "no count without a visible device";
    EXPECT_FALSE(rig.panel->liveMonitorButton()->isVisible());
    // The buttons are looked up by object name, which makes those names part of what the panel has
    // to keep.
    QTest::mouseClick(rig.panel->findChild<QPushButton*>("remote.welcome.rescan"), Qt::LeftButton);
    EXPECT_TRUE(rig.called({"reconnectAll"}));
    QTest::mouseClick(rig.panel->findChild<QPushButton*>("remote.welcome.help"), Qt::LeftButton);
    EXPECT_EQ(rig.openedWindows, std::vector<std::string>{"controller-help"});
    EXPECT_FALSE(saveScreenshot(*rig.panel, "empty-pane").empty());
}

TEST(RemoteConfidenceMonitorPanel, ASelectedDeviceWithoutATileAsksToConnect) {
    MonitorPanelRig rig;
    // A device that is merely discovered gets no tile, so selecting it leaves the grid empty and
    // brings up the placeholder that names it.
    rig.setPeers({monitorPeer("lan:a", "Kitchen phone", monitorDiscovered())});
    rig.controller.selectedIDField.set("lan:a");
    rig.show();
    EXPECT_EQ(rig.panel->content(), PanelContent::connectToMonitor);
    RemoteContentUnavailableView* connect = rig.panel->placeholder(PanelContent::connectToMonitor);
    EXPECT_EQ(connect->title(), "Connect to monitor");
    EXPECT_EQ(connect->description(), "Connect Kitchen phone before starting its live stream.");
    auto* button = rig.panel->findChild<QPushButton*>("remote.monitor.connect");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "Connect Kitchen phone for monitoring");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(rig.called({"reconnectSelected"}));
    EXPECT_FALSE(saveScreenshot(*rig.panel, "connect-to-monitor").empty());
}

TEST(RemoteConfidenceMonitorPanel, WhichDevicesGetATile) {
    MonitorPanelRig rig;
    // E and F have both failed, but F is in the controlled set and keeps its tile while E gets
    // none. Of the rest, the connected, offline, connecting and reconnecting devices are listed;
    // the discovered and conflicting ones are not.
    rig.controller.controlledIDsField.set({"lan:f-checked"});
    rig.setPeers({monitorPeer("lan:a", "A", monitorConnected()), monitorPeer("lan:b", "B", monitorOffline()),
                  monitorPeer("lan:c", "C", monitorConnecting()), monitorPeer("lan:d", "D", monitorReconnecting()),
                  monitorPeer("lan:e", "E", monitorFailed()), monitorPeer("lan:f-checked", "F", monitorFailed()),
                  monitorPeer("lan:g", "G", monitorDiscovered()), monitorPeer("lan:h", "H", monitorConflict())});
    rig.show();
    EXPECT_EQ(rig.panel->content(), PanelContent::grid);
    EXPECT_EQ(rig.panel->tileIDs(), (std::vector<std::string>{"lan:a", "lan:b", "lan:c", "lan:d", "lan:f-checked"}));

    // Tiles are kept per device and updated in place.
    RemoteConfidenceTile* kept = rig.panel->tile("lan:a");
    // No event turn lies between this and the checks, so the selection has to reach the tile
    // within the call.
    rig.controller.selectedIDField.set("lan:a");
    EXPECT_EQ(rig.panel->tile("lan:a"), kept);
    EXPECT_EQ(kept->presentation().chip, RemoteMonitorTilePresentation::Chip::inspecting);
}

TEST(RemoteConfidenceMonitorPanel, AnExtensionHidingEveryDeviceStopsTheirMonitors) {
    MonitorPanelRig rig(std::nullopt, true);
    // Hiding goes by stable identity while the controller's calls use the plain id: hiding
    // "stable-lan:a" must end in a stop for "lan:a".
    rig.hidden = std::set<std::string>{"stable-lan:a", "stable-lan:b", "stable-lan:c"};
    rig.controller.liveMonitors = {"lan:a"};
    // C is offline with its monitor queued to resume. It must be stopped as well, or a hidden
    // device would start streaming again on its return.
    rig.controller.resumingMonitors = {"lan:c"};
    rig.setPeers({monitorPeer("lan:a", "A", monitorConnected()), monitorPeer("lan:b", "B", monitorOffline()),
                  monitorPeer("lan:c", "C", monitorOffline())});
    rig.show();
    EXPECT_EQ(rig.panel->content(), PanelContent::noMonitorsVisible);
    EXPECT_EQ(rig.panel->placeholder(PanelContent::noMonitorsVisible)->title(), "No Monitors Visible");
    EXPECT_TRUE(rig.called({"stopLiveMonitor", "lan:a"}));
    EXPECT_FALSE(rig.called({"stopLiveMonitor", "lan:b"})) << "it had no monitor";
    EXPECT_TRUE(rig.called({"stopLiveMonitor", "lan:c"})) << "waiting to resume is monitored too";
}

TEST(RemoteConfidenceMonitorPanel, TheTileReadsItsLivenessFromTheController) {
    MonitorPanelRig rig;
    rig.controller.livenessByID.emplace("lan:a", RemoteDeviceLiveness{RemoteDeviceLiveness::Stale{.seconds = 12}});
    rig.setPeers({monitorPeer("lan:a", "A", monitorConnected()), monitorPeer("lan:b", "B", monitorConnected())});
    rig.show();
    ASSERT_NE(rig.panel->tile("lan:a"), nullptr);
    ASSERT_NE(rig.panel->tile("lan:b"), nullptr);
    // Looks for the number of seconds and leaves the wording around it free.
    EXPECT_TRUE(rig.panel->tile("lan:a")->livenessText().contains("12"))
        << rig.panel->tile("lan:a")->livenessText().toStdString();
    EXPECT_TRUE(rig.panel->tile("lan:b")->livenessText().isEmpty()) << "no liveness, no line";
}

TEST(RemoteConfidenceMonitorPanel, TheHeaderCountsStreamsAndStartsOrStopsThemAll) {
    MonitorPanelRig rig;
    // Visible but none streamable: a count of 0 and no button.
    rig.setPeers({monitorPeer("relay:r", "R", monitorConnected(), RemotePeer::ConnectionKind::relay)});
    rig.show();
    EXPECT_EQ(rig.panel->streamingCountText(), "0 streaming");
    EXPECT_FALSE(rig.panel->liveMonitorButton()->isVisible());

    // The peers come as B, A, R. The relay device still has a place in the panel but is passed
    // over when monitors start.
    rig.setPeers({monitorPeer("lan:b", "B", monitorConnected()), monitorPeer("lan:a", "A", monitorConnected()),
                  monitorPeer("relay:r", "R", monitorConnected(), RemotePeer::ConnectionKind::relay)});
    ASSERT_TRUE(rig.panel->liveMonitorButton()->isVisible());
    EXPECT_EQ(rig.panel->liveMonitorButton()->text(), "Start Live Monitor");
    QTest::mouseClick(rig.panel->liveMonitorButton(), Qt::LeftButton);
    // Nothing is advanced between the click and these checks, so both starts must fit into the
    // first slice.
    EXPECT_TRUE(rig.called({"startLiveMonitor", "lan:a"}));
    EXPECT_TRUE(rig.called({"startLiveMonitor", "lan:b"}));
    EXPECT_FALSE(rig.called({"startLiveMonitor", "relay:r"}));

    // Any running monitor, even of a device that cannot stream, makes it Stop.
    rig.controller.liveMonitors = {"lan:a", "lan:b", "lan:z"};
    rig.controller.streams.driveTo("lan:a", PanelStream::streaming);
    rig.controller.streams.driveTo("lan:b", PanelStream::noFramesYet);
    // The running set was assigned as a plain member, which announces nothing; this signal is what
    // makes the panel read it again.
    emit rig.controller.changed();
    EXPECT_EQ(rig.panel->liveMonitorButton()->text(), "Stop Live Monitor");
    rig.controller.streams.scheduler->advance(1);
    EXPECT_EQ(rig.panel->streamingCountText(), "1 streaming") << "only streaming sessions count, every second";
    QTest::mouseClick(rig.panel->liveMonitorButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.called({"stopAllLiveMonitors"}));
}

TEST(RemoteConfidenceMonitorPanel, StartingManyMonitorsGoesInSlicesThatStopCancels) {
    MonitorPanelRig rig;
    std::vector<RemotePeer> peers;
    std::vector<std::string> ids;
    for (int n = 0; n < 40; ++n) {
        // Numbering from 100 gives every id three digits, "lan:100" to "lan:139", so that their
        // order as text is also their order as numbers.
        ids.push_back("lan:" + std::to_string(100 + n));
        peers.push_back(monitorPeer(ids.back(), "Phone " + std::to_string(n), monitorConnected()));
    }
    rig.setPeers(peers);
    rig.show();
    // Keeps the starts in the order they were logged, repeats included, so comparing the list
    // catches a wrong order and a device started twice.
    const auto starts = [&] {
        std::vector<std::string> started;
        for (const auto& call : rig.controller.calls) {
            if (call.size() == 2 && call[0] == "startLiveMonitor") started.push_back(call[1]);
        }
        return started;
    };
    // Taken from the panel, so the test follows a change of the slice size. It must stay below the
    // 40 devices: with more the range below would run past the end of the ids, and with exactly 40
    // nothing would be left to cancel.
    const std::size_t slice = RemoteConfidenceMonitorPanel::startsPerTurn;
    QTest::mouseClick(rig.panel->liveMonitorButton(), Qt::LeftButton);
    EXPECT_EQ(starts(), std::vector<std::string>(ids.begin(), ids.begin() + slice)) << "one slice, in order";

    // Stop before the rest: what was not started yet never is.
    QTest::mouseClick(rig.panel->liveMonitorButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.called({"stopAllLiveMonitors"}));
    // Gives a slice that was still queued the chance to run; the count staying the same shows that
    // the stop dropped it.
    rig.controller.streams.scheduler->advance(1);
    EXPECT_EQ(starts().size(), slice);

    // Started again, the rest follow in later turns, every one in order.
    rig.controller.calls.clear();
    QTest::mouseClick(rig.panel->liveMonitorButton(), Qt::LeftButton);
    EXPECT_EQ(starts().size(), slice);
    // No time passes here, so the remaining starts have to be queued without a delay.
    rig.controller.streams.scheduler->advance(0);
    EXPECT_EQ(starts(), ids);
}

TEST(RemoteConfidenceMonitorPanel, ACrowdArrivingGetsItsTilesOverSeveralTurnsInRosterOrder) {
    MonitorPanelRig rig;
    // Names in the roster's order: the tiles follow it.
    const auto name = [](int n) { return std::string("Phone ") + (n < 10 ? "0" : "") + std::to_string(n); };
    // The first and the last of the later roster are there from the start, so new tiles have to be
    // inserted between two kept ones and cannot simply be appended.
    rig.setPeers(
        {monitorPeer("lan:100", name(0), monitorConnected()), monitorPeer("lan:999", "Zulu", monitorConnected())});
    rig.show();
    std::vector<RemotePeer> peers;
    std::vector<std::string> ids;
    // The first round repeats "lan:100", which already has its tile. With "lan:999" the roster
    // comes to 41 devices, 39 of them new.
    for (int n = 0; n < 40; ++n) {
        ids.push_back("lan:" + std::to_string(100 + n));
        peers.push_back(monitorPeer(ids.back(), name(n), monitorConnected()));
    }
    peers.push_back(monitorPeer("lan:999", "Zulu", monitorConnected()));
    ids.push_back("lan:999");
    rig.setPeers(peers);
    // The kept tiles stay; only so many new ones in this turn.
    const std::size_t slice = RemoteConfidenceMonitorPanel::tilesMadePerTurn;
    // Read straight after the peers are set, with no event turn: the two kept tiles plus one slice
    // made within the call itself.
    EXPECT_EQ(rig.panel->tileIDs().size(), 2 + slice);
    EXPECT_EQ(rig.panel->tileIDs().back(), "lan:999");
    EXPECT_EQ(rig.panel->liveMonitorButton()->text(), "Start Live Monitor");
    // The turns go on while the tiles made are in view; past its bottom the
    // rest come a few at a time, a pause apart.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    const std::size_t inView = rig.panel->tileIDs().size();
    EXPECT_GE(inView, 2 + slice);
    // Some tiles must still be missing here, or the slower pace below the view would have nothing
    // left to show.
    ASSERT_LT(inView, ids.size());
    const RemoteConfidenceTile* lastMade = rig.panel->tile(rig.panel->tileIDs().back());
    EXPECT_GT(lastMade->geometry().bottom(), rig.panel->height()) << "the tiles made reach below the view";
    rig.controller.streams.scheduler->advance(RemoteConfidenceMonitorPanel::belowTheViewTileDelay);
    // The minimum covers a last step in which fewer tiles are left than one step may make.
    EXPECT_EQ(rig.panel->tileIDs().size(),
              std::min(ids.size(), inView + RemoteConfidenceMonitorPanel::belowTheViewTilesPerTurn));
    rig.makeTiles(ids.size());
    EXPECT_EQ(rig.panel->tileIDs(), ids);
    // A click starts every listed device, tile or not yet.
    QTest::mouseClick(rig.panel->liveMonitorButton(), Qt::LeftButton);
    rig.controller.streams.scheduler->advance(0);
    // The last of the forty phones, index 39, stands for the whole list: its start comes after
    // those of the earlier ones.
    EXPECT_TRUE(rig.called({"startLiveMonitor", "lan:139"}));
}

TEST(RemoteConfidenceMonitorPanel, ATileThatGrowsPushesTheRowsBelowItDown) {
    // The grid is laid out again only when a tile may have changed height:
    // one that grew must not overlap the row under it, whether it grew from
    // new inputs or from a change inside it (its liveness line appearing).
    MonitorPanelRig rig;
    std::vector<RemotePeer> peers;
    for (int n = 0; n < 6; ++n) {
        peers.push_back(monitorPeer("lan:" + std::to_string(n), "Phone " + std::to_string(n), monitorOffline()));
    }
    rig.setPeers(peers);
    // Nothing in this test advances the scheduler, so the window is tall enough for the six tiles
    // to be made by event turns alone.
    rig.show(560, 1400);
    const auto expectApart = [&](const char* when) {
        QCoreApplication::processEvents();
        const std::vector<std::string> ids = rig.panel->tileIDs();
        // A failed assertion leaves this lambda and not the test, so the steps after the call
        // still run. It also guards the loops below, which would pass without checking anything on
        // an empty list.
        ASSERT_EQ(ids.size(), peers.size()) << when;
        for (const std::string& id : ids) {
            const RemoteConfidenceTile* tile = rig.panel->tile(id);
            // A tile must have exactly the height it asks for at its width. One left at an old
            // height could cut off its content without overlapping a neighbour.
            EXPECT_EQ(tile->height(), tile->heightForWidth(tile->width())) << when << " " << id;
            for (const std::string& other : ids) {
                if (other == id) continue;
                // Rectangles that merely touch do not intersect, so tiles set edge to edge would
                // pass.
                EXPECT_FALSE(tile->geometry().intersects(rig.panel->tile(other)->geometry()))
                    << when << ": " << id << " overlaps " << other;
            }
        }
    };
    expectApart("all offline");
    const int before = rig.panel->tile("lan:0")->height();
    // Connected, the first tile shows its Inspect button and grows.
    peers[0] = monitorPeer("lan:0", "Phone 0", monitorConnected());
    rig.setPeers(peers);
    expectApart("one connected");
    // Proves that the tile really did grow; otherwise the check for overlaps would have tested
    // nothing.
    EXPECT_GT(rig.panel->tile("lan:0")->height(), before);
    // Back offline, it shrinks, and the rows follow.
    peers[0] = monitorPeer("lan:0", "Phone 0", monitorOffline());
    rig.setPeers(peers);
    expectApart("offline again");
    EXPECT_EQ(rig.panel->tile("lan:0")->height(), before);
}

TEST(RemoteConfidenceMonitorPanel, FitAndTheTileWidthInForce) {
    // One device: Fit gives min(W − 16, maximum, 560).
    MonitorPanelRig one;
    one.setPeers({monitorPeer("lan:a", "A", monitorConnected())});
    one.show(400, 1200);
    QTest::mouseClick(one.panel->toolbar()->fitButton(), Qt::LeftButton);
    // 400 - 16 is 384, the smallest of the three limits, so it is both stored and used unchanged.
    EXPECT_EQ(one.defaults->number(RemoteConfidenceMonitorPanel::tileWidthKey), 384);
    EXPECT_EQ(one.panel->tileWidthInForce(), 384);

    // Several: Fit gives the width at which exactly two share a row.
    MonitorPanelRig two;
    two.setPeers({monitorPeer("lan:a", "A", monitorConnected()), monitorPeer("lan:b", "B", monitorConnected()),
                  monitorPeer("lan:c", "C", monitorConnected())});
    two.show(600, 1200);
    QTest::mouseClick(two.panel->toolbar()->fitButton(), Qt::LeftButton);
    // 180 is the narrowest tile the panel gives. The fitted width has to reach it by itself, or
    // the width in force would be raised above it and two tiles might no longer fit in a row.
    ASSERT_GE(two.panel->fitTileWidth(), 180);
    EXPECT_EQ(two.panel->tileWidthInForce(), two.panel->fitTileWidth());
    EXPECT_EQ(two.panel->columnCount(), 2);

    // A stored 500 where the height allows 300: 300-point tiles, the 500 kept.
    const double heightFor300 = 300 / 0.46153846153846156 + 160 + 32 + 1;
    MonitorPanelRig tall(500.0);
    tall.setPeers({monitorPeer("lan:a", "A", monitorConnected())});
    // 300 / 0.4615... is 650, and 160 + 32 + 1 on top makes a height of 843. One unit of height is
    // worth about 0.46 of width, so the spare 1 keeps the limit at or just above 300: within the
    // tolerance of 0.5, and not cut to 299 when made whole.
    tall.show(700, static_cast<int>(std::ceil(heightFor300)));
    EXPECT_NEAR(tall.panel->maximumTileWidth(), 300, 0.5);
    EXPECT_NEAR(tall.panel->tileWidthInForce(), 300, 0.5);
    EXPECT_EQ(tall.panel->toolbar()->slider()->value(), 300);
    EXPECT_EQ(tall.panel->toolbar()->valueText(), "300");
    // The limit applies to what is shown and not to what is stored, so a low window does not
    // overwrite the operator's choice.
    EXPECT_EQ(tall.defaults->number(RemoteConfidenceMonitorPanel::tileWidthKey), 500);
    EXPECT_EQ(tall.panel->tile("lan:a")->width(), 300);
}

TEST(RemoteConfidenceMonitorPanel, AStoredTileWidthIsReadSafelyAndWrittenOnlyByTheOperator) {
    struct Case {
        const char* name;
        std::optional<double> stored;
        // True hands the number to the panel as its width proof and stores nothing. NaN has to go
        // this way here: it equals nothing, itself included, so the comparison with the stored
        // value at the end of the loop could not hold for it.
        bool asProof;
        double expected;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false, 240}, {"zero", 0.0, false, 180},
        {"negative", -5.0, false, 180},       {"NaN", nan, true, 240},
        {"10000", 10000.0, false, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorPanelRig rig(c.asProof ? std::nullopt : c.stored, false, c.asProof ? c.stored : std::optional<double>());
        rig.setPeers({monitorPeer("lan:a", "A", monitorConnected()), monitorPeer("lan:b", "B", monitorConnected())});
        // Large enough that the window does not set the limit. By the height rule of the test
        // above, 1600 would allow about 650, so the 560 expected for 10000 is the panel's own
        // upper bound.
        rig.show(1400, 1600);
        EXPECT_EQ(rig.panel->tileWidthInForce(), c.expected);
        EXPECT_GT(rig.panel->tile("lan:a")->width(), 0);
        EXPECT_GE(rig.panel->columnCount(), 1);
        // Both sides are optionals, so the absent case also checks that no default width was
        // written.
        EXPECT_EQ(rig.defaults->number(RemoteConfidenceMonitorPanel::tileWidthKey), c.asProof ? std::nullopt : c.stored)
            << "reading never writes";
    }

    MonitorPanelRig moved;
    moved.setPeers({monitorPeer("lan:a", "A", monitorConnected())});
    moved.show(700, 1600);
    QSlider* slider = moved.panel->toolbar()->slider();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    // One key step from the default of 240. This is the operator's own change, so here the width
    // is written.
    EXPECT_EQ(moved.defaults->number(RemoteConfidenceMonitorPanel::tileWidthKey), 241);
    EXPECT_EQ(moved.panel->tileWidthInForce(), 241);
}

TEST(RemoteConfidenceMonitorPanel, TouchesReachOnlyTheInspectedNearbyDevice) {
    MonitorPanelRig rig;
    rig.setPeers({monitorPeer("lan:a", "A", monitorConnected()), monitorPeer("lan:b", "B", monitorConnected())});
    rig.controller.selectedIDField.set("lan:a");
    rig.show();
    // The picture has to be streaming before the capture view is asked for. Both peers are nearby
    // and allowed to preview by the defaults of the peer helper.
    rig.controller.streams.driveTo("lan:a", PanelStream::streaming);
    RemoteStreamMonitor* monitor = rig.panel->tile("lan:a")->streamMonitor();
    ASSERT_TRUE(monitor->showsTouchCapture());
    EXPECT_FALSE(rig.panel->tile("lan:b")->streamMonitor()->showsTouchCapture()) << "not the inspected tile";

    auto* capture = monitor->touchCapture();
    QTest::mouseClick(capture, Qt::LeftButton, {}, capture->rect().center());
    EXPECT_TRUE(rig.called({"sendTouch"}));

    // The selection moved to another device between the press and the release.
    rig.controller.calls.clear();
    QTest::mousePress(capture, Qt::LeftButton, {}, capture->rect().center());
    // The button is still down at this point. The release goes to the same capture view, whose
    // device is no longer the inspected one, so the press must not become a touch on either
    // device.
    rig.controller.selectedIDField.set("lan:b");
    QTest::mouseRelease(capture, Qt::LeftButton, {}, capture->rect().center());
    EXPECT_FALSE(rig.called({"sendTouch"}));
}

TEST(RemoteConfidenceMonitorPanel, ATileShowsTheSessionMadeAnewUnderItsID) {
    // The pane keeps each tile's session between changes; the old one was
    // running (the set of running monitors stays the same) or stopped.
    for (const bool wasRunning : {true, false}) {
        SCOPED_TRACE(wasRunning ? "replaced while running" : "replaced while stopped");
        MonitorPanelRig rig;
        rig.setPeers({monitorPeer("lan:a", "A", monitorConnected()), monitorPeer("lan:b", "B", monitorConnected())});
        if (wasRunning) {
            rig.controller.liveMonitors = {"lan:a"};
            rig.controller.streams.driveTo("lan:a", PanelStream::streaming);
            emit rig.controller.changed();
        }
        rig.show();
        // Fixes the starting point of each pass: in the stopped pass nothing streams yet, so the
        // count of 1 expected later can come only from the new session.
        ASSERT_EQ(rig.panel->streamingCountText(), wasRunning ? "1 streaming" : "0 streaming");

        rig.controller.streams.replace("lan:a");
        // In the running pass this is the same set as before, so comparing sets would show the
        // panel no difference; it has to notice that the session itself is another one.
        rig.controller.liveMonitors = {"lan:a"};
        rig.controller.streams.driveTo("lan:a", PanelStream::streaming);
        emit rig.controller.changed();
        EXPECT_EQ(rig.panel->tile("lan:a")->presentation().chip, RemoteMonitorTilePresentation::Chip::streaming);
        EXPECT_EQ(rig.panel->streamingCountText(), "1 streaming");
        // The periodic count must read the new session as well; one that still held the old
        // session could put the wrong number back.
        rig.controller.streams.scheduler->advance(1);
        EXPECT_EQ(rig.panel->streamingCountText(), "1 streaming") << "the tick counts the new session too";
    }
}

TEST(RemoteConfidenceMonitorPanel, TilesOutOfViewCatchUpWithTheirStreamsLater) {
    // Streams starting together change every tile at once: a tile in view
    // shows it then, one out of view when scrolled into view or a little later.
    MonitorPanelRig rig;
    std::vector<RemotePeer> peers;
    std::set<std::string> ids;
    // Twelve devices numbered 10 to 21, two digits each, so that the order of the ids in the set
    // is also the roster order.
    for (int n = 10; n < 22; ++n) {
        peers.push_back(monitorPeer("lan:" + std::to_string(n), "Phone " + std::to_string(n), monitorConnected()));
        ids.insert(peers.back().id);
    }
    rig.setPeers(peers);
    rig.controller.liveMonitors = ids;
    rig.show(560, 500);
    // Tiles below the view are made with a delay, and the test needs the last one to exist before
    // it can be seen lagging.
    rig.makeTiles(peers.size());
    QScrollBar* bar = nullptr;
    // The panel may own more than one scroll bar, so the visible one is taken. Should several be
    // visible, the last one found wins.
    for (QScrollBar* candidate : rig.panel->findChildren<QScrollBar*>()) {
        if (candidate->isVisible()) bar = candidate;
    }
    ASSERT_NE(bar, nullptr) << "twelve tiles overflow the view: its bar shows";
    RemoteConfidenceTile* const top = rig.panel->tile("lan:10");
    RemoteConfidenceTile* const bottom = rig.panel->tile("lan:21");
    const auto title = [](const RemoteConfidenceTile* tile) { return tile->streamMonitor()->stateTitleText(); };
    const QString starting = QStringLiteral("Starting live monitor\u2026");

    // The streams change with no event turn before the checks, so the top tile has to update
    // within the calls themselves.
    for (const std::string& id : ids) rig.controller.streams.driveTo(id, PanelStream::starting);
    EXPECT_EQ(title(top), starting);
    EXPECT_TRUE(bottom->isBehind());
    // The bottom tile still shows what it had before the streams started, which was no title at
    // all.
    EXPECT_EQ(title(bottom), QString());

    // Scrolled to the end with the panel's bar, the bottom tile catches up at once.
    bar->setValue(bar->maximum());
    // Again no event turn: moving the bar must itself bring the newly visible tiles up to date.
    EXPECT_FALSE(bottom->isBehind());
    EXPECT_EQ(title(bottom), starting);

    // The top one, now out of view, waits for the walk.
    rig.controller.streams.driveTo("lan:10", PanelStream::stopped);
    // The old title is expected here: the stream has stopped, but the tile is out of view and has
    // not been told to redraw its state.
    EXPECT_EQ(title(top), starting);
    rig.controller.streams.scheduler->advance(RemoteConfidenceMonitorPanel::behindTileDelay);
    // The walk follows roster order, so the top tile, first in the roster, is caught up in the
    // first step.
    EXPECT_FALSE(top->isBehind());
    EXPECT_EQ(title(top), QString());
    // A few at a time, in roster order, until none is behind.
    rig.controller.streams.scheduler->advance(RemoteConfidenceMonitorPanel::behindTileDelay);
    for (const std::string& id : rig.panel->tileIDs()) EXPECT_FALSE(rig.panel->tile(id)->isBehind()) << id;

    // The device's new values wait with it, and show once it is scrolled back.
    peers.front() = monitorPeer("lan:10", "Phone 10 renamed", monitorConnected());
    rig.setPeers(peers);
    EXPECT_TRUE(top->isBehind());
    // The accessible name is one of the values held back, so for a while it still gives the old
    // name, though just for a tile that cannot be seen.
    EXPECT_EQ(top->accessibleName(), "Phone 10");
    bar->setValue(0);
    EXPECT_FALSE(top->isBehind());
    EXPECT_EQ(top->accessibleName(), "Phone 10 renamed");
}

TEST(RemoteConfidenceMonitorPanel, FourTilesOnTheSet) {
    // At a width of 250 two tiles take 500 of the 560 and a third would not fit, hence the two
    // columns expected below.
    MonitorPanelRig rig(250.0);
    RemotePeer streaming = monitorPeer("lan:kitchen", "Kitchen iPhone", monitorConnected());
    monitorGiveScene(streaming, 2, 12);
    RemotePeer stalled = monitorPeer("lan:hero", "Hero phone", monitorConnected());
    monitorGiveScene(stalled, 0, 5);
    // The state is optional and may be read here because the scene was given just before. A copy
    // is changed and put back, which leaves the scene and beat as they were.
    WireState black = *stalled.state;
    black.isBlackScreen = true;
    stalled.state = black;
    RemotePeer offline = monitorPeer("lan:extra", "Extra 3", monitorOffline());
    RemotePeer relay = monitorPeer("relay:abc", "Car phone", monitorConnected(), RemotePeer::ConnectionKind::relay);
    monitorGiveScene(relay, 4, 9);
    rig.setPeers({streaming, stalled, offline, relay});
    rig.controller.selectedIDField.set("lan:kitchen");
    rig.controller.liveMonitors = {"lan:kitchen", "lan:hero"};
    // The stall moves the shared clock 3 s: the streaming picture comes after it.
    rig.controller.streams.driveTo("lan:hero", PanelStream::stalled);
    rig.controller.streams.driveTo("lan:kitchen", PanelStream::streaming);
    emit rig.controller.changed();
    rig.show(560, 1300);
    EXPECT_EQ(rig.panel->columnCount(), 2);
    // The kitchen phone is both inspected and streaming, and there is room for one chip: streaming
    // wins over inspecting.
    EXPECT_EQ(rig.panel->tile("lan:kitchen")->presentation().chip, RemoteMonitorTilePresentation::Chip::streaming);
    EXPECT_FALSE(saveScreenshot(*rig.panel, "four-tiles").empty());
    // The long name keeps its width; the chip gives way to its symbol.
    RemoteMonitorHeaderChip* chip = rig.panel->tile("lan:kitchen")->chip();
    EXPECT_TRUE(chip->showsSymbolOnly());
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Shows a tile on its own, without the panel, to measure how the header divides its width between
// name and chip.
TEST(RemoteConfidenceTile, TheNameKeepsItsWidthBeforeTheInspectingChip) {
    struct Case {
        const char* name;
        int width;
        bool wholeName;
    };
    const std::vector<Case> cases = {
        {"Relay Phone", 180, true},
        {"Relay Phone", 240, true},
        {"Simulated Phone 12", 240, true},
        {"INT_KITCHEN_NIGHT_SC042_TAKE03_final_v2", 240, false},
    };
    for (const Case& c : cases) {
        RemoteConfidenceTile tile(nullptr);
        RemoteConfidenceTile::Inputs inputs;
        inputs.peer = testing::monitorPeer("lan:a", c.name, testing::monitorConnected());
        inputs.displayName = c.name;
        // Focused and with no stream given, the tile shows the inspecting chip, which is the one
        // that competes with the name.
        inputs.isFocused = true;
        tile.setInputs(std::move(inputs));
        // No layout gives this tile a size, so the height it wants at the chosen width is set by
        // hand.
        tile.resize(c.width, tile.heightForWidth(c.width));
        tile.show();
        // Waits for the window to be on screen, so that the label has its real width by the time
        // its shortened text is read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
        ASSERT_EQ(tile.presentation().chip, RemoteMonitorTilePresentation::Chip::inspecting) << c.name;
        // Takes the first label of this type among the children, so the name has to stay ahead of
        // another one added to the tile.
        const auto* label = tile.findChild<RemoteElidedLabel*>();
        ASSERT_NE(label, nullptr);
        // Checked both ways: the short names must appear uncut, and the long one must be
        // shortened, since at 240 it cannot fit.
        EXPECT_EQ(label->shownText() == label->text(), c.wholeName) << c.name << " at " << c.width;
        // The chip never covers the name.
        EXPECT_LE(label->geometry().right(), tile.chip()->geometry().left()) << c.name;
        // The name is cut to twelve characters and followed by the width, giving for example
        // "Simulated Ph-240". The width keeps the two pictures of the same name apart.
        EXPECT_FALSE(
            testing::saveScreenshot(tile, std::string(c.name).substr(0, 12) + "-" + std::to_string(c.width)).empty());
    }
}

// Everything a tile shows and says, widget by widget: which are shown, and their names, texts, tooltips and
// accessible names (a widget out of sight neither shows nor says anything).
std::vector<std::string> tileReading(const RemoteConfidenceTile& tile) {
    std::vector<std::string> reading{tile.accessibleName().toStdString(), tile.livenessText().toStdString()};
    // Children are listed in the order they were added, so two readings line up only if both tiles
    // build their widgets in the same order.
    for (const QWidget* widget : tile.findChildren<QWidget*>()) {
        // Asks whether the widget would show if the tile did, because the tiles compared here are
        // never shown themselves.
        if (!widget->isVisibleTo(&tile)) {
            // A hidden widget still takes up an entry. Dropping it would shift the later ones and
            // hide which widget differs.
            reading.push_back("-");
            continue;
        }
        std::string line = widget->objectName().toStdString() + "|" + widget->accessibleName().toStdString() + "|" +
                           widget->toolTip().toStdString();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) line += "|" + label->text().toStdString();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            line += "|" + button->text().toStdString();
        reading.push_back(std::move(line));
    }
    return reading;
}

TEST(RemoteConfidenceTile, InputsAppliedInPlaceShowWhatAFreshTileShows) {
    // A tile sets again only the widgets whose values changed: whatever it
    // went through, it must end up as a tile made for its last inputs.
    const auto withScene = [](RemotePeer peer, std::int64_t index) {
        // The peer is taken by value, so the scene goes onto a copy that is then returned.
        testing::monitorGiveScene(peer, index, 3);
        return peer;
    };
    const auto remoteMode = [] {
        RemotePeer peer = testing::monitorPeer("lan:a", "Phone A", testing::monitorOffline());
        peer.isInRemoteMode = true;
        return peer;
    };
    const auto blackedOut = [&] {
        RemotePeer peer = withScene(testing::monitorPeer("lan:a", "Phone A", testing::monitorConnected()), 1);
        WireState state = *peer.state;
        state.isBlackScreen = true;
        peer.state = state;
        return peer;
    };
    struct Case {
        const char* what;
        RemotePeer peer;
        std::string name;
        bool focused;
    };
    const std::vector<Case> cases = {
        {"connected", withScene(testing::monitorPeer("lan:a", "Phone A", testing::monitorConnected()), 0), "Phone A",
         false},
        {"next beat", withScene(testing::monitorPeer("lan:a", "Phone A", testing::monitorConnected()), 1), "Phone A",
         false},
        {"inspected", withScene(testing::monitorPeer("lan:a", "Phone A", testing::monitorConnected()), 1), "Phone A",
         true},
        {"renamed", withScene(testing::monitorPeer("lan:a", "Phone B", testing::monitorConnected()), 1), "Phone B",
         true},
        {"black screen", blackedOut(), "Phone A", false},
        {"over the relay",
         withScene(
             testing::monitorPeer("lan:a", "Phone A", testing::monitorConnected(), RemotePeer::ConnectionKind::relay),
             2),
         "Phone A", false},
        {"offline", testing::monitorPeer("lan:a", "Phone A", testing::monitorOffline()), "Phone A", false},
        {"in remote mode", remoteMode(), "Phone A", false},
        {"no preview",
         testing::monitorPeer("lan:a", "Phone A", testing::monitorConnected(), RemotePeer::ConnectionKind::localNetwork,
                              false),
         "Phone A", true},
    };
    const auto inputsFor = [](const Case& c) {
        RemoteConfidenceTile::Inputs inputs;
        inputs.peer = c.peer;
        inputs.displayName = c.name;
        inputs.isFocused = c.focused;
        // Returns no liveness, so that line stays empty in both tiles and a difference can come
        // only from the inputs being compared.
        inputs.liveness = [](RemoteConfidenceTile::Date) { return std::optional<RemoteDeviceLiveness>(); };
        inputs.now = testing::fixedWallClock();
        return inputs;
    };
    for (const Case& from : cases) {
        // Nine cases against nine make 81 changes. Each pair runs in both directions, because
        // clearing a value is another path than setting it, and a case followed by itself checks
        // that applying the same inputs twice changes nothing.
        for (const Case& to : cases) {
            RemoteConfidenceTile moved(nullptr);
            moved.setInputs(inputsFor(from));
            moved.setInputs(inputsFor(to));
            // Made anew for each pair and given just the last inputs, so it carries no trace of
            // the earlier ones and can serve as the reference.
            RemoteConfidenceTile fresh(nullptr);
            fresh.setInputs(inputsFor(to));
            EXPECT_EQ(tileReading(moved), tileReading(fresh)) << from.what << " -> " << to.what;
            // Compared as well because the presentation may differ in ways that the texts and
            // visibility read above do not show.
            EXPECT_EQ(moved.presentation(), fresh.presentation()) << from.what << " -> " << to.what;
        }
    }
}

}  // namespace
}  // namespace vesk
