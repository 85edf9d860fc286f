// What one more connected nearby phone costs in resident memory: the engine
// dials 50 simulated phones over loopback TCP and the growth is printed. The
// phones live in this process too, so the figure holds both ends of each link
// (sockets, the phone's wire session) and overstates the controller's share.
// Sanitizer builds inflate it several times; read it off a release build.

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/QtWait.hpp"
#include "support/SimulatedNearbyPhone.hpp"
#include "support/TestEngine.hpp"
#include "support/TestOperatorAuthorization.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;

long nearbyMemoryResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

TEST(ControllerCoreNearbyMemory, ResidentGrowthPerConnectedPhone) {
    constexpr int warmUpPhones = 2;
    constexpr int measuredPhones = 50;
    std::vector<std::unique_ptr<SimulatedNearbyPhone>> phones;
    for (int index = 0; index < warmUpPhones + measuredPhones; ++index) {
        auto started = SimulatedNearbyPhone::start(
            {.profile = {.deviceId = "phone-" + std::to_string(index), .deviceName = "Phone " + std::to_string(index)},
             .scene = SimulatedPhoneScene{"Pilot", "rev-1", {{.id = "beat-1"}, {.id = "beat-2"}}}});
        ASSERT_TRUE(started.has_value()) << started.error();
        phones.push_back(std::move(*started));
    }

    auto client = testing::testAuthorizationClient(testing::newTestOperator());
    auto discovery = std::make_shared<testing::FakeLANDiscovery>();
    auto scheduler = std::make_shared<ManualScheduler>();
    auto engine = testing::makeTestEngine(
        std::make_shared<ManualControllerClock>(ControllerInstant(100)), [&](ControllerCore::Parts& parts) {
            parts.wallClock = [] { return std::chrono::system_clock::now(); };
            parts.discovery = discovery;
            parts.dialer = std::make_shared<NearbyLANDialer>(parts.composition.wireTables(), client);
            parts.videoAuthorizer = client;
            parts.scheduler = scheduler;
        });
    engine->start();

    LANDiscoverySnapshot snapshot{
        .advertisements = {}, .isBrowsing = true, .failure = std::nullopt, .isBlocked = false};
    const auto connectUpTo = [&](int count) {
        for (int index = static_cast<int>(snapshot.advertisements.size()); index < count; ++index) {
            snapshot.advertisements.push_back(phones[static_cast<std::size_t>(index)]->advertisement());
        }
        discovery->handler(snapshot);
        return waitUntil(
            [&] {
                // Link events publish at the end of the turn they came in.
                scheduler->advance(0);
                const auto& roster = engine->phones().value();
                return std::count_if(roster.begin(), roster.end(),
                                     [](const PhoneSnapshot& row) { return row.status.isConnected(); }) == count;
            },
            std::chrono::seconds(60));
    };

    // The first links pay for what every later one shares (codec tables, the crypto
    // library's state, Qt's socket machinery).
    ASSERT_TRUE(connectUpTo(warmUpPhones));
    const long before = nearbyMemoryResidentBytes();
    ASSERT_TRUE(connectUpTo(warmUpPhones + measuredPhones));
    const long after = nearbyMemoryResidentBytes();

    const double perPhone = static_cast<double>(after - before) / measuredPhones;
    std::printf("resident growth over %d connected phones: %ld KiB, %.1f KiB per phone (both ends of each link)\n",
                measuredPhones, (after - before) / 1024, perPhone / 1024);
    RecordProperty("residentBytesPerConnectedPhone", std::to_string(static_cast<long>(perPhone)));
    EXPECT_EQ(Access::links(*engine).size(), static_cast<std::size_t>(warmUpPhones + measuredPhones));

    engine->stop();
    QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace vesk
