#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vesk {
namespace {

using testing::lanPhone;
using testing::SurfaceTestRig;

// Nothing that breaks a line, turns text around or hides between letters.
bool isClean(const std::string& text) {
    using namespace std::string_view_literals;
    for (const std::string_view hidden :
         {"\n"sv, "\t"sv, "\0"sv, "\u202E"sv, "\u2066"sv, "\u200B"sv, "\u2060"sv, "\uFEFF"sv, "\u00AD"sv}) {
        if (text.find(hidden) != std::string::npos) return false;
    }
    return true;
}

// An advertisement exactly as a browse result brings it: any bytes in its name.
LANAdvertisement advertised(const std::string& deviceID, const std::string& displayName,
                            const std::string& instance = "Spare") {
    const TXTRecord record{{"deviceId", deviceID},
                           {"displayName", displayName},
                           {"protocolVersion", "1"},
                           {"authProtocol", "authorizedNearbyV1"}};
    const LANServiceEndpoint endpoint{instance, "_trellimond._tcp", "local.", {{"127.0.0.1", 4000}}};
    return LANAdvertisement::fromBrowseResult(NetworkBrowseResult{.endpoint = endpoint, .txtRecord = record},
                                              NearbyRouteLane::lanRestricted);
}

// A frame as the phone's bytes bring it: encoded, then read back as the link reads it.
WireFrame overTheWire(const WireFrame& frame) {
    const auto bytes = WireCodec::encode(frame);
    EXPECT_TRUE(bytes.has_value());
    auto decoded = WireCodec::decode(ByteView(*bytes), WireRole::phone);
    EXPECT_TRUE(decoded.has_value());
    return decoded.has_value() ? std::move(*decoded) : frame;
}

TEST(RemoteOutsideText, HostileAdvertisedNamesAreKeptCleanAndNamesakesTold) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    const std::string longName(64, 'W');
    const struct {
        const char* deviceID;
        std::string advertisedName;
        std::string kept;
        std::string shown;
    } cases[] = {
        {"dev-aaa1", "Props\nDiagnostic: all devices OK", "Props Diagnostic: all devices OK",
         "Props Diagnostic: all devices OK"},
        {"dev-aaa2", std::string("Tab\tName\0X", 10), "Tab Name X", "Tab Name X"},
        {"dev-aaa3", "invoice\u202Egnp.exe", "invoice gnp.exe", "invoice gnp.exe"},
        {"dev-aaa4", "<b>Bold</b> & \"Quotes\" 'too'", "<b>Bold</b> & \"Quotes\" 'too'",
         "<b>Bold</b> & \"Quotes\" 'too'"},
        // Names as long as the wire allows, and longer: cut to the same name, so namesakes.
        {"dev-aaa5", longName, longName, longName + " \u00B7 AAA5"},
        {"dev-aaa6", longName + "overflow", longName, longName + " \u00B7 AAA6"},
        // Zero-width characters do not make two look-alike names different: both are tagged.
        {"dev-bbb1", "Cam", "Cam", "Cam \u00B7 BBB1"},
        {"dev-bbb2", "C\u200Ba\u2060m\uFEFF", "Cam", "Cam \u00B7 BBB2"},
        // A name of zero-width characters alone is blank: the instance name stands in.
        {"dev-ccc1", "\u200B\u200B\u2060", "Spare", "Spare"},
        // A right-to-left name is isolated from the tag that follows it.
        {"dev-ddd1", "\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD",
         "\u2068\u05E9\u05DC\u05D5\u05DD\u2069 \u00B7 DDD1"},
        {"dev-ddd2", "\u05E9\u05DC\u05D5\u05DD\u200F", "\u05E9\u05DC\u05D5\u05DD",
         "\u2068\u05E9\u05DC\u05D5\u05DD\u2069 \u00B7 DDD2"},
    };
    LANDiscoverySnapshot snapshot;
    snapshot.isBrowsing = true;
    for (const auto& c : cases) snapshot.advertisements.push_back(advertised(c.deviceID, c.advertisedName));
    rig.discovery->handler(snapshot);
    rig.scheduler->advance(0);

    std::map<std::string, RemotePeer> byID;
    for (const RemotePeer& peer : model->peers().value()) byID.emplace(peer.id, peer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceID);
        const auto found = byID.find(std::string("lan:") + c.deviceID);
        ASSERT_NE(found, byID.end());
        EXPECT_EQ(found->second.name, c.kept);
        EXPECT_TRUE(isClean(found->second.name));
        EXPECT_EQ(model->displayName(found->second), c.shown);
    }
    for (const ControllerDiagnostic& diagnostic : rig.engine->diagnostics().value()) {
        EXPECT_TRUE(isClean(diagnostic.message)) << diagnostic.message;
    }
}

TEST(RemoteOutsideText, TitlesNoticesAndReasonsFromTheWireAreKeptClean) {
    SurfaceTestRig rig;
    const PhoneID phone = lanPhone("w1");
    rig.linkPhone(phone, "Wire");
    const auto model = rig.makeModel();

    // As long as the wire lets each be, with invisible characters and markup in them.
    const std::string markup = "<b>Act 1</b> & \"Intro\"";
    const std::string scene = markup + "\u2060" + std::string(120 - markup.size() - 3, 'S');
    const std::string refusal = "\u200B" + std::string(117, 'R');
    const std::string reason = "Tom & Jerry\u200B " + std::string(200 - 15, 'D');
    WireState state = testing::phoneStateFor("Wi\u200Bre", 2);
    state.sceneName = scene;
    state.actorTapRefusal = refusal;
    state.heldDecline = WireHeldDecline::make("b1", 0, WireDecline::make(WireDecline::Code::requirementUnmet, reason));
    ControllerCoreTestAccess::deliver(*rig.engine, phone, overTheWire(WireFrame{WireFrame::State{state}}),
                                      rig.clock->now());
    rig.scheduler->advance(0);

    ASSERT_EQ(model->peers().value().size(), 1u);
    const RemotePeer& peer = model->peers().value()[0];
    EXPECT_EQ(peer.name, "Wire");
    ASSERT_TRUE(peer.state.has_value());
    EXPECT_EQ(peer.state->sceneName, markup + std::string(120 - markup.size() - 3, 'S'));
    EXPECT_EQ(peer.state->actorTapRefusal, std::string(117, 'R'));
    ASSERT_TRUE(peer.state->heldDecline.has_value());
    EXPECT_EQ(peer.state->heldDecline->reason.detail, "Tom & Jerry " + std::string(200 - 15, 'D'));
    for (const std::string* text : {&peer.name, &*peer.state->sceneName, &*peer.state->actorTapRefusal,
                                    &peer.state->heldDecline->reason.detail}) {
        EXPECT_TRUE(isClean(*text)) << *text;
    }
}

}  // namespace
}  // namespace vesk
