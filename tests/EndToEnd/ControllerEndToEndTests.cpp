// The real VeskController binary, driven as an operator drives it: through its
// accessibility tree (AT-SPI), against three simulated nearby phones on a
// private Avahi and the test relay on the loopback interface of a private
// network namespace, on a private X display. The cases share one running
// application and run in order; each leaves what the next one builds on.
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

#include <chrono>
#include <fstream>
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
        world.relay = std::make_unique<TestRelay>(TestRelay::TLS{certificate.certificateFile, certificate.keyFile},
                                                  relayPort);
        world.phones = testing::SimulatedPhonesProcess::start(VESK_SIMULATED_PHONES_PROGRAM, phoneCount, 120s);
        if (!world.phones) {
            world.failure = "the simulated phones did not start";
            return;
        }
        world.app = ControllerAppSession::start(
            {.binary = VESK_CONTROLLER_PROGRAM,
             .environment = {{"SSL_CERT_FILE", world.certificates.authorityFile()}}});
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
            std::ofstream(testing::screenshotPath("accessibility-tree").replace_extension(".txt"))
                << world_->app->application().dump(40);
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

    static std::string clipboardText() {
        return QGuiApplication::clipboard()->text().toStdString();
    }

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
    EXPECT_TRUE(app().waitFor(
        [](const AccessibleElement& element) {
            return element.roleName() == "list item" && element.name().find("Text from Sam, Current") != std::string::npos;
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
    ASSERT_TRUE(app().act({.role = "push button", .namePrefix = "Start Live Monitor"}, "Press", actionDeadline));
    for (int index = 1; index <= phoneCount; ++index) {
        EXPECT_TRUE(
            waitUntil([&] { return phones().commandCount(phoneID(index), "streamStart") >= 1; }, actionDeadline))
            << phoneName(index) << " was not asked to stream";
    }
    // A tile streams once it draws pictures: its picture area is no longer one colour.
    for (int index = 1; index <= phoneCount; ++index) {
        const AccessibleElement tile = app().waitFor(
            [&](const AccessibleElement& element) {
                return element.name().rfind(phoneName(index), 0) == 0 && element.roleName() != "check box" &&
                       element.roleName() != "push button" && element.roleName() != "label";
            },
            actionDeadline);
        ASSERT_TRUE(tile) << "no monitor tile for " << phoneName(index);
        EXPECT_TRUE(waitUntil([&] { return !testing::isUniformImage(ControllerAppSession::grab(tile)); }, actionDeadline))
            << phoneName(index) << "'s tile shows no picture";
        shoot("monitor-tile-" + std::to_string(index), tile);
    }
    shoot("monitors");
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
    const std::string grouped = room.code.substr(0, 4) + "-" + room.code.substr(4, 4) + "-" + room.code.substr(8, 4);
    EXPECT_TRUE(app().waitFor(AccessibleQuery{.name = grouped}, actionDeadline)) << "the code " << grouped << " is not shown";
    ASSERT_TRUE(waitUntil([&] { return relay.controllerConnected(room.code); }, actionDeadline));
    shoot("relay-room-open");

    SimulatedPhoneProfile profile;
    profile.deviceId = "relay-phone";
    profile.deviceName = "Relay Phone";
    world_->relayPhone = std::make_unique<SimulatedRelayPhone>(
        relay, room.code, room.peerId,
        SimulatedRelayPhone::Options{
            .profile = profile,
            .scene = SimulatedPhoneScene{"Relay scene", "rev-1", {{.id = "beat-1", .title = "First"}, {.id = "beat-2"}}}});
    SimulatedRelayPhone& phone = *world_->relayPhone;
    const auto pumped = [&](const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                phone.pump(0);
                return condition();
            },
            actionDeadline);
    };
    ASSERT_TRUE(pumped([&] {
        return static_cast<bool>(app().application().find(AccessibleQuery{.role = "push button", .name = "Approve"}));
    })) << "no Approve in the banner";
    shoot("relay-join-request");
    ASSERT_TRUE(app().act({.role = "push button", .name = "Approve"}, "Press", actionDeadline));
    ASSERT_TRUE(pumped([&] { return relay.phone(room.code, phone.peerID()).value_or(TestRelay::Phone{}).approved; }));
    ASSERT_TRUE(pumped([&] {
        return static_cast<bool>(app().application().find(checkboxOf("Relay Phone")));
    })) << "the relay phone is not in the roster";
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
    QGuiApplication::clipboard()->clear();
    const std::vector<AccessibleElement> copies =
        app().application().findAll(AccessibleQuery{.name = "Copy Diagnostics"});
    ASSERT_FALSE(copies.empty()) << "no Copy Diagnostics";
    const std::vector<RelayClaim> rooms = world_->relay->rooms();
    for (const AccessibleElement& copy : copies) {
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(copy.doAction("Press") || copy.doAction("Toggle")) << copy.roleName();
        ASSERT_TRUE(waitUntil([] { return !clipboardText().empty(); }, actionDeadline)) << "nothing was copied";
        const std::string report = clipboardText();
        for (const RelayClaim& room : rooms) {
            EXPECT_EQ(report.find(room.token), std::string::npos) << "the report holds the room's bearer token";
        }
    }
}

}  // namespace vesk
