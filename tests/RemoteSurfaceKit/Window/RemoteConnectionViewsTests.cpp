// The connection pill, its popover, the relay room section and the approval
// banner as widgets: against the fake controller (which is not the surface
// model, so every relay part stays out), and against the surface model over
// the real engine with relay room snapshots published by hand.
#include "RemoteSurfaceKit/Window/RemoteConnectionPill.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionPopover.hpp"
#include "RemoteSurfaceModel/Model/RemoteConnectionReading.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionStatusMark.hpp"
#include "RemoteSurfaceKit/Window/RemoteRelayApprovalBanner.hpp"
#include "RemoteSurfaceKit/Window/RemoteRelayRoomSection.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteDeviceLivenessText.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/FixedWallClock.hpp"
#include "support/Screenshots.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using testing::FakeRemoteSurfaceController;
using testing::SurfaceTestRig;
using RoomStatus = RelayRoomStatus;

// Only the ID, the status and the kind vary between tests; the name is always "Phone" and the
// optional details stay empty.
RemotePeer connectionViewsPeer(std::string id, RemotePeer::ConnectionStatus status, RemotePeer::ConnectionKind kind) {
    return RemotePeer::make(std::move(id), std::nullopt, "Phone", std::nullopt, std::move(status), std::nullopt,
                            std::nullopt, std::nullopt, kind, {}, std::nullopt);
}

// Starts from the idle snapshot, so whatever is not set here keeps its idle value. A test that
// needs an expiry sets it on the result.
RelayRoomSnapshot connectionViewsRoom(RoomStatus status, std::optional<std::string> code = std::nullopt,
                                      std::vector<std::string> requests = {}, bool ending = false) {
    RelayRoomSnapshot room = RelayRoomSnapshot::idle();
    room.status = std::move(status);
    room.code = std::move(code);
    room.joinRequests = std::move(requests);
    room.isEnding = ending;
    return room;
}

// Searches all descendants by object name and returns null for a missing name or a widget of
// another type. Most callers use the result directly and so rely on the widget being there.
template <class W>
W* child(const QWidget& parent, const std::string& name) {
    return parent.findChild<W*>(QString::fromStdString(name));
}

// Shown means shown as far as its own window goes; the windows here are never mapped.
// The pill as a toolbar would hold it: at its size hint.
void shootPill(RemoteConnectionPill& pill, const char* name) {
    pill.resize(pill.sizeHint());
    (void)testing::saveScreenshot(pill, name);
}

// A null widget counts as not shown, so a false result covers both a part that was never built and
// one that is hidden.
bool shows(const QWidget* widget, const QWidget& top) {
    return widget && widget->isVisibleTo(&top);
}

// The fixed wall clock keeps texts that depend on the time the same on every run. The relay is off
// unless a test asks for it.
RemoteConnectionPopover::Options connectionViewsOptions(std::shared_ptr<ManualScheduler> scheduler,
                                                        bool relayAvailable = false) {
    RemoteConnectionPopover::Options options;
    options.scheduler = std::move(scheduler);
    options.relayAvailable = relayAvailable;
    options.now = testing::fixedWallClock();
    return options;
}

// Counts the pill's calls for attention and lets a test switch the application between active and
// inactive.
struct AttentionLog {
    bool active = true;
    int requests = 0;
    RemoteConnectionPill::Attention attention() {
        // Both callbacks hold this object's address, so the log must outlive the pill and stay
        // where it is. The active flag is read at each call, which lets a test flip it between two
        // publishes.
        return {.isApplicationActive = [this] { return active; }, .request = [this](QWidget*) { ++requests; }};
    }
};

TEST(RemoteConnectionPill, SpinnerOnlyWhileSearchingAndTheLabelFollowsTheController) {
    FakeRemoteSurfaceController controller;
    // Set before the pill is built, so its first reading already finds a search in progress.
    controller.browsing = true;
    AttentionLog log;
    RemoteConnectionPill pill(controller, connectionViewsOptions(std::make_shared<ManualScheduler>()), log.attention());
    EXPECT_EQ(pill.objectName(), "remote.toolbar.connection");
    EXPECT_TRUE(pill.showsSpinner());
    EXPECT_EQ(pill.accessibleName().toStdString(), "Connection: Searching\u2026, Searching for nearby devices");
    shootPill(pill, "searching");

    // Setting the peers field reaches the pill by itself; no refresh is needed before the checks.
    controller.peersField.set({connectionViewsPeer("lan:a", {RemotePeer::ConnectionStatus::Connected{}},
                                                   RemotePeer::ConnectionKind::localNetwork)});
    EXPECT_FALSE(pill.showsSpinner());
    EXPECT_EQ(pill.accessibleName().toStdString(), "Connection: Nearby, 1 device nearby");
    EXPECT_EQ(pill.shownPendingCount(), 0);
    shootPill(pill, "nearby");

    controller.peersField.set({});
    controller.browsing = false;
    // The browsing flag is a plain member that announces nothing, so the pill has to be told to
    // read it again.
    pill.refresh();
    EXPECT_FALSE(pill.showsSpinner()) << "not browsing is not searching";
    EXPECT_EQ(log.requests, 0);
}

TEST(RemoteConnectionPill, PressingOpensThePopoverAndEveryCloseClearsTheFlag) {
    FakeRemoteSurfaceController controller;
    RemoteConnectionPill pill(controller, connectionViewsOptions(std::make_shared<ManualScheduler>()));
    // Records every change of the presented flag with its new value, so the counts below show that
    // each opening and each closing is told exactly once.
    QSignalSpy changes(&pill, &RemoteConnectionPill::presentedChanged);
    QTest::mouseClick(&pill, Qt::LeftButton);
    ASSERT_TRUE(pill.isPresented());
    ASSERT_NE(pill.popover(), nullptr);
    EXPECT_TRUE(pill.popover()->isVisible());
    EXPECT_EQ(pill.popover()->width(), RemoteConnectionPopover::fixedWidth);
    EXPECT_TRUE(pill.popover()->windowFlags().testFlag(Qt::Popup));

    // Closed on its own (a click outside hides a popup).
    pill.popover()->hide();
    EXPECT_FALSE(pill.isPresented());
    // One signal for the opening and one for the hide. Index 1 is the second signal, and its first
    // argument is the new value, false.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes.at(1).at(0).toBool());

    // Closed by the host.
    pill.setPresented(true);
    pill.setPresented(false);
    EXPECT_FALSE(pill.isPresented());
    // Two signals from the first round plus one for opening and one for closing again make four.
    EXPECT_EQ(changes.count(), 4);
    // Runs the pending deferred deletions now, as no event loop is running to do it. The pill's
    // popover pointer is null only after that.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pill.popover(), nullptr);
}

// Attention is asked for when the number of waiting requests rises above the last number seen
// while the application is inactive. The steps below run the count through 1, 2, 3, 1, 1 and 3,
// changing one condition at a time.
TEST(RemoteConnectionPill, PendingCountAndAttentionOnlyOnARiseWhileInactive) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // The model passes changes on with the scheduler's next turn, so each publish is followed by
    // one change frame; without it the pill would still show the previous room.
    const auto publish = [&](std::vector<std::string> requests) {
        ControllerCoreTestAccess::publishRelayRoom(
            *rig.engine, connectionViewsRoom(RoomStatus{RoomStatus::Open{}}, "0123456789AB", std::move(requests)));
        rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    };
    // Published before the pill exists, so the pill starts from a count of 1 rather than seeing a
    // rise from 0.
    publish({"peer-a"});
    AttentionLog log;
    log.active = false;
    RemoteConnectionPill pill(*model, connectionViewsOptions(rig.scheduler), log.attention());
    EXPECT_EQ(pill.shownPendingCount(), 1);
    EXPECT_EQ(log.requests, 0) << "requests already waiting at first appearance ask nothing";
    EXPECT_EQ(pill.accessibleName().toStdString(),
              "Connection: Relay Room Open, Waiting for devices to join, 1 pending approval.");

    publish({"peer-a", "peer-b"});
    // From 1 to 2 while inactive: the first rise that counts.
    EXPECT_EQ(log.requests, 1);
    log.active = true;
    // From 2 to 3 while active. No attention is asked for, yet the shown count still follows.
    publish({"peer-a", "peer-b", "peer-c"});
    EXPECT_EQ(log.requests, 1) << "a rise while active";
    EXPECT_EQ(pill.accessibleName().toStdString(),
              "Connection: Relay Room Open, Waiting for devices to join, 3 pending approvals.");
    log.active = false;
    // Inactive again, but the count falls from 3 to 1.
    publish({"peer-c"});
    EXPECT_EQ(log.requests, 1) << "a fall";
    publish({"peer-c"});
    EXPECT_EQ(log.requests, 1) << "no change";
    publish({"peer-c", "peer-d", "peer-e"});
    // From 1 to 3 is a rise only against the last count, not against the highest one, which was
    // already 3. Two new requests at once ask for attention a single time.
    EXPECT_EQ(log.requests, 2);
    EXPECT_EQ(pill.shownPendingCount(), 3);
    shootPill(pill, "relay-with-pending-approvals");

    // Mixed, with pending approvals: a nearby device beside the open room.
    rig.linkPhone(testing::lanPhone("A1"), "Alpha");
    // The same three requests again: the count does not change, and the frame run inside publish
    // lets the newly linked phone reach the pill.
    publish({"peer-c", "peer-d", "peer-e"});
    // Only the nearby phone is counted as a device; the open room adds its name to the mode and
    // its requests to the pending count, but no joined device.
    EXPECT_EQ(pill.accessibleName().toStdString(), "Connection: Nearby + Relay, 1 device nearby, 3 pending approvals.");
    shootPill(pill, "mixed-with-pending-approvals");

    // The network state belongs to the engine, so a frame has to pass before the model shows it.
    ControllerCoreTestAccess::setNetworkDown(*rig.engine, true);
    rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    // Checks the tint that the reading gives for the model's summary, not the pixels of the pill.
    EXPECT_EQ(RemoteConnectionReading::pillTint(RemoteConnectionReading::summary(*model)), RemoteConnectionTint::red);
    shootPill(pill, "no-network");
}

TEST(RemoteConnectionPopover, OverAnyControllerTheRelayPartsFollowItsRoleAndReconnectReconnectsOrRescans) {
    FakeRemoteSurfaceController controller;
    controller.browsing = true;
    // Built with the relay unavailable over the same controller, so the option alone decides
    // whether the section exists.
    const RemoteConnectionPopover without(controller, connectionViewsOptions(std::make_shared<ManualScheduler>()));
    EXPECT_EQ(without.relayRoomSection(), nullptr) << "no relay section where the relay cannot be used";

    RemoteConnectionPopover popover(controller, connectionViewsOptions(std::make_shared<ManualScheduler>(), true));
    ASSERT_NE(popover.relayRoomSection(), nullptr);
    // The section is there because the relay is available, and with no room code in the controller
    // it offers to create a room.
    EXPECT_EQ(popover.relayRoomSection()->state(), RemoteRelayRoomSection::State::noRoom);
    // The approvals part and the diagnostics toggle stay hidden while the controller has no
    // requests and no diagnostics to list.
    EXPECT_FALSE(shows(child<QWidget>(popover, "remote.connection.pending-approvals"), popover));
    EXPECT_FALSE(shows(child<QToolButton>(popover, "remote.connection.diagnostics"), popover));
    EXPECT_EQ(child<QLabel>(popover, "remote.connection.title")->text().toStdString(), "Searching\u2026");

    auto* reconnect = child<QPushButton>(popover, "remote.connection.reconnect");
    // With no peers the button offers a new search and stands out; once a peer is connected, at
    // the end of this test, the same button reads "Reconnect" and is plain.
    EXPECT_EQ(reconnect->text(), "Rescan");
    EXPECT_TRUE(reconnect->property("prominent").toBool());
    QTest::mouseClick(reconnect, Qt::LeftButton);
    // Guards the next line, since back() on an empty vector is undefined.
    ASSERT_FALSE(controller.calls.empty());
    // The fake logs each call as a list holding the method's name followed by its arguments, so a
    // call without arguments has one entry.
    EXPECT_EQ(controller.calls.back(), std::vector<std::string>{"reconnectOrRescan"});

    // A room with a waiting request: the card's buttons reach the controller's relay room.
    controller.roomCode = "0123456789AB";
    // The room must be open for the card's buttons to be enabled, and a disabled button would
    // ignore the clicks below.
    controller.relayOpen = true;
    controller.joinRequests = {{"peer-q"}};
    ControllerDiagnostic diagnostic;
    diagnostic.message = "relay socket reconnecting";
    controller.diagnostics = {diagnostic};
    // The room, request and diagnostic fields of the fake announce nothing, so the popover is told
    // to read them again after all of them are set.
    popover.refresh();
    EXPECT_EQ(popover.relayRoomSection()->state(), RemoteRelayRoomSection::State::open);
    EXPECT_TRUE(shows(child<QWidget>(popover, "remote.connection.pending-approvals"), popover));
    EXPECT_TRUE(shows(child<QToolButton>(popover, "remote.connection.diagnostics"), popover));
    QTest::mouseClick(child<QPushButton>(popover, "remote.connection.join-approve.peer-q"), Qt::LeftButton);
    EXPECT_EQ(controller.calls.back(), (std::vector<std::string>{"approveJoinRequest", "peer-q"}));
    QTest::mouseClick(child<QPushButton>(popover, "remote.connection.join-deny.peer-q"), Qt::LeftButton);
    EXPECT_EQ(controller.calls.back(), (std::vector<std::string>{"denyJoinRequest", "peer-q"}));
    // Takes the room, the request and the diagnostic away again, so the last checks see only the
    // effect of a connected peer.
    controller.joinRequests.clear();
    controller.roomCode.reset();
    controller.diagnostics.clear();
    popover.refresh();

    // No refresh follows: the peers field announces its change and the popover updates the button
    // on its own.
    controller.peersField.set({connectionViewsPeer("lan:a", {RemotePeer::ConnectionStatus::Connected{}},
                                                   RemotePeer::ConnectionKind::localNetwork)});
    EXPECT_EQ(reconnect->text(), "Reconnect");
    EXPECT_FALSE(reconnect->property("prominent").toBool());
}

// Each press starts its own reset 1.5 s later. The first press is at 0 and resets at 1.5; the
// second is at 1.0 and resets at 2.5. The label therefore returns at 1.5, only half a second after
// the second press.
TEST(RemoteConnectionPopover, CopiedForOneAndAHalfSecondsOnTheScheduler) {
    FakeRemoteSurfaceController controller;
    controller.browsing = true;
    const auto scheduler = std::make_shared<ManualScheduler>();
    RemoteConnectionPopover popover(controller, connectionViewsOptions(scheduler));
    auto* copy = child<QPushButton>(popover, "remote.connection.copy-diagnostics");
    EXPECT_EQ(copy->text(), "Copy Diagnostics");
    // A known text put on the clipboard beforehand, so the report found there must come from the
    // press.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(copy, Qt::LeftButton);
    // With no attempt, room or diagnostics the report still has its attempt and room lines, filled
    // with "none yet" and "none", while diagnostic lines are left out.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "VeskController diagnostics\nMode: Searching\u2026\nStatus: Searching for nearby devices\n"
              "Last attempt: none yet\nRoom: none");
    EXPECT_EQ(copy->text(), "Copied");
    // The button stays enabled while it reads "Copied"; the second press below depends on it.
    EXPECT_TRUE(copy->isEnabled());

    scheduler->advance(1.0);
    // Overwrites the first report, so a second press that copied nothing would be noticed.
    QApplication::clipboard()->setText(QStringLiteral("between"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_NE(QApplication::clipboard()->text(), "between") << "a second press copies again";
    EXPECT_EQ(copy->text(), "Copied");
    // The first press's reset fires first and clears the flag.
    scheduler->advance(0.5);
    EXPECT_FALSE(popover.copiedDiagnostics());
    EXPECT_EQ(copy->text(), "Copy Diagnostics");
    // The time is now 2.5, when the second press's reset is due. The flag is already clear, so the
    // label stays as it is.
    scheduler->advance(1.0);
    EXPECT_EQ(copy->text(), "Copy Diagnostics");
}

TEST(RemoteConnectionPopover, ApprovalCardsTheirHeightAndTheirButtons) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    RemoteConnectionPopover popover(*model, connectionViewsOptions(rig.scheduler));
    EXPECT_FALSE(shows(child<QWidget>(popover, "remote.connection.pending-approvals"), popover));
    // Expected height of the scroll area for a number of requests. It grows from 132 for one card
    // to 240 for two and is still 240 for five, so a longer list scrolls instead of making the
    // popover taller.
    struct Case {
        std::vector<std::string> requests;
        int height;
    };
    const std::vector<Case> cases{
        {{"peer-7f3a9c21"}, 132},
        {{"peer-7f3a9c21", "b"}, 240},
        {{"a", "b", "c", "d", "e"}, 240},
    };
    for (const Case& c : cases) {
        // A reconnecting room keeps its code and its requests, so the cards are shown although
        // their buttons cannot be used.
        ControllerCoreTestAccess::publishRelayRoom(
            *rig.engine, connectionViewsRoom(RoomStatus{RoomStatus::Reconnecting{}}, "0123456789AB", c.requests));
        rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
        EXPECT_TRUE(shows(child<QWidget>(popover, "remote.connection.pending-approvals"), popover));
        // The scroll area is found by its type inside the approvals part, as it is looked up
        // without a name.
        EXPECT_EQ(child<QWidget>(popover, "remote.connection.pending-approvals")->findChild<QScrollArea*>()->height(),
                  c.height);
        for (const std::string& id : c.requests) {
            auto* deny = child<QPushButton>(popover, "remote.connection.join-deny." + id);
            auto* approve = child<QPushButton>(popover, "remote.connection.join-approve." + id);
            ASSERT_TRUE(deny && approve) << id;
            // The room's socket is not open: nothing can be decided.
            EXPECT_FALSE(deny->isEnabled());
            EXPECT_FALSE(approve->isEnabled());
        }
    }
    auto* approve = child<QPushButton>(popover, "remote.connection.join-approve.a");
    // The device label comes from the request's ID: its last four letters or digits in upper case.
    // A shorter ID is used whole, so "a" gives "Device A".
    EXPECT_EQ(approve->accessibleName().toStdString(), "Approve Device A");
    // Replaces the five requests by one in an open room, so this step both adds a card and drops
    // the cards of the old requests.
    ControllerCoreTestAccess::publishRelayRoom(
        *rig.engine, connectionViewsRoom(RoomStatus{RoomStatus::Open{}}, "0123456789AB", {"peer-7f3a9c21"}));
    rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    auto* card = child<QWidget>(popover, "remote.connection.join-request.peer-7f3a9c21");
    ASSERT_NE(card, nullptr);
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>()) texts << label->text();
    // The last four characters of peer-7f3a9c21 are 9c21, shown as 9C21. The hint below repeats
    // the same label, so the operator can compare it with the phone.
    EXPECT_TRUE(texts.contains("Device 9C21"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Approve only if the device shows \u201CDevice 9C21\u201D")));
    EXPECT_EQ(child<QPushButton>(popover, "remote.connection.join-deny.peer-7f3a9c21")->accessibleName(),
              "Deny Device 9C21");
    // Dropped cards may still wait for their deferred deletion and would then be found by name, so
    // the deletions are run before the lookup.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(child<QPushButton>(popover, "remote.connection.join-approve.a"), nullptr) << "gone with its request";
}

TEST(RemoteConnectionPopover, HeaderAttemptLineAndDiagnostics) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    RemoteConnectionPopover popover(*model, connectionViewsOptions(rig.scheduler));
    // Fetched once and used to the end of the test: the label exists from the start and is hidden
    // until there is an attempt to tell of.
    auto* attempt = child<QLabel>(popover, "remote.connection.last-attempt");
    EXPECT_FALSE(shows(attempt, popover));
    // With no room this is what records an attempt; the popover shows it after the next frame.
    model->reconnectOrRescan();
    rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    ASSERT_TRUE(shows(attempt, popover));
    // Only the beginning is compared, and the rest of the line is left open.
    EXPECT_TRUE(attempt->text().startsWith("Last attempt: Rescanning"));
    ControllerCoreTestAccess::publishRelayRoom(*rig.engine,
                                               connectionViewsRoom(RoomStatus{RoomStatus::Open{}}, "0123456789AB"));
    rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    // The attempt is the same one, but beside an open relay room the line says that it concerns
    // nearby discovery.
    EXPECT_TRUE(attempt->text().startsWith("Nearby discovery: Rescanning"));

    double at = 0;
    // The same message always gets the same key, and each record is 1000 later than the one
    // before: A at 1000, B at 2000, A at 3000, C at 4000 and C at 5000.
    for (const char* message : {"A", "B", "A", "C", "C"}) {
        at += 1000;
        rig.engine->recordDiagnostic(std::string("key-") + message, message, ControllerInstant(at));
    }
    rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    auto* toggle = child<QToolButton>(popover, "remote.connection.diagnostics");
    ASSERT_TRUE(shows(toggle, popover));
    // Opens the list of diagnostics; the loop below reads only the lines that are visible after
    // that.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QStringList lines;
    for (const QLabel* label : popover.findChildren<QLabel*>("remote.connection.diagnostic-line")) {
        if (label->isVisibleTo(&popover)) lines << label->text();
    }
    // Newest first, with each message once at its latest time: C at 5000, A at 3000, B at 2000.
    EXPECT_EQ(lines, (QStringList{"C", "A", "B"}));
    QTest::mouseClick(child<QPushButton>(popover, "remote.connection.copy-diagnostics"), Qt::LeftButton);
    // The report lists the diagnostics in the order of the popover and gives the room code in its
    // grouped form. Only the end is compared, so the lines about mode and attempt do not matter
    // here.
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(
        "Room: 0123-4567-89AB\nDiagnostic: C\nDiagnostic: A\nDiagnostic: B"));
}

TEST(RemoteRelayRoomSection, TheFourStates) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // The clock callback reads rig.wallNow at each call, so the test moves the section's time by
    // changing that field. The fixed locale and time zone keep the expiry text independent of the
    // machine.
    RemoteRelayRoomSection section(*model, {rig.scheduler, [&] { return rig.wallNow; }, {"en_US", "UTC"}});
    auto* create = child<QPushButton>(section, "remote.connection.create-relay-room");
    auto* end = child<QPushButton>(section, "remote.connection.end-room");
    auto* code = child<QLabel>(section, "remote.connection.room-code");
    // The section stands alone here, without a popover around it, so it is refreshed by hand once
    // the model has had its frame.
    const auto publish = [&](RelayRoomSnapshot room) {
        ControllerCoreTestAccess::publishRelayRoom(*rig.engine, std::move(room));
        rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
        section.refresh();
    };

    EXPECT_EQ(section.state(), RemoteRelayRoomSection::State::noRoom);
    EXPECT_TRUE(shows(create, section));
    EXPECT_TRUE(create->isEnabled());
    EXPECT_EQ(create->accessibleName(), "Create Relay Room");
    EXPECT_FALSE(shows(end, section));

    // Claiming, with no code yet: the create button stays in place but is disabled and renamed, so
    // a second room cannot be requested meanwhile.
    publish(connectionViewsRoom(RoomStatus{RoomStatus::Claiming{}}));
    EXPECT_EQ(section.state(), RemoteRelayRoomSection::State::starting);
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->accessibleName(), "Creating\u2026");

    RelayRoomSnapshot open = connectionViewsRoom(RoomStatus{RoomStatus::Open{}}, "0123456789AB");
    // 3620 s ahead, just 20 s above the hour at which the expiry line becomes a warning.
    open.expiresAt = rig.wallNow + std::chrono::seconds(3600 + 20);
    publish(open);
    EXPECT_EQ(section.state(), RemoteRelayRoomSection::State::open);
    EXPECT_FALSE(shows(create, section));
    EXPECT_EQ(code->text(), "0123-4567-89AB");
    EXPECT_EQ(end->text(), "End Room");
    EXPECT_TRUE(end->isEnabled());
    auto* expiry = child<QLabel>(section, "remote.connection.room-expiry");
    ASSERT_TRUE(shows(expiry, section));
    EXPECT_TRUE(expiry->text().startsWith("Room ends ")) << expiry->text().toStdString();
    // With more than an hour left the line names the time of the end in a colour other than the
    // warning's orange.
    EXPECT_NE(expiry->palette().color(QPalette::WindowText),
              RemoteConnectionStatusMark::colorOf(RemoteConnectionTint::orange));
    QStringList texts;
    for (const QLabel* label : section.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&section)) texts << label->text();
    }
    EXPECT_TRUE(texts.contains("No devices have joined yet"));

    // Without any operator action the line turns into a warning within 30 s of the hour mark.
    rig.wallNow += std::chrono::seconds(30);
    // The wall clock has moved by 30 s, so 3620 - 30 = 3590 s are left, which is under the hour.
    // Nothing is published and refresh() is not called: the section's own timer on the scheduler
    // has to redraw the line.
    rig.scheduler->advance(RemoteRelayRoomSection::expiryRefreshInterval);
    EXPECT_TRUE(expiry->text().startsWith("Room ends in ")) << expiry->text().toStdString();
    EXPECT_EQ(expiry->palette().color(QPalette::WindowText),
              RemoteConnectionStatusMark::colorOf(RemoteConnectionTint::orange));

    // A code in another form is shown as it is.
    open.code = "room-7";
    publish(open);
    EXPECT_EQ(code->text(), "room-7");

    // Keeps the open status, the code and the expiry and sets only the ending flag, which shows
    // that the flag wins over the open status.
    RelayRoomSnapshot ending = open;
    ending.isEnding = true;
    publish(ending);
    EXPECT_EQ(section.state(), RemoteRelayRoomSection::State::ending);
    EXPECT_EQ(end->text(), "Ending\u2026");
    EXPECT_FALSE(end->isEnabled());
    // Hidden although the snapshot still has its expiry time, while the code stays in view until
    // the room is gone.
    EXPECT_FALSE(shows(expiry, section));
    EXPECT_EQ(code->text(), "room-7");
    // More than one label may have this name, so all of them are collected and one visible label
    // with the right text is enough.
    const auto status = section.findChildren<QLabel*>("remote.connection.relay-status");
    EXPECT_TRUE(std::any_of(status.begin(), status.end(), [&](QLabel* line) {
        return line->isVisibleTo(&section) && line->text() == "Ending room\u2026";
    }));

    // An ended room without a code leads back to the state the section started in.
    publish(connectionViewsRoom(RoomStatus{RoomStatus::Ended{}}));
    EXPECT_EQ(section.state(), RemoteRelayRoomSection::State::noRoom);
}

TEST(RemoteRelayRoomSection, JoinedDevicesChipWhenConnectedLivenessOtherwise) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // The phone is put straight into the engine's list as reconnecting, with no time at which it
    // was last heard from. The publish that follows makes the row known outside the engine.
    ControllerCoreTestAccess::addRow(*rig.engine, testing::relayPhone("peer-1"),
                                     PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
    rig.engine->publish();
    ControllerCoreTestAccess::publishRelayRoom(*rig.engine,
                                               connectionViewsRoom(RoomStatus{RoomStatus::Open{}}, "0123456789AB"));
    // Built after the row and the room are in place, so it shows the device from its first reading
    // and no frame has to pass.
    RemoteRelayRoomSection section(*model, {rig.scheduler, [&] { return rig.wallNow; }, {"en_US", "UTC"}});
    auto* row = child<QWidget>(section, "remote.connection.joined-device.relay:peer-1");
    ASSERT_NE(row, nullptr);
    // The route chip belongs to a connected phone; this one is reconnecting and shows a liveness
    // text instead.
    EXPECT_FALSE(shows(child<QLabel>(*row, "remote.connection.route-chip"), *row));
    QStringList texts;
    for (const QLabel* label : row->findChildren<QLabel*>()) {
        if (label->isVisibleTo(row) && !label->text().isEmpty()) texts << label->text();
    }
    // Name, status and liveness, in that order. The name uses the last four letters or digits of
    // peer-1 without the hyphen: peer1 gives eer1, shown as EER1. The plain "Offline" is the text
    // for a phone with no last-seen time.
    EXPECT_EQ(texts, (QStringList{"Relay device EER1", "Reconnecting\u2026", "Offline"}));
    EXPECT_EQ(row->accessibleName(), "Relay device EER1, Reconnecting\u2026, Offline");
    // Heard from 5 s ago: the shared second tick moves its line on.
    ControllerCoreTestAccess::setLastSeen(*rig.engine, testing::relayPhone("peer-1"), rig.clock->now());
    // Only the engine clock moves; rig.wallNow stays. The age of 5 s is thus measured in engine
    // time and then taken off the wall time, which is how the expected text below is built.
    rig.clock->advance(5);
    // Updates the liveness in the existing row, so the row pointer fetched earlier still serves
    // for the check.
    section.refreshLiveness();
    const std::string lastSeen =
        RemoteDeviceLivenessText::statusText(RemoteDeviceLiveness::Offline{rig.wallNow - std::chrono::seconds(5)});
    EXPECT_EQ(row->accessibleName().toStdString(), "Relay device EER1, Reconnecting\u2026, " + lastSeen);
}

TEST(RemoteRelayApprovalBanner, RowsReviewAndDisabledButtons) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    int reviews = 0;
    QWidget window;
    window.resize(900, 120);
    // The window is the parent and deletes the banner. The callback only counts, so the test sees
    // the press on Review without needing a popover.
    auto* banner = new RemoteRelayApprovalBanner(
        *model, [&] { ++reviews; }, &window);
    // No layout manages this window, so the banner is given its place by hand.
    banner->setGeometry(0, 0, 900, 60);
    EXPECT_FALSE(banner->isVisibleTo(&window));
    // Reads the visible rows back as request IDs by cutting the fixed prefix off the names of the
    // approve buttons. Hidden buttons are skipped, and the order is the one in which the buttons
    // are found.
    const auto rowIDs = [&] {
        std::vector<std::string> ids;
        for (const QPushButton* button : banner->findChildren<QPushButton*>()) {
            const std::string name = button->objectName().toStdString();
            const std::string prefix = "remote.connection.join-approve-banner.";
            if (name.starts_with(prefix) && button->isVisibleTo(banner)) ids.push_back(name.substr(prefix.size()));
        }
        return ids;
    };
    // The room is open unless a test passes another status. The change frame afterwards is enough
    // here: the banner follows the model without a refresh.
    const auto publish = [&](std::vector<std::string> requests, RoomStatus status = RoomStatus{RoomStatus::Open{}}) {
        ControllerCoreTestAccess::publishRelayRoom(*rig.engine,
                                                   connectionViewsRoom(status, "0123456789AB", std::move(requests)));
        rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    };

    publish({"a1-b2_8c4e"});
    EXPECT_TRUE(banner->isVisibleTo(&window));
    // The button's name keeps the raw ID with its punctuation; only the label shown to the
    // operator is shortened.
    EXPECT_EQ(rowIDs(), std::vector<std::string>{"a1-b2_8c4e"});
    QStringList texts;
    for (const QLabel* label : banner->findChildren<QLabel*>()) texts << label->text();
    // Without its hyphen and underscore a1-b2_8c4e is a1b28c4e, and its last four characters give
    // 8C4E.
    EXPECT_TRUE(texts.contains("Device 8C4E wants to join the relay room"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Approve only if the device shows \u201CDevice 8C4E\u201D")));
    EXPECT_NE(child<QPushButton>(*banner, "remote.connection.join-deny-banner.a1-b2_8c4e"), nullptr);
    auto* review = child<QPushButton>(*banner, "remote.connection.review-approvals");
    // The review button exists from the start and stays hidden while all requests have rows.
    EXPECT_FALSE(review->isVisibleTo(banner));

    publish({"a", "b"});
    // Two requests still get a row each, without the review button.
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(review->isVisibleTo(banner));
    publish({"a", "b", "c"});
    // A third request does not add a row. The banner drops back to the first request and sends the
    // operator to the review button for the others, 3 - 1 = 2.
    EXPECT_EQ(rowIDs(), std::vector<std::string>{"a"});
    ASSERT_TRUE(review->isVisibleTo(banner));
    EXPECT_EQ(review->text().toStdString(), "+2 more \u2014 Review");
    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_EQ(reviews, 1);

    // The same requests over a lost link: rows that vanished here would hide requests that are
    // still waiting, so they stay with both buttons disabled.
    publish({"a", "b", "c"}, RoomStatus{RoomStatus::Reconnecting{}});
    EXPECT_EQ(rowIDs(), std::vector<std::string>{"a"}) << "the rows stay";
    EXPECT_FALSE(child<QPushButton>(*banner, "remote.connection.join-approve-banner.a")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*banner, "remote.connection.join-deny-banner.a")->isEnabled());

    publish({});
    EXPECT_FALSE(banner->isVisibleTo(&window));

    // The same banner over a controller that is not the surface model. The fake is declared first
    // and so outlives the banner that refers to it.
    FakeRemoteSurfaceController fake;
    RemoteRelayApprovalBanner other(fake, [] {});
    // This banner has no parent and is never put on screen, so the test asks for its own hidden
    // flag.
    EXPECT_TRUE(other.isHidden()) << "draws nothing while no request waits";
    fake.joinRequests = {{"peer-q"}};
    fake.relayOpen = true;
    // The fake's request list and open flag announce nothing, so the banner appears only after it
    // is told to read them.
    other.refresh();
    EXPECT_FALSE(other.isHidden());
    QTest::mouseClick(child<QPushButton>(other, "remote.connection.join-approve-banner.peer-q"), Qt::LeftButton);
    // The press reaches the fake controller with the ID of the row's own request.
    EXPECT_EQ(fake.calls.back(), (std::vector<std::string>{"approveJoinRequest", "peer-q"}));
}

}  // namespace
}  // namespace vesk
