// The real VeskController binary, driven as an operator drives it: through its
// accessibility tree (AT-SPI), against three simulated nearby phones on a
// private Avahi and the test relay on the loopback interface of a private
// network namespace, on a private X display. The cases share one running
// application and run in order; each leaves what the next one builds on.
#include "ControllerCore/Engine/PeerSession.hpp"
#include "EndToEnd/ControllerAppSession.hpp"
#include "EndToEnd/SimulatedPhonesProcess.hpp"
#include "support/QtWait.hpp"
#include "support/Screenshots.hpp"
#include "support/SimulatedRelayPhone.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/TestCertificates.hpp"
#include "support/TestRelay.hpp"
#include "support/TestingNamespace.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

namespace {

using namespace std::chrono_literals;
using testing::AccessibleElement;
using testing::AccessibleQuery;
using testing::AccessibleState;
using testing::ControllerAppSession;

constexpr int phoneCount = 3;
// The relay the test build's application is built to use (its VESK_RELAY_BASE_URL).
constexpr std::uint16_t relayPort = 47443;
constexpr std::string_view relayBaseURL = "https://127.0.0.1:47443";
// Everything the application does in answer to one action: an unoptimised,
// sanitized build on a loaded machine.
constexpr auto actionDeadline = 30s;

std::string phoneName(int index) {
    return "Simulated Phone " + std::to_string(index);
}

std::string phoneID(int index) {
    return "simulated-phone-" + std::to_string(index);
}

AccessibleQuery checkboxOf(const std::string& name) {
    return {.role = "check box", .name = "Check " + name + " for GO"};
}

// What the application and the phones run on, made once for every case.
struct EndToEndWorld {
    TemporaryFolder folder;
    TestCertificates certificates{folder.path()};
    std::unique_ptr<TestRelay> relay;
    std::unique_ptr<testing::SimulatedPhonesProcess> phones;
    std::unique_ptr<ControllerAppSession> app;
    std::unique_ptr<SimulatedRelayPhone> relayPhone;
    std::string failure;
};

}  // namespace

class ControllerEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = new EndToEndWorld;
        EndToEndWorld& world = *world_;
        const TestCertificates::ServerCertificate certificate = world.certificates.issue({"127.0.0.1", "localhost"});
        world.relay =
            std::make_unique<TestRelay>(TestRelay::TLS{certificate.certificateFile, certificate.keyFile}, relayPort);
        world.phones = testing::SimulatedPhonesProcess::start(VESK_SIMULATED_PHONES_PROGRAM, phoneCount, 120s);
        if (!world.phones) {
            world.failure = "the simulated phones did not start";
            return;
        }
        world.app =
            ControllerAppSession::start({.binary = VESK_CONTROLLER_PROGRAM,
                                         .environment = {{"SSL_CERT_FILE", world.certificates.authorityFile()},
                                                         // Ended by a signal in the middle of its work, the application
                                                         // leaves what it still held; its own tests check its leaks.
                                                         {"LSAN_OPTIONS", "detect_leaks=0"}}});
        if (!world.app) {
            world.failure = "the application did not start";
            return;
        }
        // A first run: the welcome holds discovery back until the operator continues.
        if (!world.app->act({.role = "push button", .name = "Continue"}, "Press", actionDeadline)) {
            world.failure = "the welcome's Continue could not be pressed";
        }
    }

    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    void SetUp() override {
        if (!world_->failure.empty()) GTEST_FAIL() << world_->failure;
        ASSERT_TRUE(app().isRunning()) << "the application ended";
    }

    void TearDown() override {
        if (HasFailure() && world_->app) {
            const std::filesystem::path tree = testing::screenshotPath("accessibility-tree").replace_extension(".txt");
            std::filesystem::create_directories(tree.parent_path());
            std::ofstream(tree) << world_->app->application().dump(40);
            shoot("at-failure");
        }
    }

    static ControllerAppSession& app() { return *world_->app; }
    static testing::SimulatedPhonesProcess& phones() { return *world_->phones; }

    static AccessibleElement mainWindow() {
        return app().waitFor(
            [](const AccessibleElement& element) {
                return element.roleName() == "frame" && element.name().find("VeskController") != std::string::npos;
            },
            actionDeadline);
    }

    // The element's area of the screen to screenshots/<TestName>/<name>.png.
    static void shoot(const std::string& name, const AccessibleElement& element = mainWindow()) {
        EXPECT_TRUE(ControllerAppSession::saveGrab(element, testing::screenshotPath(name))) << name;
    }

    // Whether the phone's checkbox is checked, once it shows.
    static std::optional<bool> isChecked(const std::string& name) {
        const AccessibleElement box = app().waitFor(checkboxOf(name), actionDeadline);
        if (!box) return std::nullopt;
        return box.hasState(AccessibleState::checked);
    }

    static bool check(const std::string& name) {
        const AccessibleElement box = app().waitFor(checkboxOf(name), actionDeadline);
        if (!box) return false;
        if (!box.hasState(AccessibleState::checked) && !box.doAction("Toggle") && !box.doAction("Press")) return false;
        return waitUntil([&] { return isChecked(name) == true; }, actionDeadline);
    }

    // The dock's next-beat line of a device: "<name>: <what GO plays next>".
    static std::string nextBeatLine(const std::string& name) {
        const AccessibleElement line =
            app().application().find(AccessibleQuery{.role = "label", .namePrefix = name + ": "});
        return line.name();
    }

    static std::string clipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

    static EndToEndWorld* world_;
};

EndToEndWorld* ControllerEndToEnd::world_ = nullptr;

TEST_F(ControllerEndToEnd, DiscoveredPhonesBecomeRecipientsThroughTheirCheckboxes) {
    for (int index = 1; index <= phoneCount; ++index) {
        ASSERT_TRUE(app().waitFor(checkboxOf(phoneName(index)), 60s)) << phoneName(index) << " is not in the roster";
    }
    shoot("roster-discovered");
    for (int index = 1; index <= phoneCount; ++index) {
        EXPECT_EQ(isChecked(phoneName(index)), false) << phoneName(index);
        EXPECT_TRUE(check(phoneName(index))) << phoneName(index);
    }
    // Every phone is a recipient: GO counts all three and is ready.
    const AccessibleElement go = app().waitFor(AccessibleQuery{.role = "push button", .name = "GO"}, actionDeadline);
    ASSERT_TRUE(go);
    EXPECT_TRUE(waitUntil([&] { return go.hasState(AccessibleState::enabled); }, actionDeadline));
    shoot("roster-checked");
}

TEST_F(ControllerEndToEnd, GoFromTheDockReachesEveryPhoneOnceAndMovesTheRundownOn) {
    std::vector<std::string> linesBefore;
    for (int index = 1; index <= phoneCount; ++index) {
        ASSERT_TRUE(waitUntil([&] { return !nextBeatLine(phoneName(index)).empty(); }, actionDeadline))
            << "no next-beat line for " << phoneName(index);
        linesBefore.push_back(nextBeatLine(phoneName(index)));
    }
    shoot("before-go");
    ASSERT_TRUE(app().act({.role = "push button", .name = "GO"}, "Press", actionDeadline));
    for (int index = 1; index <= phoneCount; ++index) {
        EXPECT_TRUE(waitUntil([&] { return phones().commandCount(phoneID(index), "go") >= 1; }, actionDeadline))
            << phoneName(index) << " got no GO";
        EXPECT_TRUE(waitUntil([&] { return nextBeatLine(phoneName(index)) != linesBefore[index - 1]; }, actionDeadline))
            << "the next-beat line stayed " << linesBefore[index - 1];
    }
    // The phones now play their first beat: the rundown marks it current.
    ASSERT_TRUE(app().act({.role = "push button", .name = "Beats for " + phoneName(1)}, "Press", actionDeadline));
    EXPECT_TRUE(app().waitFor(
        [](const AccessibleElement& element) {
            return element.roleName() == "list item" && element.name().find("Text from Sam") != std::string::npos &&
                   element.name().find(", Current") != std::string::npos;
        },
        actionDeadline))
        << "no rundown row is marked current";
    shoot("after-go");
    for (int index = 1; index <= phoneCount; ++index) {
        EXPECT_EQ(phones().commandCount(phoneID(index), "go"), 1u) << phoneName(index);
    }
}

TEST_F(ControllerEndToEnd, DockButtonsAndRosterRowsCarryTheirNamesRolesAndValues) {
    struct DockButton {
        std::string name;
        std::string descriptionStart;
    };
    const std::vector<DockButton> buttons{
        {"GO", "Perform the next action on connected checked devices."},
        {"Back", ""},
        {"Skip", ""},
        {"Restart the scene on checked devices", ""},
    };
    for (const DockButton& button : buttons) {
        const AccessibleElement element =
            app().waitFor(AccessibleQuery{.role = "push button", .name = button.name}, actionDeadline);
        ASSERT_TRUE(element) << button.name;
        EXPECT_EQ(element.description().rfind(button.descriptionStart, 0), 0u)
            << button.name << ": " << element.description();
        EXPECT_FALSE(element.actionNames().empty()) << button.name;
    }
    EXPECT_TRUE(app().waitFor(
        [](const AccessibleElement& element) {
            return element.roleName() == "push button" && element.name().find("Black") != std::string::npos;
        },
        actionDeadline))
        << "no Black Out button";
    for (int index = 1; index <= phoneCount; ++index) {
        const AccessibleElement box = app().waitFor(checkboxOf(phoneName(index)), actionDeadline);
        ASSERT_TRUE(box) << phoneName(index);
        EXPECT_TRUE(box.hasState(AccessibleState::checked));
        EXPECT_EQ(box.description(), "Include in GO") << phoneName(index);
        EXPECT_TRUE(app().waitFor(AccessibleQuery{.role = "label", .name = "Nearby"}, actionDeadline))
            << "no route chip";
    }
}

TEST_F(ControllerEndToEnd, LiveMonitorStreamsEveryNearbyPhone) {
    ASSERT_TRUE(app().act({.role = "push button", .name = "Start Live Monitor"}, "Press", actionDeadline));
    for (int index = 1; index <= phoneCount; ++index) {
        EXPECT_TRUE(
            waitUntil([&] { return phones().commandCount(phoneID(index), "streamStart") >= 1; }, actionDeadline))
            << phoneName(index) << " was not asked to stream";
    }
    // A tile streams once it draws the phone's pictures: the test video's red and blue halves.
    for (int index = 1; index <= phoneCount; ++index) {
        const AccessibleElement tile =
            app().waitFor(AccessibleQuery{.role = "filler", .name = phoneName(index)}, actionDeadline);
        ASSERT_TRUE(tile) << "no monitor tile for " << phoneName(index);
        EXPECT_TRUE(waitUntil([&] { return testing::showsSimulatedPhonePicture(ControllerAppSession::grab(tile)); },
                              actionDeadline))
            << phoneName(index) << "'s tile shows no picture";
        shoot("monitor-tile-" + std::to_string(index), tile);
    }
    shoot("monitors");

    // Each pane on its own: the panes' headers sit in a header row of the pane; the dock holds GO in its row.
    for (const std::string header : {"Devices & Beats", "Live Monitor", "Controls"}) {
        const AccessibleElement title = app().waitFor(AccessibleQuery{.role = "label", .name = header}, actionDeadline);
        ASSERT_TRUE(title) << header;
        shoot("pane-" + header, title.parent().parent());
    }
    const AccessibleElement go = app().waitFor(AccessibleQuery{.role = "push button", .name = "GO"}, actionDeadline);
    ASSERT_TRUE(go);
    shoot("pane-dock", go.parent().parent());
}

TEST_F(ControllerEndToEnd, RelayRoomAdmitsAnApprovedPhoneThatThenReceivesGo) {
    if (std::string_view(VESK_BUILT_RELAY_BASE_URL) != relayBaseURL) {
        GTEST_SKIP() << "this build's relay is " << VESK_BUILT_RELAY_BASE_URL << ", not the test relay at "
                     << relayBaseURL << " (configure with -DVESK_RELAY_BASE_URL=" << relayBaseURL
                     << ", as make test does)";
    }
    ASSERT_TRUE(app().act({.role = "menu item", .name = "Create Relay Room"}, "Press", actionDeadline));
    TestRelay& relay = *world_->relay;
    ASSERT_TRUE(waitUntil([&] { return !relay.rooms().empty(); }, actionDeadline)) << "no room was claimed";
    const RelayClaim room = relay.rooms().front();
    // The grouped code shows in the connection popover, which the screenshot shows: a popup window is not among
    // the application's accessible children, so the test reads the connection button's summary instead.
    EXPECT_TRUE(app().waitFor(
        [](const AccessibleElement& element) {
            return element.roleName() == "push button" && element.name().rfind("Connection: ", 0) == 0 &&
                   element.name().find("Relay") != std::string::npos;
        },
        actionDeadline))
        << "the connection button does not tell of the open room";
    ASSERT_TRUE(waitUntil([&] { return relay.controllerConnected(room.code); }, actionDeadline));
    shoot("relay-room-open");

    SimulatedPhoneProfile profile;
    profile.deviceId = "relay-phone";
    profile.deviceName = "Relay Phone";
    world_->relayPhone = std::make_unique<SimulatedRelayPhone>(
        relay, room.code, room.peerId,
        SimulatedRelayPhone::Options{
            .profile = profile,
            .scene =
                SimulatedPhoneScene{"Relay scene", "rev-1", {{.id = "beat-1", .title = "First"}, {.id = "beat-2"}}}});
    SimulatedRelayPhone& phone = *world_->relayPhone;
    const auto started = std::chrono::steady_clock::now();
    const auto pumped = [&](const std::function<bool()>& condition,
                            std::chrono::milliseconds deadline = std::chrono::milliseconds(actionDeadline)) {
        return waitUntil(
            [&] {
                phone.pump(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
                return condition();
            },
            deadline);
    };
    ASSERT_TRUE(pumped([&] {
        return static_cast<bool>(
            app().application().find(AccessibleQuery{.role = "push button", .namePrefix = "Approve "}));
    })) << "no Approve in the banner";
    shoot("relay-join-request");
    ASSERT_TRUE(app().act({.role = "push button", .namePrefix = "Approve "}, "Press", actionDeadline));
    ASSERT_TRUE(pumped([&] { return relay.phone(room.code, phone.peerID()).value_or(TestRelay::Phone{}).approved; }));
    ASSERT_TRUE(pumped([&] { return static_cast<bool>(app().application().find(checkboxOf("Relay Phone"))); }))
        << "the relay phone is not in the roster";
    EXPECT_TRUE(app().waitFor(AccessibleQuery{.role = "label", .name = "Relay"}, actionDeadline)) << "no relay chip";
    ASSERT_TRUE(pumped([&] {
        const AccessibleElement box = app().application().find(checkboxOf("Relay Phone"));
        if (box && !box.hasState(AccessibleState::checked)) box.doAction("Toggle") || box.doAction("Press");
        return box && box.hasState(AccessibleState::checked);
    }));
    shoot("relay-phone-checked");

    const auto relayGoes = [&] {
        std::size_t count = 0;
        for (const WireFrame& frame : phone.session().receivedFrames()) {
            if (const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value)) {
                count += request->request.command.kind() == WireCommandKind::go ? 1 : 0;
            }
        }
        return count;
    };
    // A cue is timed on the phone's clock: GO waits for a few clock samples, one per ping.
    const auto pings = [&] {
        return std::count_if(phone.session().receivedFrames().begin(), phone.session().receivedFrames().end(),
                             [](const WireFrame& frame) { return frame.type() == WireFrameType::ping; });
    };
    ASSERT_TRUE(pumped([&] { return pings() > static_cast<std::ptrdiff_t>(PeerSession::samplesForEstimate); }, 60s))
        << pings() << " pings";
    const std::size_t nearbyGoes = phones().commandCount(phoneID(1), "go");
    ASSERT_TRUE(pumped([&] {
        const AccessibleElement go = app().application().find(AccessibleQuery{.role = "push button", .name = "GO"});
        return go && go.hasState(AccessibleState::enabled);
    }));
    ASSERT_TRUE(app().act({.role = "push button", .name = "GO"}, "Press", actionDeadline));
    EXPECT_TRUE(pumped([&] { return relayGoes() == 1; })) << "the relay phone got " << relayGoes() << " GO";
    EXPECT_TRUE(waitUntil([&] { return phones().commandCount(phoneID(1), "go") == nearbyGoes + 1; }, actionDeadline));
    shoot("relay-after-go");
}

TEST_F(ControllerEndToEnd, CopyDiagnosticsHoldsNoRoomTokenNorTypedText) {
    // Forwarded typing: with keyboard forwarding on, the operator's keys go to the checked phones.
    const std::string typed = "quiet pineapple";
    // Typing goes to nearby phones only: the relay phone leaves the checked devices first.
    if (const AccessibleElement relayBox = app().application().find(checkboxOf("Relay Phone"))) {
        if (relayBox.hasState(AccessibleState::checked)) {
            ASSERT_TRUE(relayBox.doAction("Toggle"));
        }
        ASSERT_TRUE(waitUntil([&] { return !relayBox.hasState(AccessibleState::checked); }, actionDeadline));
    }
    const AccessibleElement keyboard =
        app().waitFor(AccessibleQuery{.role = "check box", .name = "Keyboard"}, actionDeadline);
    ASSERT_TRUE(keyboard);
    ASSERT_TRUE(waitUntil([&] { return keyboard.hasState(AccessibleState::enabled); }, actionDeadline))
        << "the Keyboard switch stays disabled";
    ASSERT_TRUE(keyboard.doAction("Toggle"));
    ASSERT_TRUE(waitUntil([&] { return keyboard.hasState(AccessibleState::checked); }, actionDeadline))
        << "keyboard forwarding did not start";
    const std::size_t keysBefore = phones().commandCount(phoneID(1), "keyboard");
    // The relay room's popover is still open from the case before, and a popup takes every key while it is up:
    // a click outside it closes it. Then the operator clicks the window: keys go to the front window only.
    const AccessibleElement monitorTitle =
        app().waitFor(AccessibleQuery{.role = "label", .name = "Live Monitor"}, actionDeadline);
    ASSERT_TRUE(ControllerAppSession::click(monitorTitle));
    ASSERT_TRUE(ControllerAppSession::focusWindow("VeskController"));
    ASSERT_TRUE(ControllerAppSession::click(monitorTitle));
    ASSERT_TRUE(waitUntil([] { return mainWindow().hasState(AccessibleState::active); }, actionDeadline))
        << "the main window never became the active one";
    ASSERT_TRUE(ControllerAppSession::type(typed));
    EXPECT_TRUE(waitUntil([&] { return phones().commandCount(phoneID(1), "keyboard") >= keysBefore + typed.size(); },
                          actionDeadline))
        << "the phone got " << phones().commandCount(phoneID(1), "keyboard") - keysBefore << " keys";
    shoot("keyboard-forwarding");
    ASSERT_TRUE(app().act({.role = "push button", .name = "Stop keyboard forwarding"}, "Press", actionDeadline));

    // The Connection menu's report; the connection popover's twin lives in a popup window, out of the
    // accessible tree's reach.
    const std::vector<AccessibleElement> copies =
        app().application().findAll(AccessibleQuery{.name = "Copy Diagnostics"});
    ASSERT_FALSE(copies.empty()) << "no Copy Diagnostics";
    const std::vector<RelayClaim> rooms = world_->relay->rooms();
    for (const AccessibleElement& copy : copies) {
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(waitUntil([] { return clipboardText().empty(); }, actionDeadline));
        ASSERT_TRUE(copy.doAction("Press") || copy.doAction("Toggle")) << copy.roleName();
        ASSERT_TRUE(waitUntil([] { return !clipboardText().empty(); }, actionDeadline))
            << "the " << copy.roleName() << " copied nothing";
        const std::string report = clipboardText();
        for (const RelayClaim& room : rooms) {
            EXPECT_EQ(report.find(room.token), std::string::npos) << "the report holds the room's bearer token";
        }
        EXPECT_EQ(report.find("pineapple"), std::string::npos) << "the report holds the typed text";
        std::ofstream(testing::screenshotPath("diagnostics-" + copy.roleName()).replace_extension(".txt")) << report;
    }
}

}  // namespace vesk
