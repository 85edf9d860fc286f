/*
 * Checks how long a command request waits for its answer, when it is sent again, which outcomes
 * may answer it and whether it may go over the relay. Built-in kinds and extension variants are
 * put through the same policy type, and the tests compare the two, since a variant with the same
 * expiry has to be resent on the same clock. The expected values are written out in tables, so a
 * change to the policy has to be made here as well. The extension cases start from sample
 * descriptors and change single fields of a copy.
 */
#include "RemoteWireProtocol/WireCommandTransportPolicy.hpp"
#include "RemoteWireProtocol/WireReceipt.hpp"
#include "RemoteWireProtocol/WireRequestPolicy.hpp"
#include "support/WireExtensionSamples.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vesk {
namespace {

using Kind = WireCommandKind;
using Expiry = WireExtensionExpiry;

WireRequestPolicy v1(Kind kind) {
    return {WireRequestPolicy::V1{kind}};
}

// Alters a copy of the sample variant, so the expiry is the one thing that differs between the
// policies built from it.
WireVariantDescriptor withExpiry(Expiry expiry) {
    WireVariantDescriptor descriptor = testing::rigPan();
    descriptor.expiry = expiry;
    return descriptor;
}

WireRequestPolicy ext(WireVariantDescriptor descriptor) {
    return {WireRequestPolicy::Ext{std::move(descriptor)}};
}

// The delivery class and the answer time-out of each v1 kind, written out
// rather than derived, so that a kind moved to the wrong class shows here.
struct Delivery {
    // Decides the resend window, the interval and what happens after a link drop.
    Expiry expiry;
    // Independent of the resend window: finishTake waits 185 for its answer but is resent during
    // the first 2 only.
    double answerLifetime;
};
const std::map<Kind, Delivery>& deliveries() {
    // Built on the first call and kept for the rest of the run, so the reference that is returned
    // stays valid.
    static const std::map<Kind, Delivery> table{
        {Kind::go, {Expiry::cue, 2}},
        {Kind::stepBack, {Expiry::cue, 2}},
        {Kind::reset, {Expiry::cue, 2}},
        {Kind::jump, {Expiry::cue, 2}},
        {Kind::skip, {Expiry::cue, 2}},
        {Kind::resync, {Expiry::durable, 20}},
        {Kind::recordTake, {Expiry::cue, 65}},
        {Kind::finishTake, {Expiry::cue, 185}},
        {Kind::setRecordFrameRate, {Expiry::durable, 20}},
        {Kind::blackScreen, {Expiry::cue, 2}},
        {Kind::setBrightness, {Expiry::tap, 2}},
        {Kind::setMute, {Expiry::durable, 20}},
        {Kind::setKeyboardClicks, {Expiry::durable, 20}},
        {Kind::setColorGrading, {Expiry::durable, 20}},
        {Kind::adjustTextScale, {Expiry::tap, 2}},
        {Kind::setVFXMode, {Expiry::tap, 2}},
        {Kind::setVFXSettings, {Expiry::tap, 2}},
        {Kind::keyboard, {Expiry::tap, 2}},
        {Kind::touch, {Expiry::tap, 2}},
        {Kind::streamStart, {Expiry::durable, 20}},
        {Kind::streamStop, {Expiry::durable, 20}},
        {Kind::streamQuality, {Expiry::durable, 20}},
        {Kind::mapsPause, {Expiry::tap, 2}},
        {Kind::mapsResume, {Expiry::tap, 2}},
        {Kind::mapsSeek, {Expiry::tap, 2}},
        {Kind::mapsSpeed, {Expiry::tap, 2}},
        {Kind::setDisplayName, {Expiry::durable, 20}},
        {Kind::setControlled, {Expiry::durable, 20}},
    };
    return table;
}

TEST(WireRequestPolicy, EachV1KindFollowsItsDeliveryClass) {
    // With equal sizes and a successful lookup of each kind below, the table covers the enum
    // exactly. A new kind without a row fails here.
    ASSERT_EQ(deliveries().size(), allCases<Kind>().size());
    for (Kind kind : allCases<Kind>()) {
        // Throws for a kind that has no row, so a gap cannot pass as a default value.
        const Delivery expected = deliveries().at(kind);
        const WireRequestPolicy policy = v1(kind);
        const bool durable = expected.expiry == Expiry::durable;
        SCOPED_TRACE(std::string(rawValue(kind)));
        EXPECT_EQ(policy.answerLifetime(), expected.answerLifetime);
        // A lifetime handed in replaces the one of the class and gets a margin of 5: 10 gives 15
        // for all kinds, even for finishTake with its 185.
        EXPECT_EQ(policy.answerLifetime(10), 15);
        // Cue and tap share the short window of 2 and the interval of 0.5; the next check on link
        // drops is what tells them apart.
        EXPECT_EQ(policy.resendWindow(), durable ? 20 : 2);
        EXPECT_EQ(policy.resendInterval(), durable ? 4 : 0.5);
        // A tap is not repeated once the link has dropped, while cue and durable requests are.
        EXPECT_EQ(policy.resendsAfterLinkDrop(), expected.expiry != Expiry::tap);

        // An extension of the same class is sent on the same clock.
        const WireRequestPolicy twin = ext(withExpiry(expected.expiry));
        EXPECT_EQ(twin.resendWindow(), policy.resendWindow());
        EXPECT_EQ(twin.resendInterval(), policy.resendInterval());
        EXPECT_EQ(twin.resendsAfterLinkDrop(), policy.resendsAfterLinkDrop());
    }
}

TEST(WireRequestPolicy, ExtensionAnswersGetTheVariantLifetimeAndAMargin) {
    WireVariantDescriptor descriptor = testing::rigPan();
    descriptor.answerLifetime = 30;
    // 30 from the descriptor plus the margin of 5. The argument in the next call changes nothing,
    // unlike for a built-in kind.
    EXPECT_EQ(ext(descriptor).answerLifetime(), 35);
    EXPECT_EQ(ext(descriptor).answerLifetime(10), 35);
}

TEST(WireRequestPolicy, ShouldResend) {
    struct Case {
        const char* what;
        WireRequestPolicy policy;
        bool linkDropped;
        // Waives the interval since the last send, but neither the window nor the rule for taps
        // after a link drop.
        bool immediate;
        double sinceFirst;
        double sinceLast;
        bool resend;
    };
    // Stands for a first send that was never timed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The window excludes its end and the interval includes it: for go, 1.9 after the first send
    // is inside and 2.0 is over, while exactly 0.5 after the last send is enough. The setMute rows
    // at 19 and 20 show that the immediate flag skips the interval of 4 but cannot extend the
    // window of 20. A negative or NaN time since the first send refuses the resend, so a bad clock
    // cannot keep a request going.
    const Case cases[] = {
        {"go inside its window, interval passed", v1(Kind::go), false, false, 1.9, 0.6, true},
        {"go at the end of its window", v1(Kind::go), false, false, 2.0, 0.6, false},
        {"go exactly one interval after the last send", v1(Kind::go), false, false, 1.0, 0.5, true},
        {"go within the interval", v1(Kind::go), false, false, 1.0, 0.4, false},
        {"go within the interval, link back", v1(Kind::go), false, true, 1.0, 0.0, true},
        {"go after a link drop", v1(Kind::go), true, false, 1.0, 0.6, true},
        {"go after a link drop, window over", v1(Kind::go), true, true, 2.0, 0.6, false},
        {"setMute within the interval", v1(Kind::setMute), false, false, 19, 3, false},
        {"setMute within the interval, link back", v1(Kind::setMute), false, true, 19, 3, true},
        {"setMute at the end of its window", v1(Kind::setMute), false, true, 20, 5, false},
        {"touch after a link drop", v1(Kind::touch), true, true, 0, 1, false},
        {"touch after a link drop, interval passed", v1(Kind::touch), true, false, 0.6, 0.6, false},
        {"touch without a drop", v1(Kind::touch), false, false, 0.6, 0.6, true},
        {"clock gone backwards", v1(Kind::setMute), false, true, -0.1, 5, false},
        {"no first-send time", v1(Kind::setMute), false, true, nan, 5, false},
        {"durable extension late in its window", ext(withExpiry(Expiry::durable)), false, false, 19.9, 4, true},
        {"durable extension after its window", ext(withExpiry(Expiry::durable)), false, true, 20, 4, false},
        {"tap extension after a link drop", ext(withExpiry(Expiry::tap)), true, true, 0.1, 1, false},
        {"cue extension after a link drop", ext(withExpiry(Expiry::cue)), true, false, 1.5, 0.5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.policy.shouldResend(c.linkDropped, c.immediate, c.sinceFirst, c.sinceLast), c.resend) << c.what;
    }
}

const WireBeatPosition policyPosition{
    .timelineRevision = "rev:1", .step = 4, .currentBeatId = "b1", .nextBeatId = "b2"};
// Applied without a position, the form for commands that do not move the beat.
const WireOutcome policyAppliedWithout{WireOutcome::Applied{}};
const WireOutcome policyAppliedAt{WireOutcome::Applied{policyPosition}};
const WireOutcome policyRejected{WireOutcome::Rejected{WireRejection::make(WireRejection::Code::busy, "Busy")}};
const WireOutcome policyDeclined{
    WireOutcome::Declined{"b2", WireDecline::make(WireDecline::Code::unreachable, "Lift")}};

TEST(WireRequestPolicy, PermitsTheAnswersTheCommandAllows) {
    // Differs from the sample variant in two ways: its answers must tell the new position, and it
    // may be declined.
    WireVariantDescriptor moving = testing::rigPan();
    moving.movesBeat = true;
    moving.permittedOutcomes.insert(WireOutcomeKind::declined);
    struct Case {
        const char* what;
        WireRequestPolicy policy;
        // A reference, so the outcome has to outlive the table; the constants above last for the
        // whole program.
        const WireOutcome& outcome;
        bool permitted;
    };
    // An applied answer must carry a position exactly when the command moves the beat, so both a
    // missing and a surplus position are refused. Of the built-in kinds, go follows the moving
    // rule and setMute the other. Declined passes only where the descriptor lists it.
    const Case cases[] = {
        {"applied, still variant", ext(testing::rigPan()), policyAppliedWithout, true},
        {"applied with a position, still variant", ext(testing::rigPan()), policyAppliedAt, false},
        {"rejected, still variant", ext(testing::rigPan()), policyRejected, true},
        {"declined, not listed", ext(testing::rigPan()), policyDeclined, false},
        {"applied without a position, moving variant", ext(moving), policyAppliedWithout, false},
        {"applied with a position, moving variant", ext(moving), policyAppliedAt, true},
        {"declined, listed", ext(moving), policyDeclined, true},
        {"go applied with a position", v1(Kind::go), policyAppliedAt, true},
        {"go applied without one", v1(Kind::go), policyAppliedWithout, false},
        {"setMute applied", v1(Kind::setMute), policyAppliedWithout, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.policy.permits(c.outcome), c.permitted) << c.what;
}

TEST(WireReceipt, ExtensionAnswersTheVariantDoesNotPermitBecomeFailures) {
    const WireExtensionCommandRequest request{testing::rigTableName, "cmd-3", {"rigPan", {}}};
    // A permitted outcome goes into the receipt unchanged.
    EXPECT_EQ(WireReceipt::forExtensionRequest(request, testing::rigPan(), policyRejected),
              (WireReceipt{"cmd-3", policyRejected}));

    // The sample variant does not list declined, so the outcome is replaced by a rejection with
    // the code failed. The command ID is kept, so the answer can still be matched to its request.
    const WireReceipt refused = WireReceipt::forExtensionRequest(request, testing::rigPan(), policyDeclined);
    EXPECT_EQ(refused.commandID, "cmd-3");
    EXPECT_EQ(refused.outcome,
              (WireOutcome{WireOutcome::Rejected{
                  WireRejection{WireRejection::Code::failed, "The phone gave an invalid answer; check the phone"}}}));
}

TEST(WireCommandTransportPolicy, KeepsNearbyOnlyCommandsOffTheRelay) {
    const WireRejection nearbyOnly{WireRejection::Code::unauthorized, "Available nearby, not over the relay"};
    // Written out here rather than asked of the policy, so a kind that moves in or out of the
    // group fails the loop below.
    const std::set<Kind> nearbyOnlyKinds{Kind::keyboard, Kind::touch, Kind::streamStart, Kind::streamStop,
                                         Kind::streamQuality};
    for (Kind kind : allCases<Kind>()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        const bool expected = nearbyOnlyKinds.contains(kind);
        EXPECT_EQ(WireCommandTransportPolicy::isNearbyOnlyKind(kind), expected);
        // The second argument says whether the command would go over the relay. With false, as
        // checked next, even a nearby-only kind is not refused.
        EXPECT_EQ(WireCommandTransportPolicy::refusalForKind(kind, true),
                  expected ? std::optional(nearbyOnly) : std::nullopt);
        EXPECT_EQ(WireCommandTransportPolicy::refusalForKind(kind, false), std::nullopt);
    }

    // Extensions are judged by their descriptor and not by a list of kinds, but they get the same
    // rejection as the built-in ones.
    EXPECT_EQ(WireCommandTransportPolicy::refusalForExtension(testing::rigFeed(), true), nearbyOnly);
    EXPECT_EQ(WireCommandTransportPolicy::refusalForExtension(testing::rigFeed(), false), std::nullopt);
    EXPECT_EQ(WireCommandTransportPolicy::refusalForExtension(testing::rigPan(), true), std::nullopt);
    const WireVariantDescriptor pan = testing::rigPan();
    // Takes everything from the sample except the two flags: media is on and nearby-only is
    // explicitly off. A refusal can therefore come only from make turning the second flag on.
    const WireVariantDescriptor media =
        WireVariantDescriptor::make(pan.kind, pan.requiresFeature, pan.allowedSenders, pan.maxBytes, pan.fields, true,
                                    false, pan.expiry, pan.answerLifetime, pan.permittedOutcomes, pan.movesBeat);
    // A variant that carries media is nearby-only whatever it was given.
    EXPECT_TRUE(media.lanOnly);
    EXPECT_EQ(WireCommandTransportPolicy::refusalForExtension(media, true), nearbyOnly);
}

}  // namespace
}  // namespace vesk
