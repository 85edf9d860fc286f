/*
 * Finds a simulated phone through a real Avahi daemon, dials it with an authorized operator and
 * exchanges the first wire frames with it. The advertisement caught from the discovery's snapshots
 * feeds the dial, the dial's single report yields the link, and the link's channel carries the
 * hellos and the phone's state. The stages are asynchronous, so the test waits for each outcome
 * before it uses it.
 */
#include "ControllerCore/Nearby/BonjourLANDiscovery.hpp"
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/AvahiTestDaemon.hpp"
#include "support/QtWait.hpp"
#include "support/SimulatedNearbyPhone.hpp"
#include "support/TestOperatorAuthorization.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace vesk {
namespace {

constexpr std::chrono::seconds dialerTimeout{20};

// Null for an event that isn't a frame, so check it before dereferencing; the pointer lives only
// as long as the event it came from.
const WireFrame* frameOf(const LinkEvent& event) {
    const auto* frame = std::get_if<LinkEvent::Frame>(&event.value);
    return frame ? &frame->frame : nullptr;
}

TEST(NearbyLANDialerAvahiTest, DialsADiscoveredPhoneAndTalksToItOverTheAuthorizedChannel) {
    ASSERT_TRUE(AvahiTestDaemon::available()) << "run this through tests/support/with-avahi.sh";
    const SimulatedPhoneScene scene{"Pilot", "rev-1", {{.id = "beat-1"}, {.id = "beat-2", .type = "call"}}};
    auto started = SimulatedNearbyPhone::start(
        {.profile = {.deviceId = "phone-hero", .deviceName = "Hero Phone"}, .scene = scene, .advertise = true});
    ASSERT_TRUE(started.has_value()) << started.error();
    SimulatedNearbyPhone& phone = **started;

    BonjourLANDiscovery discovery;
    std::optional<LANAdvertisement> found;
    discovery.setOnSnapshot([&](const LANDiscoverySnapshot& snapshot) {
        for (const auto& advertisement : snapshot.advertisements) {
            // The id alone isn't enough: the test dials the advertisement of the restricted LAN
            // lane, and a later match overwrites an earlier one.
            if (advertisement.deviceID() == "phone-hero" && advertisement.lane == NearbyRouteLane::lanRestricted) {
                found = advertisement;
            }
        }
    });
    discovery.start();
    ASSERT_TRUE(waitUntil([&] { return found.has_value(); }, dialerTimeout));
    EXPECT_EQ(found->displayName, "Hero Phone");
    EXPECT_EQ(found->videoPort(), phone.videoEndpoint().port);
    discovery.stop();

    const OperatorIdentity identity = testing::newTestOperator();
    auto client = testing::testAuthorizationClient(identity);
    NearbyLANDialer dialer(WireTableSet::baseline(), client);
    std::vector<LANDialEvent> reports;
    // Keep the attempt in a variable: one that is destroyed before it reports takes its connection
    // down, and no report would come.
    const auto attempt =
        dialer.dial({"phone-hero", *found, 1}, [&](LANDialEvent event) { reports.push_back(std::move(event)); });
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, dialerTimeout));
    // The message is evaluated only when there is no link, which is when the failure pointer may
    // be dereferenced.
    ASSERT_NE(reports.front().link(), nullptr) << ::testing::PrintToString(*reports.front().failure());
    const LANAuthorizedLink link = *reports.front().link();
    EXPECT_EQ(link.session.targetDeviceID, "phone-hero");
    EXPECT_EQ(link.session.targetPublicKey, phone.publicKey());
    EXPECT_EQ(link.session.operatorID, identity.operatorID);
    EXPECT_EQ(link.host, "127.0.0.1");
    EXPECT_EQ(link.commandPort, phone.commandEndpoint().port);

    std::vector<LinkEvent> events;
    link.channel->setOnEvent([&](const LinkEvent& event) { events.push_back(event); });
    link.channel->start();
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }, dialerTimeout));
    ASSERT_NE(frameOf(events[0]), nullptr);
    // The phone speaks first: its hello arrives before the controller has sent anything on the
    // channel.
    EXPECT_EQ(*frameOf(events[0]), WireFrame{WireFrame::Hello{phone.session(0).hello()}});

    const WireHello hello = WireHello::make(WireRole::controller, identity.operatorID.upperText(), "Stage Left",
                                            std::string(WirePlatform::linux), "1.0", {}, std::nullopt,
                                            WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
    ASSERT_TRUE(link.channel->send(WireFrame{WireFrame::Hello{hello}}));
    // The count includes the phone's hello at index 0, so the second event is the state it answers
    // the controller's hello with.
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }, dialerTimeout));
    ASSERT_NE(frameOf(events[1]), nullptr);
    EXPECT_EQ(*frameOf(events[1]), WireFrame{WireFrame::State{phone.session(0).state()}});
    EXPECT_EQ(phone.session(0).controllerHello(), hello);
    EXPECT_EQ(reports.size(), 1u);

    link.channel->cancel();
    QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace vesk
