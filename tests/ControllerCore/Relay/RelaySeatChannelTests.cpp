/*
 * Checks how one phone's seat channel treats incoming text before and after the phone's hello, and
 * when it refuses to send. A probe feeds text straight into receiveText() and records the link
 * events that come out, with no room behind the channel. Before the hello, a well-formed state
 * message for an unregistered table is dropped without an event. Other text goes on to decoding,
 * where a failure is reported and ends the channel.
 */
#include "ControllerCore/Relay/RelaySeatChannel.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/WireExtensionSamples.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The keys are sorted and there is no whitespace. The variants in the screening test depart from
// this exact form, so changing it here changes what they prove.
constexpr const char* unregisteredState =
    R"({"body":{"kind":"dolly"},"seq":1,"table":"other-rig","type":"extState"})";

std::string seatTestHello() {
    const auto body = WireCodec::encode(WireFrame{WireFrame::Hello{
        WireHello::make(WireRole::phone, "PHONE-7", "Phone", "ios", "1", {}, std::nullopt, 1, 1)}});
    return std::string(textOf(*body));
}

// The handler captures the probe's own address, so a probe must stay where it was built for as
// long as its channel can report events.
struct SeatProbe {
    // The empty weak pointer stands for a room that is gone, which is why send() has nowhere to
    // deliver to.
    std::shared_ptr<RelaySeatChannel> channel =
        std::make_shared<RelaySeatChannel>("P1", testing::rigTableSet(), std::weak_ptr<RelayRoomClient>());
    std::vector<LinkEvent> events;

    SeatProbe() {
        channel->setOnEvent([this](const LinkEvent& event) { events.push_back(event); });
    }
};

TEST(RelaySeatChannel, UnregisteredExtensionStateBeforeHelloIsDroppedQuietly) {
    SeatProbe seat;
    seat.channel->receiveText(unregisteredState);
    EXPECT_TRUE(seat.events.empty());
    EXPECT_FALSE(seat.channel->isClosed());

    seat.channel->receiveText(seatTestHello());
    ASSERT_EQ(seat.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<LinkEvent::Frame>(seat.events[0].value));
    // After the hello the same text is judged like any frame: undecodable, and the channel ends.
    seat.channel->receiveText(unregisteredState);
    ASSERT_EQ(seat.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<LinkEvent::Undecodable>(seat.events[1].value));
    EXPECT_TRUE(seat.channel->isClosed());
    // Even a valid hello is ignored once the channel has closed, so the count stays at two.
    seat.channel->receiveText(seatTestHello());
    EXPECT_EQ(seat.events.size(), 2u);
}

// Screening must match narrowly, because a dropped message leaves no trace. Each variant has to
// miss the screen and then surface as undecodable instead of vanishing.
TEST(RelaySeatChannel, ScreeningLetsEverythingElseThrough) {
    // Pushes the last variant past 8200 bytes, far longer than the message that is screened.
    const std::string padding(8200, 'x');
    const std::string notScreened[] = {
        R"({"body":{"kind":"dolly"},"seq":1,"table":"camera-rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"seq":true,"table":"other-rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"seq":1.5,"table":"other-rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"seq":-1,"table":"other-rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"seq":9007199254740992,"table":"other-rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"extra":1,"seq":1,"table":"other-rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"seq":1,"table":"state","type":"extState"})",
        R"({"body":{"kind":"go"},"seq":1,"table":"other-rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"seq":1,"table":"other rig","type":"extState"})",
        R"({"body":{"kind":"dolly"},"seq":1,"table":"other-rig","type":"state"})",
        R"({"body":{"kind":"dolly"}, "seq":1,"table":"other-rig","type":"extState"})",
        R"({"body":{"kind":"dolly","pad":")" + padding + R"("},"seq":1,"table":"other-rig","type":"extState"})",
    };
    EXPECT_TRUE(RelaySeatChannel::isUnregisteredPreHelloExtState(bytesOf(unregisteredState), testing::rigTableSet()));
    // 9007199254740991 is 2^53 - 1, the largest accepted sequence number; the list above has 2^53,
    // which is not screened.
    EXPECT_TRUE(RelaySeatChannel::isUnregisteredPreHelloExtState(
        bytesOf(R"({"body":{"kind":"dolly"},"seq":9007199254740991,"table":"other-rig","type":"extState"})"),
        testing::rigTableSet()));
    for (const std::string& text : notScreened) {
        EXPECT_FALSE(RelaySeatChannel::isUnregisteredPreHelloExtState(bytesOf(text), testing::rigTableSet()))
            << text.substr(0, 100);
        // A new channel is needed for each text, since an undecodable one closes the channel that
        // received it.
        SeatProbe seat;
        seat.channel->receiveText(text);
        ASSERT_EQ(seat.events.size(), 1u) << text.substr(0, 100);
        EXPECT_TRUE(std::holds_alternative<LinkEvent::Undecodable>(seat.events[0].value)) << text.substr(0, 100);
    }
}

// 64 characters is the longest accepted identifier and 65 is refused. Reserved names, empty text,
// spaces, non-text values and a null pointer all give no identifier.
TEST(RelaySeatChannel, IdentifiersAreShortIDTextThatIsNoReservedName) {
    const std::set<std::string_view> reserved{"go", "state"};
    const WireJSONValue longest(std::string(64, 'a'));
    const WireJSONValue tooLong(std::string(65, 'a'));
    EXPECT_EQ(RelaySeatChannel::identifierOrNone(&longest, reserved), std::string(64, 'a'));
    EXPECT_EQ(RelaySeatChannel::identifierOrNone(&tooLong, reserved), std::nullopt);
    for (const WireJSONValue& refused : {WireJSONValue("go"), WireJSONValue(""), WireJSONValue("a b"), WireJSONValue(1),
                                         WireJSONValue(nullptr)}) {
        EXPECT_EQ(RelaySeatChannel::identifierOrNone(&refused, reserved), std::nullopt);
    }
    EXPECT_EQ(RelaySeatChannel::identifierOrNone(nullptr, reserved), std::nullopt);
}

TEST(RelaySeatChannel, SendsNothingWithoutARoomOrAfterCancel) {
    SeatProbe seat;
    EXPECT_FALSE(seat.channel->send(WireFrame{WireFrame::Ping{}}));
    // Cancelling twice must be harmless. Afterwards the event handler has been released, so a late
    // hello can reach nobody.
    seat.channel->cancel();
    seat.channel->cancel();
    EXPECT_FALSE(seat.channel->send(WireFrame{WireFrame::Ping{}}));
    seat.channel->receiveText(seatTestHello());
    EXPECT_TRUE(seat.events.empty());
    EXPECT_FALSE(static_cast<bool>(seat.channel->onEvent()));
}

}  // namespace
}  // namespace vesk
