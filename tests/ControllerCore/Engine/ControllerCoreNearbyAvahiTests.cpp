// The engine against simulated phones over real loopback TCP, found through the
// test's private Avahi daemon. Engine time is a manual clock the test moves;
// only the network runs on its own.

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Nearby/BonjourLANDiscovery.hpp"
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "support/AvahiTestDaemon.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/QtWait.hpp"
#include "support/SimulatedNearbyPhone.hpp"
#include "support/TestEngine.hpp"
#include "support/TestOperatorAuthorization.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using Status = PhoneLinkStatus;
constexpr std::chrono::seconds nearbyE2ETimeout{20};

struct NearbyE2ERig {
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>(ControllerInstant(100));
    std::shared_ptr<ControllerCore> engine;

    NearbyE2ERig() {
        engine = testing::makeTestEngine(clock, [](ControllerCore::Parts& parts) {
            auto client = testing::testAuthorizationClient(testing::newTestOperator());
            parts.wallClock = [] { return std::chrono::system_clock::now(); };
            parts.discovery = std::make_shared<BonjourLANDiscovery>();
            parts.dialer = std::make_shared<NearbyLANDialer>(parts.composition.wireTables(), client);
            parts.videoAuthorizer = client;
            parts.scheduler = std::make_shared<ManualScheduler>();
        });
        engine->start();
    }

    std::optional<PhoneSnapshot> row(const std::string& deviceID) const {
        const auto& rows = Access::rows(*engine);
        const auto it = rows.find(PhoneID{PhoneID::Route::lan, deviceID});
        if (it == rows.end()) return std::nullopt;
        return it->second;
    }
    template <class S>
    bool statusIs(const std::string& deviceID) const {
        const auto found = row(deviceID);
        return found && std::holds_alternative<S>(found->status.value);
    }
    template <class S>
    bool waitFor(const std::string& deviceID) {
        return waitUntil([&] { return statusIs<S>(deviceID); }, nearbyE2ETimeout);
    }
    // Engine time runs on, as it does in the application, until the phone
    // shows the status: a dial that hangs on a vanished service ends only by
    // its answer time-out.
    template <class S>
    bool runUntil(const std::string& deviceID, double maxSeconds = 40) {
        for (double passed = 0; passed < maxSeconds; passed += ControllerCore::tickInterval) {
            if (waitUntil([&] { return statusIs<S>(deviceID); }, std::chrono::milliseconds(100))) return true;
            clock->advance(ControllerCore::tickInterval);
            engine->tick();
        }
        return statusIs<S>(deviceID);
    }
    // Until the daemon's word that a dead phone's service is gone reaches the
    // engine, the planner redials it, and each refused dial shows the row
    // `connecting` for a moment. Under load that word comes late, so a test
    // that runs the recovery window waits for it, and for the last such dial
    // to end, first: from then on only the engine's clock moves the row.
    bool waitUntilGone(const std::string& deviceID) {
        return waitUntil(
            [&] {
                return !Access::lanPhones(*engine).contains(deviceID) && !Access::dials(*engine).contains(deviceID);
            },
            nearbyE2ETimeout);
    }
    std::string describe(const std::string& deviceID) const {
        const auto found = row(deviceID);
        return found ? found->status.title() : "no row";
    }
    // Engine time moves in half-second ticks; the network gets a moment after each.
    void run(double seconds) {
        for (double passed = 0; passed < seconds; passed += ControllerCore::tickInterval) {
            clock->advance(ControllerCore::tickInterval);
            engine->tick();
            waitUntil([] { return false; }, std::chrono::milliseconds(15));
        }
    }
};

SimulatedNearbyPhoneOptions phoneOptions(const std::string& deviceID, const std::string& name) {
    const SimulatedPhoneScene scene{"Pilot", "rev-1", {{.id = "beat-1"}, {.id = "beat-2"}, {.id = "beat-3"}}};
    return {.profile = {.deviceId = deviceID, .deviceName = name}, .scene = scene, .advertise = true};
}

std::unique_ptr<SimulatedNearbyPhone> startPhone(SimulatedNearbyPhoneOptions options) {
    auto started = SimulatedNearbyPhone::start(std::move(options));
    EXPECT_TRUE(started.has_value()) << started.error();
    return started ? std::move(*started) : nullptr;
}

// Every link the phone accepted began with the controller's hello.
void expectHelloFirstOnEveryLink(SimulatedNearbyPhone& phone) {
    for (std::size_t index = 0; index < phone.linkCount(); ++index) {
        const auto& frames = phone.session(index).receivedFrames();
        ASSERT_FALSE(frames.empty()) << phone.deviceID() << " link " << index;
        EXPECT_TRUE(std::holds_alternative<WireFrame::Hello>(frames.front().value))
            << phone.deviceID() << " link " << index;
    }
}

TEST(ControllerCoreNearbyAvahiTest, FindsDialsDrivesRecoversAndRescansThreePhones) {
    ASSERT_TRUE(AvahiTestDaemon::available()) << "run this through tests/support/with-avahi.sh";
    const std::vector<std::pair<std::string, std::string>> profiles{
        {"phone-a", "Alpha"}, {"phone-b", "Bravo"}, {"phone-c", "Charlie"}};
    // Each phone keeps its key across a restart, as a real one does.
    std::vector<SimulatedNearbyPhoneOptions> options;
    std::vector<std::unique_ptr<SimulatedNearbyPhone>> phones;
    SystemTrustRandomness randomness;
    for (const auto& [id, name] : profiles) {
        options.push_back(phoneOptions(id, name));
        options.back().key = P256SigningIdentity::generate(randomness).value();
        phones.push_back(startPhone(options.back()));
    }
    ASSERT_TRUE(std::all_of(phones.begin(), phones.end(), [](const auto& phone) { return phone != nullptr; }));

    NearbyE2ERig rig;
    for (const auto& [id, name] : profiles) {
        ASSERT_TRUE(rig.waitFor<Status::Connected>(id)) << id;
        EXPECT_EQ(rig.row(id)->displayName(), name);
    }
    const auto& roster = rig.engine->phones().value();
    ASSERT_EQ(roster.size(), 3u);

    // A cue press needs each phone's clock: a few seconds of ticks probe it.
    rig.run(5);
    // A GO to all three settles three receipts "Done".
    std::vector<PhoneID> all;
    for (const auto& [id, name] : profiles) all.push_back(PhoneID{PhoneID::Route::lan, id});
    const Uuid press = rig.engine->sendIntent(OperatorIntent::go(), all);
    waitUntil([&] { return rig.engine->ledger().pressSummary(press).pendingCount() == 0; }, nearbyE2ETimeout);
    const PressSummary summary = rig.engine->ledger().pressSummary(press);
    ASSERT_EQ(summary.records.size(), 3u);
    for (const CommandRecordRef& record : summary.records) {
        EXPECT_EQ(record->outcomeText(), "Done") << record->phone.description();
    }

    // Alpha dies: reconnecting, then offline once the recovery window is over.
    phones[0].reset();
    ASSERT_TRUE(rig.waitFor<Status::Reconnecting>("phone-a"));
    ASSERT_TRUE(rig.waitUntilGone("phone-a"));
    EXPECT_TRUE(rig.statusIs<Status::Reconnecting>("phone-a")) << rig.describe("phone-a");
    rig.run(ControllerCore::nearbyRecoveryWindow - 1);
    EXPECT_TRUE(rig.statusIs<Status::Reconnecting>("phone-a")) << rig.describe("phone-a");
    rig.run(2);
    EXPECT_TRUE(rig.statusIs<Status::Offline>("phone-a")) << rig.describe("phone-a");
    EXPECT_TRUE(rig.statusIs<Status::Connected>("phone-b")) << "the others stay live meanwhile";

    // Alpha restarts with its key and comes back by itself.
    phones[0] = startPhone(options[0]);
    ASSERT_NE(phones[0], nullptr);
    ASSERT_TRUE(rig.runUntil<Status::Connected>("phone-a")) << rig.describe("phone-a");

    // Bravo is disconnected by the operator and stays so until reconnected.
    const std::size_t bravoLinks = phones[1]->linkCount();
    rig.engine->disconnectPhone(PhoneID{PhoneID::Route::lan, "phone-b"});
    EXPECT_TRUE(rig.statusIs<Status::Disconnected>("phone-b"));
    ASSERT_TRUE(waitUntil([&] { return !phones[1]->isLinkOpen(bravoLinks - 1); }, nearbyE2ETimeout));
    rig.run(10);
    EXPECT_TRUE(rig.statusIs<Status::Disconnected>("phone-b"));
    EXPECT_EQ(phones[1]->linkCount(), bravoLinks);
    rig.engine->reconnectPhone(PhoneID{PhoneID::Route::lan, "phone-b"});
    ASSERT_TRUE(rig.waitFor<Status::Connected>("phone-b"));
    EXPECT_EQ(phones[1]->linkCount(), bravoLinks + 1);

    // Reconnecting a live phone replaces its link with a fresh one.
    const std::size_t charlieLinks = phones[2]->linkCount();
    rig.engine->reconnectPhone(PhoneID{PhoneID::Route::lan, "phone-c"});
    ASSERT_TRUE(waitUntil([&] { return phones[2]->linkCount() == charlieLinks + 1; }, nearbyE2ETimeout));
    ASSERT_TRUE(rig.waitFor<Status::Connected>("phone-c"));
    EXPECT_FALSE(rig.engine->lastError().value().has_value());

    // Charlie dies and, once offline, is removed from the list.
    for (const auto& phone : phones) expectHelloFirstOnEveryLink(*phone);
    phones[2].reset();
    ASSERT_TRUE(rig.waitFor<Status::Reconnecting>("phone-c"));
    ASSERT_TRUE(rig.waitUntilGone("phone-c"));
    rig.run(ControllerCore::nearbyRecoveryWindow + 1);
    ASSERT_TRUE(rig.statusIs<Status::Offline>("phone-c")) << rig.describe("phone-c");
    rig.engine->forgetLANPhone(PhoneID{PhoneID::Route::lan, "phone-c"});
    EXPECT_FALSE(rig.row("phone-c").has_value());

    // A rescan finds a phone published later.
    auto delta = startPhone(phoneOptions("phone-d", "Delta"));
    ASSERT_NE(delta, nullptr);
    rig.engine->rescanNearby();
    ASSERT_TRUE(rig.waitFor<Status::Connected>("phone-d"));
    expectHelloFirstOnEveryLink(*delta);

    rig.engine->stop();
    QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace vesk
