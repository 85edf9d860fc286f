#include "ControllerCore/Engine/PhoneOutsideText.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Every text field a phone's frames carry is cleaned; a frame with nothing to clean is left alone.
TEST(PhoneOutsideText, EveryTextAFrameCarriesIsCleaned) {
    const WireHello hello{.role = WireRole::phone,
                          .deviceId = "dev-1",
                          .deviceName = "Pr\u200Bops",
                          .platform = "ios",
                          .appVersion = "3.2\u2060"};
    const auto cleanHello = PhoneOutsideText::cleaned(WireFrame{WireFrame::Hello{hello}});
    ASSERT_TRUE(cleanHello.has_value());
    const WireHello& readHello = std::get<WireFrame::Hello>(cleanHello->value).hello;
    EXPECT_EQ(readHello.deviceName, "Props");
    EXPECT_EQ(readHello.appVersion, "3.2");
    EXPECT_EQ(readHello.deviceId, "dev-1");

    WireRundownPage page{.timelineRevision = "r1", .sceneName = "\u200B", .total = 2, .offset = 0};
    page.beats.push_back(WireBeatSummary{.id = "b1", .type = "cue", .title = "Intro\u00AD", .cueLabel = "A\uFEFF"});
    page.beats.push_back(WireBeatSummary{.id = "b2", .type = "cue", .title = "Plain", .cueLabel = std::nullopt});
    const auto cleanPage = PhoneOutsideText::cleaned(WireFrame{WireFrame::Rundown{page}});
    ASSERT_TRUE(cleanPage.has_value());
    const WireRundownPage& readPage = std::get<WireFrame::Rundown>(cleanPage->value).page;
    EXPECT_EQ(readPage.sceneName, std::nullopt);
    EXPECT_EQ(readPage.beats[0].title, "Intro");
    EXPECT_EQ(readPage.beats[0].cueLabel, "A");
    EXPECT_EQ(readPage.beats[1].title, "Plain");

    // A reason that cleans to nothing reads as its code.
    const auto rejected = PhoneOutsideText::cleaned(WireFrame{WireFrame::CommandReceipt{
        WireReceipt{"c1", WireOutcome{WireOutcome::Rejected{WireRejection{WireRejection::Code::busy, "\u200B"}}}}}});
    ASSERT_TRUE(rejected.has_value());
    const auto& rejection =
        std::get<WireOutcome::Rejected>(std::get<WireFrame::CommandReceipt>(rejected->value).receipt.outcome.value);
    EXPECT_EQ(rejection.rejection.detail, "busy");
    const auto declined = PhoneOutsideText::cleaned(WireFrame{WireFrame::CommandReceipt{
        WireReceipt{"c2", WireOutcome{WireOutcome::Declined{
                              "b1", WireDecline{WireDecline::Code::requirementUnmet, "Needs \u2060a scene"}}}}}});
    ASSERT_TRUE(declined.has_value());
    EXPECT_EQ(
        std::get<WireOutcome::Declined>(std::get<WireFrame::CommandReceipt>(declined->value).receipt.outcome.value)
            .reason.detail,
        "Needs a scene");

    WireState state{.stateSeq = 1, .deviceName = "Cam", .timelineRevision = "r1", .step = 1, .surface = "messages"};
    state.sceneName = "Act 1";
    EXPECT_EQ(PhoneOutsideText::cleaned(WireFrame{WireFrame::State{state}}), std::nullopt);
    state.interruptedRingNotice = "Ring\u200B";
    const auto cleanState = PhoneOutsideText::cleaned(WireFrame{WireFrame::State{state}});
    ASSERT_TRUE(cleanState.has_value());
    EXPECT_EQ(std::get<WireFrame::State>(cleanState->value).state.interruptedRingNotice, "Ring");
    EXPECT_EQ(PhoneOutsideText::cleaned(WireFrame{
                  WireFrame::CommandReceipt{WireReceipt{"c3", WireOutcome{WireOutcome::Applied{std::nullopt}}}}}),
              std::nullopt);
}

}  // namespace
}  // namespace vesk
