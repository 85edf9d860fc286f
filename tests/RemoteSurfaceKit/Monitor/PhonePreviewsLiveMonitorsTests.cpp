#include "RemoteSurfaceKit/Monitor/PhonePreviewsLiveMonitors.hpp"

#include "support/ControllerCoreTestAccess.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

std::shared_ptr<ControllerCore> engineWith(ControllerCore::MakePreviews makePreviews) {
    return ControllerCore::make(ControllerCore::Parts{
        .identity = ControllerIdentity{"linux-TEST", "Desk", "1.0", "linux"},
        .clock = std::make_shared<ManualControllerClock>(),
        .wallClock = [] { return std::chrono::system_clock::time_point(); },
        .discovery = std::make_shared<testing::FakeLANDiscovery>(),
        .dialer = std::make_shared<testing::FakeLANDialer>(),
        .videoAuthorizer = nullptr,
        .makeRelayRoom = nullptr,
        .relayCredentials = nullptr,
        .composition = ControllerComposition::copyStandard(),
        .excludedLANDeviceIDs = {},
        .scheduler = std::make_shared<ManualScheduler>(),
        .pathWatcher = nullptr,
        .makePreviews = std::move(makePreviews),
    });
}

TEST(PhonePreviewsLiveMonitors, TheLiveCompositionGivesTheEngineItsPreviews) {
    const auto engine = engineWith(PhonePreviewsLiveMonitors::makePreviews());
    const auto monitors = PhonePreviewsLiveMonitors::makeLiveMonitors()(engine);
    ASSERT_NE(std::dynamic_pointer_cast<PhonePreviews>(engine->previews()), nullptr);

    int changes = 0;
    auto subscription = monitors->subscribeToChanges([&] { ++changes; });
    const PhoneID phone{PhoneID::Route::lan, "p"};
    monitors->queueResume({phone});
    EXPECT_EQ(monitors->monitoredPhones(), std::set<PhoneID>{phone});
    EXPECT_TRUE(monitors->activePhones().empty());

    const auto session = std::dynamic_pointer_cast<PhonePreviewsMonitorSession>(monitors->session(phone));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->streamSession(),
              std::dynamic_pointer_cast<PhonePreviews>(engine->previews())->streamSession(phone));
}

TEST(PhonePreviewsLiveMonitors, WithoutPreviewsNothingStreams) {
    const auto engine = engineWith(nullptr);
    const auto monitors = PhonePreviewsLiveMonitors::makeLiveMonitors()(engine);
    const PhoneID phone{PhoneID::Route::lan, "p"};
    monitors->startPreview(phone);
    monitors->queueResume({phone});
    EXPECT_TRUE(monitors->monitoredPhones().empty());
    const auto detached = std::dynamic_pointer_cast<PhonePreviewsMonitorSession>(monitors->session(phone));
    ASSERT_NE(detached, nullptr);
    EXPECT_NE(detached->streamSession(), nullptr);
}

}  // namespace
}  // namespace vesk
