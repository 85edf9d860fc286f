/*
 * Feeds frames, closes and ticks into an engine whose links are installed directly, without
 * discovery or a dialer, and checks what they do to the phone's row, the command ledger, the
 * rundown cache, pending seeks and known relay devices. A frame goes from the fake channel through
 * the handler the engine set on it into the phone's session, and the effects are then applied to
 * the row. Each step sets the clock first, because last-heard times, silence and recovery are
 * measured on it. The tests use the access class to install links, apply effects and read internal
 * tables.
 */
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/RelayDeviceTestSigner.hpp"
#include "support/TestEngine.hpp"
#include "support/WireCommandSamples.hpp"

#include "OperatorTrust/P256SigningIdentity.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using Effect = PeerSession::Effect;

PhoneID linkEventsLan(std::string value) {
    return PhoneID{PhoneID::Route::lan, std::move(value)};
}

PhoneID linkEventsRelay(std::string value) {
    return PhoneID{PhoneID::Route::relay, std::move(value)};
}

// The engine's initializer reads clock and scheduler, so both have to be declared before it:
// members are initialized in order of declaration.
struct LinkEventsRig {
    std::shared_ptr<testing::CountingControllerClock> clock = std::make_shared<testing::CountingControllerClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ControllerCore> engine = testing::makeTestEngine(clock, [this](ControllerCore::Parts& parts) {
        parts.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::hours(1000)); };
        parts.scheduler = scheduler;
    });

    // A phone linked at `seconds`, its session started, nothing heard yet.
    std::shared_ptr<testing::FakeLinkChannel> link(const PhoneID& phone, double seconds) {
        // The clock is set first so that it agrees with the instant given to addLink(). After this
        // the engine has set its handler on the channel and sent its own hello.
        clock->set(seconds);
        auto channel = std::make_shared<testing::FakeLinkChannel>();
        Access::addLink(*engine, phone, channel, ControllerInstant(seconds));
        return channel;
    }
    // A frame the phone sends at `seconds`, through its channel, in a turn of its own.
    void frame(testing::FakeLinkChannel& channel, WireFrame frame, double seconds) {
        clock->set(seconds);
        channel.deliver(LinkEvent::frame(std::move(frame)));
        // Lets work that is due at once run before the caller looks at the results.
        scheduler->advance(0);
    }
    void hello(testing::FakeLinkChannel& channel, const PhoneID& phone, const std::string& name, double seconds) {
        this->frame(channel, WireFrame{WireFrame::Hello{testing::phoneHelloFor(phone.value, name)}}, seconds);
    }
    void state(testing::FakeLinkChannel& channel, WireState state, double seconds) {
        this->frame(channel, WireFrame{WireFrame::State{std::move(state)}}, seconds);
    }
    void tickAt(double seconds) {
        clock->set(seconds);
        engine->tick();
    }
    // Throws when the phone has no row, so a missing row ends the test instead of reading as some
    // default status.
    const PhoneSnapshot& row(const PhoneID& phone) const { return Access::rows(*engine).at(phone); }
};

// Revision and step together say where the phone is in the timeline. The seek test varies them one
// at a time, while seq rises with each state a test sends.
WireState linkEventsState(std::int64_t seq, std::string revision, std::int64_t step, std::string name = "Alpha") {
    return WireState{.stateSeq = seq,
                     .deviceName = std::move(name),
                     .timelineRevision = std::move(revision),
                     .step = step,
                     .surface = "messages"};
}

// One page of a rundown of `total` beats named b0, b1, …; pages hold 64 beats.
WireFrame linkEventsPage(const std::string& revision, std::int64_t total, std::int64_t offset) {
    std::vector<WireBeatSummary> beats;
    // The last page stops at the total. With 66 beats, offset 0 gives b0 to b63 and offset 64
    // gives b64 and b65.
    for (std::int64_t n = offset; n < std::min<std::int64_t>(total, offset + 64); ++n) {
        beats.push_back(WireBeatSummary::make("b" + std::to_string(n), "message", "Beat", std::nullopt, false, 40));
    }
    return WireFrame{WireFrame::Rundown{WireRundownPage::make(revision, "Scene", total, offset, std::move(beats))}};
}

WireFrame linkEventsReceipt(std::string id) {
    return WireFrame{WireFrame::CommandReceipt{
        WireReceipt{.commandID = std::move(id), .outcome = WireOutcome{WireOutcome::Applied{std::nullopt}}}}};
}

// Follows one phone from link to receipts. The hello moves the row to Syncing and the first state
// to Connected. A rundown is cached when its last page is in, but shows on the row only once the
// phone reports that it plays that revision.
TEST(ControllerCoreLinkEvents, ScriptedPhoneSessionDrivesRowAndLedger) {
    LinkEventsRig rig;
    const PhoneID phone = linkEventsLan("A");
    auto channel = rig.link(phone, 10);
    ASSERT_EQ(channel->sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<WireFrame::Hello>(channel->sent[0].value)) << "the controller's hello first";

    rig.hello(*channel, phone, "Alpha", 10.5);
    EXPECT_EQ(rig.row(phone).status, PhoneLinkStatus{PhoneLinkStatus::Syncing{}});
    EXPECT_EQ(rig.row(phone).hello, testing::phoneHelloFor("A", "Alpha"));
    EXPECT_EQ(rig.row(phone).lastSeen, ControllerInstant(10.5));

    // Two rundown pages of revision rev-2 arrive before the phone plays it.
    rig.state(*channel, linkEventsState(1, "rev-1", 1, "  Alpha on set \n"), 11);
    EXPECT_EQ(rig.row(phone).status, PhoneLinkStatus{PhoneLinkStatus::Connected{}});
    // The name is sent with spaces and a line break around it and is stored trimmed.
    EXPECT_EQ(rig.row(phone).lastStateName, "Alpha on set");
    rig.frame(*channel, linkEventsPage("rev-2", 66, 0), 11.2);
    EXPECT_TRUE(Access::rundowns(*rig.engine).empty()) << "an incomplete rundown is not cached";
    rig.frame(*channel, linkEventsPage("rev-2", 66, 64), 11.4);
    ASSERT_EQ(Access::rundowns(*rig.engine).size(), 1u);
    EXPECT_FALSE(rig.row(phone).rundown.has_value()) << "cached, but the phone plays another revision";
    rig.state(*channel, linkEventsState(2, "rev-2", 1), 11.6);
    ASSERT_TRUE(rig.row(phone).rundown.has_value());
    EXPECT_EQ(rig.row(phone).rundown->beats.size(), 66u);
    EXPECT_EQ(rig.engine->phones().value().at(0).rundown, rig.row(phone).rundown) << "published";

    // A receipt settles its record; one for an unknown command leaves a diagnostic once.
    auto& ledger = Access::ledger(*rig.engine);
    // Enters a record for the command without sending anything, so that the receipt that follows
    // has something to settle.
    ledger.initForCommand(
        WireCommandRequest{.id = "MUTE-1", .command = testing::sampleCommand(WireCommandKind::setMute)}, phone, Uuid(),
        ControllerInstant(12));
    rig.frame(*channel, linkEventsReceipt("MUTE-1"), 12.3);
    EXPECT_TRUE(std::holds_alternative<CommandReceiptState::Applied>(ledger.record("MUTE-1").value()->state.value));
    EXPECT_EQ(rig.engine->phones().value().at(0).recentCommands.back()->id, "MUTE-1");
    rig.frame(*channel, linkEventsReceipt("NOPE"), 12.4);
    // The second unknown receipt adds no line, so a phone that keeps sending them cannot flood the
    // diagnostics. It still counts as a sign of life: lastSeen moves on to 12.5.
    rig.frame(*channel, linkEventsReceipt("NOPE-2"), 12.5);
    ASSERT_EQ(rig.engine->diagnostics().value().size(), 1u);
    EXPECT_EQ(rig.engine->diagnostics().value()[0].message, "Alpha answered an unknown command (NOPE).");
    EXPECT_EQ(rig.row(phone).lastSeen, ControllerInstant(12.5));
}

// Of four effects the first is carried out, the second closes the link, and the last two must be
// dropped. Otherwise a second ping would go out and the closed phone would be shown as operable.
TEST(ControllerCoreLinkEvents, EffectsAfterACloseAreNotApplied) {
    LinkEventsRig rig;
    const PhoneID phone = linkEventsLan("A");
    auto channel = rig.link(phone, 0);
    // Removes the controller's hello, so the count below covers the pings alone.
    channel->sent.clear();
    const WireFrame ping{WireFrame::Ping{}};
    Access::applyEffects(*rig.engine,
                         {Effect{Effect::Send{ping}}, Effect{Effect::Close{PeerSessionClose::dead()}},
                          Effect{Effect::Send{ping}}, Effect{Effect::BecameOperable{}}},
                         phone, ControllerInstant(0));
    EXPECT_EQ(channel->sent.size(), 1u);
    EXPECT_TRUE(channel->cancelled);
    EXPECT_FALSE(channel->handler) << "the handler is cleared before the channel is cancelled";
    EXPECT_TRUE(Access::links(*rig.engine).empty());
    EXPECT_EQ(rig.row(phone).status, PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}}) << "operable never applied";
}

TEST(ControllerCoreLinkEvents, ReplacedChannelsLateEventsAreIgnored) {
    LinkEventsRig rig;
    const PhoneID phone = linkEventsLan("A");
    auto old = rig.link(phone, 0);
    // A copy, because dropping the link clears the handler on the channel. It plays the part of
    // events that were already on their way.
    const LinkEventHandler oldHandler = old->handler;
    rig.hello(*old, phone, "Alpha", 0.5);
    Access::dropLink(*rig.engine, phone, PeerSessionClose::local("Replaced by a new connection."), true, true);
    auto current = rig.link(phone, 1);

    // What the old channel still had queued.
    rig.clock->set(1.5);
    // Both events must be recognised as coming from a channel that is no longer the phone's. If
    // the hello were applied, the new session would leave AwaitingHello; if the close were, the
    // new link would be gone.
    oldHandler(LinkEvent::frame(WireFrame{WireFrame::Hello{testing::phoneHelloFor("A", "Alpha")}}));
    oldHandler(LinkEvent::closed("gone"));
    ASSERT_EQ(Access::links(*rig.engine).size(), 1u);
    EXPECT_EQ(Access::links(*rig.engine).at(phone).session.phase(),
              PeerSession::Phase{PeerSession::Phase::AwaitingHello{}});
    EXPECT_FALSE(current->cancelled);

    // An engine that is gone drops the event too.
    const LinkEventHandler currentHandler = current->handler;
    // The handler outlives the engine here, so it has to notice that the engine is gone before it
    // touches it.
    rig.engine.reset();
    currentHandler(LinkEvent::closed(std::nullopt));
}

// Each way a link ends, the status it leaves and the line the operator reads.
TEST(ControllerCoreLinkEvents, CloseReasonsGiveTheirStatusAndSentence) {
    // An empty error or diagnostic is a check too: nothing may have been written there.
    struct Case {
        const char* what;
        std::function<void(LinkEventsRig&, testing::FakeLinkChannel&)> end;
        PhoneLinkStatus status;
        std::optional<std::string> error;
        std::optional<std::string> diagnostic;
        bool rundownKept;
    };
    const std::string protocolSentence =
        "The device broke the remote protocol (schema(body.step: not an integer)). Reconnecting.";
    const std::vector<Case> cases{
        {"end of stream",
         [](LinkEventsRig&, testing::FakeLinkChannel& c) { c.deliver(LinkEvent::closed(std::nullopt)); },
         {PhoneLinkStatus::Reconnecting{}},
         std::nullopt,
         std::nullopt,
         true},
        {"transport error",
         [](LinkEventsRig&, testing::FakeLinkChannel& c) { c.deliver(LinkEvent::closed("Connection reset by peer")); },
         {PhoneLinkStatus::Reconnecting{}},
         std::nullopt,
         std::nullopt,
         true},
        {"undecodable bytes",
         [](LinkEventsRig&, testing::FakeLinkChannel& c) {
             c.deliver(LinkEvent::undecodable(WireError::Schema{{"body.step", "not an integer"}, std::nullopt}));
         },
         {PhoneLinkStatus::Reconnecting{}},
         std::nullopt,
         "Alpha: " + protocolSentence,
         true},
        {"second hello",
         [](LinkEventsRig& r, testing::FakeLinkChannel& c) { r.hello(c, linkEventsLan("A"), "Alpha", 3); },
         {PhoneLinkStatus::Reconnecting{}},
         std::nullopt,
         "Alpha: The device broke the remote protocol (a second hello). Reconnecting.",
         true},
        {"silence",
         [](LinkEventsRig& r, testing::FakeLinkChannel&) { r.tickAt(8); },
         {PhoneLinkStatus::Reconnecting{}},
         std::nullopt,
         std::nullopt,
         true},
        {"stop",
         [](LinkEventsRig& r, testing::FakeLinkChannel&) { r.engine->stop(); },
         {PhoneLinkStatus::Failed{"Remote control stopped."}},
         "Alpha: Remote control stopped.",
         "Alpha: Remote control stopped.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkEventsRig rig;
        const PhoneID phone = linkEventsLan("A");
        auto channel = rig.link(phone, 0);
        rig.hello(*channel, phone, "Alpha", 1);
        rig.state(*channel, linkEventsState(1, "rev-1", 1), 1.5);
        // The last frame before the end is heard at 2. In the silence case the tick at 8 therefore
        // finds exactly 6 s without a sign of life, which is enough to drop the link.
        rig.frame(*channel, linkEventsPage("rev-1", 1, 0), 2);
        ASSERT_EQ(Access::rundowns(*rig.engine).size(), 1u);
        rig.clock->set(2.5);
        c.end(rig, *channel);
        EXPECT_TRUE(Access::links(*rig.engine).empty());
        EXPECT_TRUE(channel->cancelled);
        EXPECT_EQ(rig.row(phone).status, c.status);
        EXPECT_FALSE(rig.row(phone).state.has_value());
        EXPECT_EQ(rig.engine->lastError().value(), c.error);
        if (c.diagnostic) {
            // One line for one close, so the reason is not reported twice on its way through the
            // engine.
            ASSERT_EQ(rig.engine->diagnostics().value().size(), 1u);
            EXPECT_EQ(rig.engine->diagnostics().value()[0].message, *c.diagnostic);
        } else {
            EXPECT_TRUE(rig.engine->diagnostics().value().empty());
        }
        EXPECT_EQ(Access::rundowns(*rig.engine).size(), c.rundownKept ? 1u : 0u);
    }

    // A session that gives up on the phone: not kept, the planner holds it.
    LinkEventsRig rig;
    const PhoneID phone = linkEventsLan("A");
    auto channel = rig.link(phone, 0);
    // Both version arguments lie one above the controller's own version. Trying again cannot help,
    // so the row fails and the planner holds the phone with the same sentence the operator reads.
    WireHello newer = WireHello::make(WireRole::phone, "A", "Alpha", "ios", "9.0", {}, std::nullopt,
                                      WireProtocol::protocolVersion() + 1, WireProtocol::protocolVersion() + 1);
    rig.frame(*channel, WireFrame{WireFrame::Hello{newer}}, 1);
    const std::string newerSentence =
        "That device has a newer VeskPlayer. Update VeskController (Help \u203a VeskController Website).";
    EXPECT_EQ(rig.row(phone).status, PhoneLinkStatus{PhoneLinkStatus::Failed{newerSentence}});
    EXPECT_EQ(rig.engine->lastError().value(), "VeskPlayer: " + newerSentence) << "no name heard yet";
    EXPECT_EQ(rig.engine->lastErrorPhone(), phone);
    EXPECT_EQ(Access::planner(*rig.engine).hold("A"),
              std::optional<LANReconnectPlanner::Hold>(LANReconnectPlanner::Failed{newerSentence}));
}

TEST(ControllerCoreLinkEvents, SilenceCountsFromWhenBytesArrivedNotFromWhenTheyWereRead) {
    LinkEventsRig rig;
    const PhoneID phone = linkEventsLan("A");
    auto channel = rig.link(phone, 0);
    rig.hello(*channel, phone, "Alpha", 1);
    rig.state(*channel, linkEventsState(1, "rev-1", 1), 1.5);
    // The phone's ping came at 6.5, but the main thread was held until 8:
    // the bytes wait in the socket when the late tick runs.
    channel->unreadInput = true;
    // The last frame came at 1.5, so 6.5 s have passed and the 6 s limit is exceeded. The link is
    // kept only because the channel reports input that has not been read yet.
    rig.tickAt(8);
    ASSERT_EQ(Access::links(*rig.engine).size(), 1u) << "dropped for this process's own delay";
    EXPECT_FALSE(channel->cancelled);
    // Read at last; the phone then goes silent for good. Its silence counts
    // from the tick that saw its bytes waiting.
    channel->unreadInput = false;
    // Counted from 8, this is 5.5 s of silence and the link stays; at 14 it is 6 s and the link
    // goes.
    rig.tickAt(13.5);
    EXPECT_EQ(Access::links(*rig.engine).size(), 1u);
    rig.tickAt(14);
    EXPECT_TRUE(Access::links(*rig.engine).empty());
    EXPECT_TRUE(channel->cancelled);
}

// The phone is last heard at 100. The link falls at 106 after 6 s of silence, but the 25 s
// recovery window counts from 100, so the row is still Reconnecting at 124.5 and goes Offline at
// 125.
TEST(ControllerCoreLinkEvents, NearbyPhoneNotBackWithinTheRecoveryWindowGoesOffline) {
    LinkEventsRig rig;
    const PhoneID phone = linkEventsLan("A");
    auto channel = rig.link(phone, 90);
    rig.hello(*channel, phone, "Alpha", 95);
    rig.state(*channel, linkEventsState(1, "rev-1", 1), 100);
    rig.tickAt(105.5);
    ASSERT_EQ(Access::links(*rig.engine).size(), 1u);
    rig.tickAt(106);
    EXPECT_TRUE(Access::links(*rig.engine).empty()) << "6 s of silence";
    EXPECT_EQ(Access::lanRecoveryStarted(*rig.engine).at("A"), ControllerInstant(100)) << "from when last heard";
    // Ticks in small steps keep this from looking like a pause of the application, which the
    // second half of the test brings about with one long gap.
    for (double t = 106.5; t <= 124.5; t += 0.5) rig.tickAt(t);
    EXPECT_EQ(rig.row(phone).status, PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
    rig.tickAt(125);
    // Last seen 25 s before the wall clock's now.
    const auto lastSeen = std::chrono::system_clock::time_point(std::chrono::hours(1000)) - std::chrono::seconds(25);
    // The Offline status carries a wall clock time, so the 25 s measured on the controller clock
    // are taken off the fixed wall clock.
    EXPECT_EQ(rig.row(phone).status, PhoneLinkStatus{PhoneLinkStatus::Offline{lastSeen}});
    EXPECT_EQ(rig.engine->phones().value().at(0).status, rig.row(phone).status);

    // A pause of the whole application counts the window from the resumption.
    LinkEventsRig paused;
    auto other = paused.link(phone, 90);
    paused.hello(*other, phone, "Alpha", 95);
    paused.state(*other, linkEventsState(1, "rev-1", 1), 100);
    paused.tickAt(100);
    // A gap of 200 s between two ticks. Counted from 100 the phone would be far past its window;
    // counted from 300 it has used 24.5 s by the last tick and is still Reconnecting.
    paused.tickAt(300);
    EXPECT_EQ(Access::lanRecoveryStarted(*paused.engine).at("A"), ControllerInstant(300));
    for (double t = 300.5; t <= 324.5; t += 0.5) paused.tickAt(t);
    EXPECT_EQ(paused.row(phone).status, PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
}

// A queued seek refers to the position the phone was at, so it may not outlive a change of step or
// revision. A state that changes just the name leaves it alone.
TEST(ControllerCoreLinkEvents, NewPositionDropsPendingMapsSeek) {
    LinkEventsRig rig;
    const PhoneID phone = linkEventsLan("A");
    auto channel = rig.link(phone, 0);
    rig.hello(*channel, phone, "Alpha", 0);
    rig.state(*channel, linkEventsState(1, "rev-1", 1), 0);
    auto& seeks = Access::mapsSeeks(*rig.engine);
    seeks.queueSeek(phone, 0.3, ControllerInstant(0));

    rig.state(*channel, linkEventsState(2, "rev-1", 1, "Alpha renamed"), 0.2);
    EXPECT_TRUE(seeks.pending.contains(phone)) << "same revision and step";
    rig.state(*channel, linkEventsState(3, "rev-1", 2), 0.4);
    EXPECT_FALSE(seeks.pending.contains(phone)) << "a new step";

    seeks.beginDrag(phone, ControllerInstant(0.5));
    seeks.queueSeek(phone, 0.6, ControllerInstant(0.5));
    // The step stays 2 and only the revision changes, which is enough. The entry remains because
    // the operator is still dragging, but the progress queued for the old revision is cleared.
    rig.state(*channel, linkEventsState(4, "rev-2", 2), 0.6);
    ASSERT_TRUE(seeks.pending.contains(phone));
    EXPECT_TRUE(seeks.pending.at(phone).dragging);
    EXPECT_FALSE(seeks.pending.at(phone).progress.has_value()) << "a drag keeps going but loses its position";

    Access::dropLink(*rig.engine, phone, PeerSessionClose::dead(), true, false);
    EXPECT_FALSE(seeks.pending.contains(phone)) << "a dropped link takes its seek along";
}

// A relay phone proves a device key; one that claims a nearby device's id
// with another key stays a device of its own.
TEST(ControllerCoreLinkEvents, RelayDeviceProofsAgainstNearbyKeys) {
    LinkEventsRig rig;
    const RelayClaim claim{.code = "ABCDEF012345", .peerId = "controller-1", .token = "secret"};
    // Two signers under the same device id with different keys, for the case where a peer claims
    // an id that belongs to another key.
    const RelayDeviceTestSigner phoneKey("DEVICE-1", 7);
    const RelayDeviceTestSigner otherKey("DEVICE-1", 9);
    const auto helloWith = [&](const RelayDeviceTestSigner& signer, const std::string& peer) {
        WireHello hello = testing::phoneHelloFor(peer, "Relay");
        // The proof travels in the hello's features and covers the room code, the controller's
        // peer id and the phone's own peer id. Made for "peer-2", it is worth nothing when
        // "peer-1" presents it.
        hello.features = RelayDeviceProof::make(signer, claim.code, claim.peerId, peer)->encodedFields();
        return hello;
    };
    const PhoneID relay = linkEventsRelay("peer-1");
    Access::addRow(*rig.engine, relay, PhoneLinkStatus{PhoneLinkStatus::Connected{}});

    // No proof, a proof for another seat: nothing is known of the peer.
    Access::applyRelayDeviceProof(*rig.engine, claim, "peer-1", testing::phoneHelloFor("peer-1", "Relay"));
    EXPECT_TRUE(Access::relayDevices(*rig.engine).empty());
    Access::applyRelayDeviceProof(*rig.engine, claim, "peer-1", helloWith(phoneKey, "peer-2"));
    EXPECT_TRUE(Access::relayDevices(*rig.engine).empty());

    Access::applyRelayDeviceProof(*rig.engine, claim, "peer-1", helloWith(phoneKey, "peer-1"));
    ASSERT_TRUE(Access::relayDevices(*rig.engine).contains("peer-1"));
    // The row takes over the device id when the engine publishes, so this has to run before
    // physicalDeviceID is checked, here and again further down.
    rig.engine->publish();
    EXPECT_EQ(rig.row(relay).physicalDeviceID, "DEVICE-1");

    // The nearby adoption proves the same key in compressed form: still one device.
    const Bytes x963 = phoneKey.publicKey();
    Bytes compressed(x963.begin(), x963.begin() + 33);
    // The first 33 bytes are the prefix and the X coordinate. In compressed form the prefix holds
    // the parity of Y, which the last byte of the full key gives: an even byte makes 0x02, an odd
    // one 0x03.
    compressed[0] = static_cast<std::uint8_t>(0x02 | (x963.back() & 1));
    Access::proveNearbyKey(*rig.engine, "DEVICE-1", compressed);
    // The key is the same in another encoding. A plain comparison of the bytes would see two keys,
    // drop the peer's entry and write a diagnostic.
    EXPECT_TRUE(Access::relayDevices(*rig.engine).contains("peer-1"));
    EXPECT_TRUE(rig.engine->diagnostics().value().empty());

    // Another key under that device id is a device of its own.
    Access::applyRelayDeviceProof(*rig.engine, claim, "peer-1", helloWith(otherKey, "peer-1"));
    // The mismatch takes away the earlier proof as well, so the row loses its physical device, and
    // the operator gets one line about it.
    EXPECT_TRUE(Access::relayDevices(*rig.engine).empty());
    rig.engine->publish();
    EXPECT_FALSE(rig.row(relay).physicalDeviceID.has_value());
    ASSERT_EQ(rig.engine->diagnostics().value().size(), 1u);
    EXPECT_EQ(rig.engine->diagnostics().value()[0].message, OperatorSentences::relayDeviceKeySentence);

    // Without a room claim (no room client) a relay hello proves nothing.
    auto channel = rig.link(relay, 40);
    // The same proof that was accepted above, now through the ordinary frame path. The hello is
    // still taken and the session goes on to Syncing, but no device is recorded for the peer.
    rig.frame(*channel, WireFrame{WireFrame::Hello{helloWith(phoneKey, "peer-1")}}, 41);
    EXPECT_EQ(rig.row(relay).status, PhoneLinkStatus{PhoneLinkStatus::Syncing{}});
    EXPECT_TRUE(Access::relayDevices(*rig.engine).empty());
}

}  // namespace
}  // namespace vesk
