/*
 * Checks the production wiring of previews and live monitors against a test engine. The live parts
 * come as two factories used in order: the first goes into the rig that builds the engine, the
 * second takes that engine and returns the monitors. One test runs with previews, the other leaves
 * them out.
 */
#include "RemoteSurfaceKit/Monitor/PhonePreviewsLiveMonitors.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(PhonePreviewsLiveMonitors, TheLiveCompositionGivesTheEngineItsPreviews) {
    const PhonePreviewsLiveMonitors::LiveParts parts = PhonePreviewsLiveMonitors::liveParts();
    const testing::SurfaceTestRig rig(parts.makePreviews);
    const auto& engine = rig.engine;
    const auto monitors = parts.makeLiveMonitors(engine);
    ASSERT_NE(std::dynamic_pointer_cast<PhonePreviews>(engine->previews()), nullptr);

    int changes = 0;
    auto subscription = monitors->subscribeToChanges([&] { ++changes; });
    const PhoneID phone{PhoneID::Route::lan, "p"};
    monitors->queueResume({phone});
    // A queued phone counts as monitored at once, but not as active.
    EXPECT_EQ(monitors->monitoredPhones(), std::set<PhoneID>{phone});
    EXPECT_TRUE(monitors->activePhones().empty());

    const std::shared_ptr<RemoteLiveMonitorSession> session = monitors->session(phone);
    ASSERT_NE(session, nullptr);
    // The monitor must wrap the very stream session that the engine's previews hold, not a second
    // one for the same phone.
    EXPECT_EQ(session->streamSession(),
              std::dynamic_pointer_cast<PhonePreviews>(engine->previews())->streamSession(phone));
}

TEST(PhonePreviewsLiveMonitors, WithoutPreviewsNothingStreams) {
    const testing::SurfaceTestRig rig;
    const auto& engine = rig.engine;
    const auto monitors = PhonePreviewsLiveMonitors::liveParts().makeLiveMonitors(engine);
    const PhoneID phone{PhoneID::Route::lan, "p"};
    monitors->startPreview(phone);
    monitors->queueResume({phone});
    EXPECT_TRUE(monitors->monitoredPhones().empty());
    const std::shared_ptr<RemoteLiveMonitorSession> detached = monitors->session(phone);
    ASSERT_NE(detached, nullptr);
    // Even without previews the caller gets a usable session object, so it needs no null check.
    EXPECT_NE(detached->streamSession(), nullptr);
}

}  // namespace
}  // namespace vesk
