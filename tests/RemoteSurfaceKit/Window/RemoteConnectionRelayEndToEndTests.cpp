// The connection views over the real surface model and engine, against the
// test relay on loopback with simulated phones that join its room: the room
// created from the popover, join requests in the banner, the cards and the
// pill, an approval that admits a phone, a dropped relay link and the end of
// the room. Engine and model time run on a manual clock and scheduler; only
// the sockets run on their own.
#include "RemoteSurfaceKit/Window/RemoteConnectionPill.hpp"
#include "RemoteSurfaceKit/Window/RemoteConnectionPopover.hpp"
#include "RemoteSurfaceKit/Window/RemoteRelayApprovalBanner.hpp"
#include "RemoteSurfaceKit/Window/RemoteRelayRoomSection.hpp"

#include "ControllerCore/Relay/RelayCredentialStore.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/QtWait.hpp"
#include "support/Screenshots.hpp"
#include "support/SimulatedRelayPhone.hpp"
#include "support/TestRelay.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using RoomStatus = RelayRoomStatus;
using State = RemoteRelayRoomSection::State;

// Real seconds, not engine time. It bounds waits on socket traffic, which the manual clock cannot
// hurry or hold back.
constexpr std::chrono::seconds connectionRelayTimeout{10};

// Holds one engine and model wired to a relay of their own. Member order matters: the relay,
// clock, scheduler and defaults are ready before the constructor body uses them. Members are
// destroyed in reverse, so the model goes before the engine and the relay goes last.
struct ConnectionRelayRig {
    TestRelay relay;
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>(ControllerInstant(100));
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<ControllerCore> engine;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    // Borrowed pointers: the phones live on the test's stack, and settle() calls each one, so an
    // entry must not outlast its phone.
    std::vector<SimulatedRelayPhone*> phones;

    // Builds the engine first, with selected parts replaced inside the callback, then the model on
    // top of it. Both get the same manual scheduler, so one advance moves the two together.
    ConnectionRelayRig() {
        engine = testing::makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
            parts.wallClock = [] { return std::chrono::system_clock::now(); };
            // Needs the relay's base address now, so the relay has to be up already. The room
            // factory gets the engine's own manual clock.
            parts.makeRelayRoom = ControllerCore::liveRelayRoomFactory(RelayEndpoint(relay.baseURL()), clock);
            parts.relayCredentials = std::make_shared<InMemoryRelayCredentialStore>();
            parts.scheduler = scheduler;
        });
        engine->start();
        model = std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
            .core = engine,
            .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(defaults),
            .recipientDefaults = defaults,
            .now = [] { return std::chrono::system_clock::now(); },
            .scheduler = scheduler,
            .liveMonitors = std::make_shared<testing::FakeRemoteLiveMonitors>(),
            .termination = std::make_shared<testing::ManualApplicationTermination>(),
        });
    }
    // The destructor body runs before any member is destroyed, so the scheduler, the model and the
    // relay still exist while the engine stops.
    ~ConnectionRelayRig() { engine->stop(); }

    const RelayRoomSnapshot& room() const { return engine->relayRoom().value(); }

    // The model tells of its changes on the scheduler's next turn.
    void settle() {
        // Phones are pumped first, at the current engine time, and the scheduler then moves by one
        // change frame. The engine clock itself does not move here.
        for (SimulatedRelayPhone* phone : phones) phone->pump(clock->now().seconds());
        scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    }
    // For results that need only socket traffic and model frames. It settles before each check and
    // returns false after the real-time limit. The engine clock stands still throughout, so
    // anything that waits on that clock needs runUntil instead.
    bool waitFor(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                settle();
                return condition();
            },
            connectionRelayTimeout);
    }
    // Engine time in half-second ticks, the phones answering after each, until the condition holds.
    bool runUntil(const std::function<bool()>& condition, double limit = 30) {
        // The limit is engine time. With ticks of half a second the default of 30 gives 60 rounds,
        // and each round waits up to 50 ms of real time, so a condition that never holds costs
        // about three real seconds.
        for (double passed = 0; passed < limit; passed += ControllerCore::tickInterval) {
            // The clock moves before the scheduler, so work the scheduler runs in this tick
            // already reads the new time.
            clock->advance(ControllerCore::tickInterval);
            scheduler->advance(ControllerCore::tickInterval);
            // Gives the sockets a little real time to carry the answers of this tick. A timeout
            // here is no failure, so the result is dropped and the condition is asked again below.
            waitUntil(
                [&] {
                    settle();
                    return condition();
                },
                std::chrono::milliseconds(50));
            if (condition()) return true;
        }
        return false;
    }
};

// Phones made here differ only in device ID and name. They share one scene and are given no device
// key.
SimulatedRelayPhone::Options connectionRelayPhone(const std::string& deviceID, const std::string& name) {
    const SimulatedPhoneScene scene{"Pilot", "rev-1", {{.id = "beat-1"}, {.id = "beat-2"}}};
    return {.profile = {.deviceId = deviceID, .deviceName = name}, .scene = scene, .deviceKey = std::nullopt};
}

// Looks through the whole tree below the parent by object name. The result is null when no widget
// has that name or when it is of another type, so a call that uses the result at once needs the
// widget to exist.
template <class W>
W* named(const QWidget& parent, const std::string& name) {
    return parent.findChild<W*>(QString::fromStdString(name));
}

// Visibility is asked relative to the given widget, so a label counts when nothing between it and
// that widget is hidden, even if the widget itself is not on screen.
std::vector<QString> visibleTexts(const QWidget& widget) {
    std::vector<QString> texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget) && !label->text().isEmpty()) texts.push_back(label->text());
    }
    return texts;
}

// Compares whole label texts; a label that merely contains the text does not match.
bool showsText(const QWidget& widget, const QString& text) {
    const std::vector<QString> texts = visibleTexts(widget);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// One room is followed through its whole life, and each phase starts from the state the phase
// before it left. The rig is declared first and so outlives the widgets and phones that use its
// model and relay.
TEST(RemoteConnectionRelayEndToEnd, CreateJoinApproveDropAndEndTheRoom) {
    ConnectionRelayRig rig;
    RemoteConnectionPopover::Options options;
    options.scheduler = rig.scheduler;
    options.relayAvailable = true;
    // The test relay dates the room by the real clock.
    options.now = [] { return std::chrono::system_clock::now(); };
    QWidget window;
    // The layout below makes this stack object a child of the window. It is declared after the
    // window, so it is destroyed first and leaves its parent before the window deletes its
    // remaining children.
    RemoteConnectionPill pill(*rig.model, options);
    window.resize(900, 80);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* banner = new RemoteRelayApprovalBanner(
        *rig.model, [&] { pill.setPresented(true); }, &window);
    column->addWidget(banner);
    column->addStretch();
    column->addWidget(&pill, 0, Qt::AlignRight);
    // Shown before the popover opens: a window shown later would close the popup.
    window.show();

    pill.setPresented(true);
    RemoteConnectionPopover* popover = pill.popover();
    ASSERT_NE(popover, nullptr);
    RemoteRelayRoomSection* section = popover->relayRoomSection();
    ASSERT_NE(section, nullptr) << "the relay is offered";
    auto* create = named<QPushButton>(*section, "remote.connection.create-relay-room");
    ASSERT_TRUE(create->isEnabled());

    // Create: "Creating…" at once, then the grouped code and the expiry line.
    QTest::mouseClick(create, Qt::LeftButton);
    // A single frame instead of waitFor: polling could run past the short starting state to the
    // open one.
    rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    EXPECT_EQ(section->state(), State::starting);
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->accessibleName(), "Creating\u2026");
    ASSERT_TRUE(rig.waitFor([&] { return section->state() == State::open && rig.engine->isRelayRoomOpen(); }));
    // A missing code becomes an empty string and fails the size check. That check also protects
    // the substr calls below, which throw when they start past the end. A code ABCDEFGHJKLM would
    // be shown as ABCD-EFGH-JKLM.
    const std::string code = rig.room().code.value_or("");
    ASSERT_EQ(code.size(), 12u);
    EXPECT_EQ(named<QLabel>(*section, "remote.connection.room-code")->text().toStdString(),
              code.substr(0, 4) + "-" + code.substr(4, 4) + "-" + code.substr(8, 4));
    auto* expiry = named<QLabel>(*section, "remote.connection.room-expiry");
    ASSERT_TRUE(expiry->isVisibleTo(section));
    EXPECT_TRUE(expiry->text().startsWith("Room ends ")) << expiry->text().toStdString();
    EXPECT_TRUE(showsText(*section, "No devices have joined yet"));
    EXPECT_EQ(pill.accessibleName().toStdString(), "Connection: Relay Room Open, Waiting for devices to join");

    // Three phones ask to join: one banner row and the review button, three cards, the pill's count.
    const std::string controllerPeer = rig.engine->relayRoomClient()->claim()->peerId;
    SimulatedRelayPhone alpha(rig.relay, code, controllerPeer, connectionRelayPhone("DEVICE-A", "Alpha"));
    SimulatedRelayPhone bravo(rig.relay, code, controllerPeer, connectionRelayPhone("DEVICE-B", "Bravo"));
    SimulatedRelayPhone charlie(rig.relay, code, controllerPeer, connectionRelayPhone("DEVICE-C", "Charlie"));
    // From here on every settle() pumps the three phones; before this line they are not driven.
    rig.phones = {&alpha, &bravo, &charlie};
    ASSERT_TRUE(rig.waitFor([&] { return rig.room().joinRequests.size() == 3; })) << rig.room().joinRequests.size();
    ASSERT_TRUE(banner->isVisibleTo(&window));
    auto* bannerApprove = named<QPushButton>(*banner, "remote.connection.join-approve-banner." + alpha.peerID());
    ASSERT_NE(bannerApprove, nullptr);
    EXPECT_TRUE(bannerApprove->isEnabled());
    // With three requests the banner keeps one row and counts the others: 3 - 1 = 2.
    EXPECT_EQ(named<QPushButton>(*banner, "remote.connection.review-approvals")->text().toStdString(),
              "+2 more \u2014 Review");
    EXPECT_EQ(pill.shownPendingCount(), 3);
    // The popover, unlike the banner, has a card for every request.
    for (const SimulatedRelayPhone* phone : rig.phones) {
        auto* card = named<QPushButton>(*popover, "remote.connection.join-approve." + phone->peerID());
        ASSERT_NE(card, nullptr) << phone->peerID();
        EXPECT_TRUE(card->isEnabled());
    }
    (void)testing::saveScreenshot(window, "banner-three-requests");

    // Approve from the popover: the phone is admitted and joins the room's list with its route chip.
    QTest::mouseClick(named<QPushButton>(*popover, "remote.connection.join-approve." + alpha.peerID()), Qt::LeftButton);
    // A joined device is named by its peer ID in the model, which is the relay's peer ID with
    // "relay:" in front.
    const std::string alphaRow = "remote.connection.joined-device.relay:" + alpha.peerID();
    // Admission needs engine ticks, hence runUntil. The row is looked up afresh on each try
    // because it does not exist until the phone is admitted, and the chip is looked up only once
    // there is a row.
    ASSERT_TRUE(rig.runUntil([&] {
        const auto* row = named<QWidget>(*section, alphaRow);
        const auto* chip = row ? named<QLabel>(*row, "remote.connection.route-chip") : nullptr;
        return chip && chip->isVisibleTo(row);
    }));
    const auto* row = named<QWidget>(*section, alphaRow);
    EXPECT_EQ(named<QLabel>(*row, "remote.connection.route-chip")->text(), "RELAY");
    EXPECT_TRUE(showsText(*row, "Alpha"));
    EXPECT_TRUE(showsText(*row, "Connected"));
    EXPECT_EQ(pill.shownPendingCount(), 2);
    EXPECT_EQ(named<QPushButton>(*popover, "remote.connection.join-approve." + alpha.peerID()), nullptr);
    EXPECT_EQ(pill.accessibleName().toStdString(),
              "Connection: Internet Relay, 1 device via Relay, 2 pending approvals.");
    (void)testing::saveScreenshot(*popover, "open-room-two-requests-one-joined");

    // The popover's report has the room's code, never its token or claim.
    QTest::mouseClick(named<QPushButton>(*popover, "remote.connection.copy-diagnostics"), Qt::LeftButton);
    const std::string report = QApplication::clipboard()->text().toStdString();
    const RelayClaim claim = *rig.engine->relayRoomClient()->claim();
    // The leading line break ties the match to the start of a line in the report.
    EXPECT_NE(report.find("\nRoom: " + RelayRoomCode::displayText(code)), std::string::npos) << report;
    EXPECT_EQ(report.find(claim.token), std::string::npos);
    // Searches for the word as well as the value, so even a label for the token would fail the
    // test.
    EXPECT_EQ(report.find("token"), std::string::npos);
    EXPECT_EQ(report.find(claim.peerId), std::string::npos);

    // The relay link drops: every Deny and Approve is disabled, the rows stay, the status line says why.
    rig.relay.dropController(code);
    // waitFor leaves the engine clock still while the lost link is examined; the return of the
    // link is driven by runUntil further down.
    ASSERT_TRUE(rig.waitFor([&] { return rig.model->relayLink() == RemoteRelayLink::reconnecting; }));
    // With alpha admitted two requests remain, so bravo now has a banner row of its own.
    EXPECT_FALSE(named<QPushButton>(*banner, "remote.connection.join-approve-banner." + bravo.peerID())->isEnabled());
    EXPECT_FALSE(named<QPushButton>(*banner, "remote.connection.join-deny-banner." + bravo.peerID())->isEnabled());
    EXPECT_FALSE(named<QPushButton>(*popover, "remote.connection.join-approve." + charlie.peerID())->isEnabled());
    EXPECT_TRUE(showsText(*section, "Relay connection lost. Reconnecting\u2026"));
    EXPECT_TRUE(banner->isVisibleTo(&window));

    // Back again; End Room reads "Ending…" until the relay confirms the end.
    ASSERT_TRUE(rig.runUntil([&] { return rig.engine->isRelayRoomOpen(); }));
    // The request outlived the drop: the card still carries charlie's peer ID and can be decided
    // again.
    EXPECT_TRUE(named<QPushButton>(*popover, "remote.connection.join-approve." + charlie.peerID())->isEnabled());
    auto* end = named<QPushButton>(*section, "remote.connection.end-room");
    ASSERT_TRUE(end->isEnabled());
    QTest::mouseClick(end, Qt::LeftButton);
    // One frame again, to catch the ending state before the relay's confirmation is waited for.
    rig.scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval);
    EXPECT_EQ(section->state(), State::ending);
    EXPECT_EQ(end->text(), "Ending\u2026");
    EXPECT_FALSE(end->isEnabled());
    // The same label as at creation, now hidden although the room is not yet gone.
    EXPECT_FALSE(expiry->isVisibleTo(section));
    ASSERT_TRUE(rig.runUntil([&] { return section->state() == State::noRoom; }));
    // Asked of the relay itself, so the room has ended there and not just in the section.
    EXPECT_FALSE(rig.relay.roomIsOpen(code));
    EXPECT_FALSE(banner->isVisibleTo(&window));
    EXPECT_TRUE(named<QPushButton>(*section, "remote.connection.create-relay-room")->isEnabled());
}

}  // namespace
}  // namespace vesk
