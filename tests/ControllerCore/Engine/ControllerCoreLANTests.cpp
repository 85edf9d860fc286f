/*
 * Drives a ControllerCore through its nearby side with a fake discovery, a dialer that waits for
 * the test, and a clock set by hand. A test pushes a snapshot into the discovery handler, the
 * engine lists the phones and dials those that are due, and the test answers through the stored
 * dial handler with an authorized link or a failure. Time-based work is driven by setting the
 * clock and then calling tick(). Results are read from the engine's public values and, through the
 * test access class, from its tables of rows, links, dials and planner state.
 */
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/NearbyAuthorizationControllerMessage.hpp"
#include "Foundation/Base64.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/TestEngine.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using Status = PhoneLinkStatus;

PhoneID lanID(std::string value) {
    return PhoneID{PhoneID::Route::lan, std::move(value)};
}

// One advertisement as discovery reports it.
struct LANTestAd {
    std::string deviceID;
    std::string name = "Phone";
    NearbyRouteLane lane = NearbyRouteLane::lanRestricted;
    // When this is empty, make() uses the display name as the service instance, so two
    // advertisements of one device under different names also differ in their instance.
    std::string service = "";
    // nullopt leaves the key out of the TXT record altogether, which is a different case from a
    // value the controller does not implement; the first discovery test covers both.
    std::optional<std::string> authProtocol = "authorizedNearbyV1";
    std::optional<std::string> videoPort = std::nullopt;
    std::string protocolVersion = "1";

    // The optional fields enter the record only when they are set, so adding a videoPort to an
    // otherwise equal advertisement yields a changed record. Several tests below depend on that
    // difference.
    LANAdvertisement make() const {
        TXTRecord record{{"deviceId", deviceID}, {"displayName", name}, {"protocolVersion", protocolVersion}};
        if (authProtocol) record[WireProtocol::txtAuthProtocolKey()] = *authProtocol;
        if (videoPort) record["videoPort"] = *videoPort;
        const std::string instance = service.empty() ? name : service;
        LANServiceEndpoint endpoint{instance, "_trellimond._tcp", "local.", {{"127.0.0.1", 4000}}};
        return LANAdvertisement(describe(LANEndpoint{endpoint}), lane, endpoint, std::move(record), name);
    }
};

// A snapshot is the whole list of what is visible now, not a change to the last one. An empty list
// therefore means that the phones seen before are gone, while browsing itself still runs.
LANDiscoverySnapshot snapshotOf(const std::vector<LANTestAd>& ads) {
    LANDiscoverySnapshot snapshot;
    snapshot.isBrowsing = true;
    for (const LANTestAd& ad : ads) snapshot.advertisements.push_back(ad.make());
    return snapshot;
}

// A dialer that keeps each dial's handler, so the test answers when it likes.
class LANTestDialer final : public LANDialer {
public:
    // The attempt is shared with the engine, so a test can count the cancels on a dial that the
    // engine has already dropped from its own table.
    struct Call {
        LANDialRequest request;
        LANDialEventHandler onEvent;
        std::shared_ptr<testing::FakeLANDialAttempt> attempt;
    };
    // Returns without calling onEvent, which leaves the dial in flight until the test answers it.
    // The attempt is copied into the record rather than moved because it is also the return value.
    std::shared_ptr<LANDialAttempt> dial(LANDialRequest request, LANDialEventHandler onEvent) override {
        auto attempt = std::make_shared<testing::FakeLANDialAttempt>();
        calls.push_back(Call{std::move(request), std::move(onEvent), attempt});
        return attempt;
    }
    // Holds the dials in the order they were made, and ended ones stay in it. Index 0 is thus
    // still the first dial after a redial, and the size counts dials made, not dials in flight.
    std::vector<Call> calls;
};

// A channel that hands over the phone's first frame as soon as it is started,
// as the framed channel does with what arrived behind the authorization.
class LANTestEagerChannel final : public LinkChannel {
public:
    LinkEventHandler onEvent() const override { return handler; }
    void setOnEvent(LinkEventHandler h) override { handler = std::move(h); }
    void start() override {
        log.push_back("start");
        // The event is delivered inside start(), before that call returns. The engine must
        // therefore have its handler set and its session in place before it starts the channel, or
        // the phone's first frame would be lost.
        if (handler && deliverOnStart) handler(*deliverOnStart);
    }
    bool send(const WireFrame& frame) override {
        // A send after cancel reports failure and leaves no trace in log or sent.
        if (cancelled) return false;
        log.push_back(std::holds_alternative<WireFrame::Hello>(frame.value) ? "hello" : "other");
        sent.push_back(frame);
        return true;
    }
    void cancel() override { cancelled = true; }

    LinkEventHandler handler;
    std::optional<LinkEvent> deliverOnStart;
    // One list for both starts and sends, so that their order relative to each other can be
    // checked.
    std::vector<std::string> log;
    std::vector<WireFrame> sent;
    bool cancelled = false;
};

// The one operator identity of these tests. sessionFor() puts it into the session, and the
// adoption test expects the same id back in the hello and in the rundown key.
const Uuid& lanTestOperator() {
    static const Uuid id = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    return id;
}

// Equal arguments give equal sessions, which lets a test compare a whole session or expect two
// connections to share a rundown key. keyByte fills all 65 bytes of the target key, so another
// value stands for a phone with another key.
NearbyOperatorCommandSession sessionFor(const std::string& deviceID, std::uint8_t keyByte = 4) {
    return NearbyOperatorCommandSession{.targetDeviceID = deviceID,
                                        .targetPublicKey = Bytes(65, keyByte),
                                        .commandSessionID = "s",
                                        .commandSessionGeneration = 1,
                                        .routeAttemptGeneration = 1,
                                        .operatorID = lanTestOperator()};
}

// Owns the engine together with the fakes it was built on. The engine is declared last, so it is
// destroyed before the rig lets go of its clock, discovery and dialer.
struct LANRig {
    std::shared_ptr<testing::CountingControllerClock> clock = std::make_shared<testing::CountingControllerClock>();
    std::shared_ptr<testing::FakeLANDiscovery> discovery = std::make_shared<testing::FakeLANDiscovery>();
    std::shared_ptr<LANTestDialer> dialer = std::make_shared<LANTestDialer>();
    std::shared_ptr<ControllerCore> engine;

    // The engine is built in the body because the lambda reads the fakes and both arguments.
    // Without a dialer a phone is listed but stays Available, where it would otherwise be dialled
    // as soon as it is seen.
    explicit LANRig(bool discoveryDeferred = false, bool withDialer = true) {
        engine = testing::makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
            // A fixed wall clock, 1000 hours after the epoch, keeps the results independent of
            // when the tests run.
            parts.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::hours(1000)); };
            parts.discovery = discovery;
            parts.dialer = withDialer ? dialer : nullptr;
            parts.excludedLANDeviceIDs = {"excluded"};
            // The rig keeps no handle to this scheduler, so the tests in this file never advance
            // it by hand and rely on direct calls and tick() instead.
            parts.scheduler = std::make_shared<ManualScheduler>();
            parts.discoveryDeferred = discoveryDeferred;
        });
    }

    // Calls the engine's handler directly, so the snapshot has been handed over when this returns.
    // Most tests use it without calling start(), which requires the handler to be in place once
    // the engine is built.
    void see(const std::vector<LANTestAd>& ads) { discovery->handler(snapshotOf(ads)); }
    // Returns null for a phone that is not listed. The pointer leads into the engine's live table,
    // so fetch it again after a step that may remove the row.
    const PhoneSnapshot* row(const std::string& id) const {
        const auto& rows = Access::rows(*engine);
        const auto it = rows.find(lanID(id));
        return it == rows.end() ? nullptr : &it->second;
    }
    // A phone that is not listed also reads as Offline here. Use row() where the difference
    // between an offline row and no row matters.
    Status status(const std::string& id) const { return row(id) ? row(id)->status : Status{Status::Offline{}}; }
    // Answers the newest dial of the device with an authorized link.
    std::shared_ptr<testing::FakeLinkChannel> authorize(const std::string& id, std::uint8_t keyByte = 4) {
        auto channel = std::make_shared<testing::FakeLinkChannel>();
        // Searches from the newest dial backwards, so that after a redial the current generation
        // is answered and not an ended one. If the device was never dialled, the returned channel
        // is attached to nothing.
        for (auto it = dialer->calls.rbegin(); it != dialer->calls.rend(); ++it) {
            if (it->request.deviceID != id) continue;
            it->onEvent(LANDialEvent::authorized(LANAuthorizedLink{channel, sessionFor(id, keyByte), "127.0.0.1", 4000}));
            break;
        }
        return channel;
    }
    // Counts ended dials too: 1 after the first sighting, 2 after one redial.
    std::size_t dialsOf(const std::string& id) const {
        return static_cast<std::size_t>(std::count_if(dialer->calls.begin(), dialer->calls.end(),
                                                      [&](const auto& call) { return call.request.deviceID == id; }));
    }
};

// Matches a part of the text, so a test can also rule out a whole family of messages by their
// common fragment.
bool hasDiagnostic(const ControllerCore& engine, const std::string& fragment) {
    const auto& lines = engine.diagnostics().value();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const ControllerDiagnostic& line) { return line.message.find(fragment) != std::string::npos; });
}

// Nine advertisements leave three grouped phones. "A" and " A\n" trim to the same id and agree on
// the name, so they form one phone with two lanes. The two for "C" carry different names and make
// a conflict. "O" is kept but marked too old, while the blank id, the excluded id and the two with
// a missing or unknown authProtocol are left out.
TEST(ControllerCoreLANDiscovery, GroupsAdvertisementsByTrimmedDeviceIDAndJudgesEachDevice) {
    LANRig rig;
    rig.see({
        {.deviceID = "A", .name = "Alpha", .lane = NearbyRouteLane::peerCapable},
        {.deviceID = " A\n", .name = "Alpha"},
        {.deviceID = "C", .name = "Cam one"},
        {.deviceID = "C", .name = "Cam two"},
        {.deviceID = "   ", .name = "Blank"},
        {.deviceID = "excluded", .name = "Excluded"},
        {.deviceID = "O", .name = "Old", .protocolVersion = "0"},
        {.deviceID = "U", .name = "Unknown", .authProtocol = std::nullopt},
        {.deviceID = "V", .name = "Future", .authProtocol = "authorizedNearbyV9"},
    });
    const auto& phones = Access::lanPhones(*rig.engine);
    ASSERT_EQ(phones.size(), 3u);
    const auto& alpha = phones.at("A");
    ASSERT_EQ(alpha.advertisements.size(), 2u);
    // The lanRestricted advertisement was reported second but has to come first in the group; the
    // dial checked at the end of this test goes out on that lane.
    EXPECT_EQ(alpha.advertisements[0].lane, NearbyRouteLane::lanRestricted);
    EXPECT_FALSE(alpha.conflict);
    EXPECT_TRUE(phones.at("C").conflict);
    EXPECT_TRUE(phones.at("O").tooOld);

    EXPECT_EQ(rig.row("A")->advertisedName, "Alpha");
    EXPECT_EQ(rig.status("C"), Status{Status::IdentityConflict{}});
    // A phone that is too old still gets a row, so the operator reads the reason on it. One
    // without a usable authProtocol gets no row and leaves just a diagnostic.
    EXPECT_EQ(rig.status("O"), Status{Status::Failed{"That device has an older VeskPlayer. Update VeskPlayer on it."}});
    EXPECT_EQ(rig.row("U"), nullptr);
    EXPECT_EQ(rig.row("excluded"), nullptr);
    // The text "(none)" stands for the absent key; a value that is present but not implemented is
    // quoted as it was advertised, as the next check shows.
    EXPECT_TRUE(hasDiagnostic(*rig.engine, "Skipped \u201cUnknown\u201d: it advertises authProtocol (none), which this "
                                           "controller does not implement. Update VeskPlayer."));
    EXPECT_TRUE(hasDiagnostic(*rig.engine, "authProtocol authorizedNearbyV9,"));

    // Only the eligible device was dialled, on its lanRestricted advertisement, as dial 1.
    ASSERT_EQ(rig.dialer->calls.size(), 1u);
    EXPECT_EQ(rig.dialer->calls[0].request.deviceID, "A");
    EXPECT_EQ(rig.dialer->calls[0].request.generation, 1u);
    EXPECT_EQ(rig.dialer->calls[0].request.advertisement.lane, NearbyRouteLane::lanRestricted);
    EXPECT_EQ(rig.status("A"), Status{Status::Connecting{}});
}

// A snapshot without a failure does not clear the line: the error set by the failing snapshot is
// still there after a good one. It concerns discovery and not a device, so no phone is attached to
// it.
TEST(ControllerCoreLANDiscovery, DiscoveryFailureStaysOnTheErrorLineUntilReplaced) {
    LANRig rig;
    LANDiscoverySnapshot failing = snapshotOf({});
    failing.failure = "no network";
    rig.discovery->handler(failing);
    EXPECT_EQ(rig.engine->lastError().value(), "Nearby discovery: no network");
    EXPECT_FALSE(rig.engine->lastErrorPhone().has_value());
    rig.see({});
    EXPECT_EQ(rig.engine->lastError().value(), "Nearby discovery: no network");
}

// Two rigs see the same kind of empty snapshot. In the first the phone is linked, and both its row
// and its link survive, since a link does not depend on the phone still being advertised. In the
// second the phone is merely Available and its row goes at once.
TEST(ControllerCoreLANDiscovery, GoneAvailablePhoneLeavesAtOnceButALinkedOneKeepsItsLink) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    rig.authorize("A");
    // With no dialer the phone stays in Available; with one it would be Connecting straight after
    // see().
    LANRig undialled(false, false);
    undialled.see({{.deviceID = "B", .name = "Bravo"}});
    ASSERT_EQ(undialled.status("B"), Status{Status::Available{}});

    rig.see({});
    undialled.see({});
    EXPECT_NE(rig.row("A"), nullptr);
    EXPECT_EQ(Access::links(*rig.engine).count(lanID("A")), 1u);
    EXPECT_EQ(undialled.row("B"), nullptr);
}

// The added videoPort makes the record differ, so the dial in flight runs on outdated data. It is
// cancelled once and the next dial carries the new record, all within the one snapshot at time 1
// and without a tick.
TEST(ControllerCoreLANDiscovery, ADialOnARecordThatChangedEndsAndTheNewRecordIsDialledAtOnce) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    ASSERT_EQ(rig.dialsOf("A"), 1u);
    rig.clock->set(1);
    rig.see({{.deviceID = "A", .name = "Alpha", .videoPort = "5000"}});
    EXPECT_EQ(rig.dialer->calls[0].attempt->cancels, 1);
    ASSERT_EQ(rig.dialsOf("A"), 2u) << "due again at once";
    EXPECT_EQ(rig.dialer->calls[1].request.advertisement.record.at("videoPort"), "5000");
    // The ended dial counts as one failure in the planner, yet that does not delay the redial
    // above.
    EXPECT_EQ(Access::planner(*rig.engine).failures("A"), 1);
}

TEST(ControllerCoreLANDiscovery, AnUnadvertisedRecoveringPhoneGoesOfflineAndComesBackWhenSeenAgain) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    auto channel = rig.authorize("A");
    rig.clock->set(10);
    channel->handler(LinkEvent::closed());
    ASSERT_EQ(rig.status("A"), Status{Status::Reconnecting{}});
    rig.see({});
    EXPECT_EQ(rig.status("A"), Status{Status::Reconnecting{}}) << "kept while recovering";
    rig.clock->set(34.5);
    rig.engine->tick();
    EXPECT_EQ(rig.status("A"), Status{Status::Reconnecting{}});
    rig.clock->set(35);
    rig.engine->tick();
    EXPECT_TRUE(rig.status("A").isOffline());
    rig.see({});
    EXPECT_TRUE(rig.status("A").isOffline()) << "an offline phone stays listed";

    rig.clock->set(50);
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    // Recovery starts afresh at 50. Had it kept the start of 10, 40 s would already have passed
    // and the phone would be past its window the moment it returned.
    EXPECT_EQ(Access::lanRecoveryStarted(*rig.engine).at("A"), ControllerInstant(50));
    // The first dial and the one on return make two, so nothing was dialled while the phone was
    // not advertised.
    EXPECT_EQ(rig.dialsOf("A"), 2u);
    EXPECT_EQ(rig.status("A"), Status{Status::Connecting{}}) << "back from offline, and dialled";
}

// Dial events are tied to the dial they belong to. The count goes on to 2 after the disconnect; if
// it began at 1 again, the late answer of the first dial would carry the same number as the
// current one.
TEST(ControllerCoreLANDialing, StaleDialEventsAreDroppedAndGenerationsCountOn) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    ASSERT_EQ(rig.dialer->calls.size(), 1u);
    // Taken before the disconnect, so that the first dial can be answered after the second has
    // begun.
    const LANDialEventHandler first = rig.dialer->calls[0].onEvent;
    // The operator ends the first dial and starts a new one.
    rig.engine->disconnectPhone(lanID("A"));
    EXPECT_EQ(rig.dialer->calls[0].attempt->cancels, 1);
    EXPECT_TRUE(Access::dials(*rig.engine).empty());
    rig.engine->reconnectPhone(lanID("A"));
    ASSERT_EQ(rig.dialer->calls.size(), 2u);
    EXPECT_EQ(rig.dialer->calls[1].request.generation, 2u);

    // The late answer of the first dial can never install a link.
    first(LANDialEvent::authorized(
        LANAuthorizedLink{std::make_shared<testing::FakeLinkChannel>(), sessionFor("A"), "127.0.0.1", 4000}));
    first(LANDialEvent::failed(LANDialFailure::transport("late")));
    EXPECT_TRUE(Access::links(*rig.engine).empty());
    EXPECT_EQ(Access::dials(*rig.engine).at("A").generation, 2u);
    EXPECT_EQ(Access::dials(*rig.engine).at("A").attempt, rig.dialer->calls[1].attempt)
        << "the returned attempt replaces the placeholder";
}

// The eager channel delivers the phone's hello from inside start(). The row can reach Syncing only
// if the session was ready to take that frame by then, so this test fixes the order: send the
// controller's hello, then start.
TEST(ControllerCoreLANDialing, AdoptionSendsTheHelloFirstAndStartsTheSession) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    auto channel = std::make_shared<LANTestEagerChannel>();
    channel->deliverOnStart = LinkEvent::frame(WireFrame{WireFrame::Hello{testing::phoneHelloFor("A", "Alpha")}});
    rig.dialer->calls[0].onEvent(
        LANDialEvent::authorized(LANAuthorizedLink{channel, sessionFor("A"), "127.0.0.1", 4000}));

    // A lower bound, since the test fixes the first two entries and leaves open what may follow
    // them.
    ASSERT_GE(channel->log.size(), 2u);
    EXPECT_EQ(channel->log[0], "hello") << "the controller's hello goes out before the channel starts";
    EXPECT_EQ(channel->log[1], "start");
    const auto* hello = std::get_if<WireFrame::Hello>(&channel->sent.front().value);
    ASSERT_NE(hello, nullptr);
    // The controller introduces itself with the operator id taken from the authorized session, in
    // upper case, and the rundown key below uses the same text.
    EXPECT_EQ(hello->hello.deviceId, lanTestOperator().upperText());
    EXPECT_EQ(hello->hello.role, WireRole::controller);
    EXPECT_EQ(hello->hello.deviceName, "Desk");

    const auto& link = Access::links(*rig.engine).at(lanID("A"));
    EXPECT_EQ(link.rundownKey.operatorID, lanTestOperator().upperText());
    // The authority is the Base64 text of the phone's public key, here 65 bytes of value 4 from
    // sessionFor(). A rundown is thereby bound to the operator and the phone's key.
    EXPECT_EQ(link.rundownKey.authority, Base64::encode(Bytes(65, 4)));
    EXPECT_EQ(link.host, "127.0.0.1");
    EXPECT_TRUE(channel->handler);
    EXPECT_TRUE(Access::dials(*rig.engine).empty());
    EXPECT_EQ(rig.status("A"), Status{Status::Syncing{}}) << "the phone's hello, handed over at start, was taken";
}

// Without an operatorID in the session the engine may not adopt the link: it cancels the channel,
// sets no handler and sends no hello. The reason goes both to the row and to the error line, where
// the phone's name is put in front.
TEST(ControllerCoreLANDialing, ALinkWithoutTheOperatorsProvenIdentityIsRefusedAndHeld) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    auto channel = std::make_shared<testing::FakeLinkChannel>();
    NearbyOperatorCommandSession unproven = sessionFor("A");
    unproven.operatorID.reset();
    rig.dialer->calls[0].onEvent(LANDialEvent::authorized(LANAuthorizedLink{channel, unproven, "127.0.0.1", 4000}));

    const std::string sentence =
        "The connection did not prove this controller's identity to the device, so nothing was sent. Reconnect.";
    EXPECT_TRUE(channel->cancelled);
    EXPECT_FALSE(channel->handler);
    EXPECT_TRUE(channel->sent.empty());
    EXPECT_TRUE(Access::links(*rig.engine).empty());
    EXPECT_EQ(rig.status("A"), Status{Status::Failed{sentence}});
    EXPECT_EQ(rig.engine->lastError().value(), "Alpha: " + sentence);
    EXPECT_EQ(rig.engine->lastErrorPhone(), lanID("A"));

    // The hold does not run out. Neither 60 s, nor a tick, nor a new sighting leads to another
    // dial, and just the operator's reconnect releases it.
    rig.clock->set(60);
    rig.engine->tick();
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    EXPECT_EQ(rig.dialsOf("A"), 1u) << "not dialled again until the operator reconnects";
    rig.engine->reconnectPhone(lanID("A"));
    EXPECT_EQ(rig.dialsOf("A"), 2u);
}

// Adopts a second link directly, without a dial, while the first is live. The first channel loses
// its handler and is cancelled, and the operator sees neither an error nor a diagnostic.
TEST(ControllerCoreLANDialing, ANewerConnectionReplacesTheLinkQuietlyAndKeepsTheRundown) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    auto first = rig.authorize("A");
    const RundownKey key = Access::links(*rig.engine).at(lanID("A")).rundownKey;
    // Stores a rundown under the first link's key. The second session has the same operator and
    // the same phone key, hence the same rundown key, so the entry must still be there after the
    // swap.
    rig.engine->updateRundownOrder(key, PhoneRundown{});
    // Cleared so that an error found below can only come from the replacement.
    rig.engine->setLastError(std::nullopt);

    Access::adoptLANLink(*rig.engine, std::make_shared<testing::FakeLinkChannel>(), lanID("A"), sessionFor("A"),
                         "127.0.0.1");
    EXPECT_TRUE(first->cancelled);
    EXPECT_FALSE(first->handler);
    EXPECT_EQ(Access::rundowns(*rig.engine).count(key), 1u);
    EXPECT_FALSE(rig.engine->lastError().value().has_value());
    EXPECT_FALSE(hasDiagnostic(*rig.engine, "Replaced"));
    EXPECT_EQ(Access::links(*rig.engine).size(), 1u);
}

// A advertises a video port and B does not. The port alone is enough for supportsPreview and, on
// the linked phone, for canPreview, but a route is handed out only after the phone's hello and
// first state have taken the session past syncing.
TEST(ControllerCoreLANDialing, PreviewRouteNeedsALiveSessionAHostAndAVideoPort) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha", .videoPort = "5000"}, {.deviceID = "B", .name = "Bravo"}});
    rig.authorize("A");
    rig.authorize("B");
    EXPECT_TRUE(rig.row("A")->supportsPreview);
    EXPECT_FALSE(rig.row("B")->supportsPreview);
    EXPECT_TRUE(rig.engine->canPreview(lanID("A")));
    EXPECT_FALSE(rig.engine->lanVideoRoute(lanID("A")).has_value()) << "still syncing";

    std::vector<PhoneID> ready;
    rig.engine->setVideoRouteReady([&](const PhoneID& phone) { ready.push_back(phone); });
    Access::deliver(*rig.engine, lanID("A"), WireFrame{WireFrame::Hello{testing::phoneHelloFor("A", "Alpha")}},
                    ControllerInstant(0));
    Access::deliver(*rig.engine, lanID("A"), WireFrame{WireFrame::State{testing::phoneStateFor("Alpha", 1)}},
                    ControllerInstant(0));
    const auto route = rig.engine->lanVideoRoute(lanID("A"));
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(route->host, "127.0.0.1");
    // The port is advertised as the text "5000" and comes back as a number.
    EXPECT_EQ(route->port, 5000);
    EXPECT_EQ(route->session, sessionFor("A"));
    // Drops what was reported while the session came up, so the next check counts just the
    // snapshot. That snapshot changes nothing, yet A is reported once more; B, with no port, is
    // not.
    ready.clear();
    rig.see({{.deviceID = "A", .name = "Alpha", .videoPort = "5000"}, {.deviceID = "B", .name = "Bravo"}});
    EXPECT_EQ(ready, std::vector<PhoneID>{lanID("A")}) << "every applied snapshot offers the live route again";
}

// The limit counts from the last restart that took place. The request at 11 is ignored, and the
// one at 13 passes because exactly 3 s have gone by since 10. Counted from the ignored request it
// would be 2 s and be refused.
TEST(ControllerCoreLANDialing, PreviewRouteRefreshRestartsDiscoveryAtMostEveryThreeSeconds) {
    LANRig rig;
    rig.clock->set(10);
    rig.engine->requestPreviewRouteRefresh();
    rig.clock->set(11);
    rig.engine->requestPreviewRouteRefresh();
    EXPECT_EQ(rig.discovery->restarts, 1);
    rig.clock->set(13);
    rig.engine->requestPreviewRouteRefresh();
    EXPECT_EQ(rig.discovery->restarts, 2);

    // While discovery is deferred there is nothing to restart, so the request must not set it
    // going.
    LANRig deferred(true);
    deferred.engine->requestPreviewRouteRefresh();
    EXPECT_EQ(deferred.discovery->restarts, 0);
}

// Only the transport failure shows its detail to the operator. The texts "challenge", "bad frame"
// and "keychain" and the two keys are passed in but must not appear in the sentence.
TEST(ControllerCoreLANDialing, AuthorizationFailureSentences) {
    using F = NearbyOperatorAuthorizationFailure;
    const std::vector<std::pair<F, std::string>> cases{
        {F::rejected(NearbyCommandAuthorizationRejection::capacityExceeded), "The device rejected this controller."},
        {F::videoRejected(NearbyVideoAuthorizationRejection::sessionUnavailable),
         "The device rejected the preview request."},
        {F::targetKeyMismatch(Bytes(65, 1), Bytes(65, 2)), "The device's command and preview keys did not match."},
        {F::invalidTargetSignature("challenge"), "The device's authorization signature was invalid."},
        {F::protocolViolation("bad frame"), "The device sent an unsupported authorization message."},
        {F::identityUnavailable("keychain"), "This controller could not load its operator identity."},
        {F::cancelled(NearbyAuthorizationCancellationReason::targetCancelled), "The connection was cancelled."},
        {F::transportFailed("Connection refused"), "The connection failed: Connection refused"},
        {F::proofDeadlineExceeded(), "The device did not answer the authorization in time."},
        {F::transportClosed(), "The device closed the connection."},
    };
    for (const auto& [failure, sentence] : cases) EXPECT_EQ(controllerMessage(failure), sentence);
}

// Forgetting takes effect on an Offline row only, so the first call, made during a dial, changes
// nothing. Once it works, the row goes, the video side is told, the planner drops the phone, and
// the device id is remembered so that an unchanged advertisement cannot list it again.
TEST(ControllerCoreLANDiscovery, ForgottenPhoneStaysHiddenUntilItsRecordChanges) {
    LANRig rig;
    const std::vector<LANTestAd> seen{{.deviceID = "A", .name = "Alpha"}};
    rig.see(seen);
    rig.engine->forgetLANPhone(lanID("A"));
    EXPECT_NE(rig.row("A"), nullptr) << "only an offline phone can be removed";

    rig.engine->disconnectPhone(lanID("A"));
    // Disconnecting leaves the row in Disconnected, which is not Offline, so the test sets the
    // status itself instead of waiting out a recovery window.
    Access::setStatus(*rig.engine, lanID("A"), Status{Status::Offline{}});
    std::vector<PhoneID> forgotten;
    rig.engine->setVideoForgotten([&](const PhoneID& phone) { forgotten.push_back(phone); });
    rig.engine->forgetLANPhone(lanID("A"));
    EXPECT_EQ(rig.row("A"), nullptr);
    EXPECT_EQ(forgotten, std::vector<PhoneID>{lanID("A")});
    EXPECT_TRUE(Access::forgottenLAN(*rig.engine).contains("A"));
    EXPECT_FALSE(Access::planner(*rig.engine).advertised("A"));

    rig.see(seen);
    EXPECT_EQ(rig.row("A"), nullptr) << "the same advertisement keeps it hidden";
    // The new name changes the displayName in the record, and that lifts the hiding and clears the
    // remembered id.
    rig.see({{.deviceID = "A", .name = "Alpha renamed"}});
    ASSERT_NE(rig.row("A"), nullptr) << "a changed record lists it again";
    EXPECT_FALSE(Access::forgottenLAN(*rig.engine).contains("A"));
}

// No snapshot arrives between forgetting and reconnecting, yet the phone is listed and dialled
// again. The engine therefore has to keep the last advertisement of a forgotten phone.
TEST(ControllerCoreOperatorLinks, ReconnectBringsAForgottenPhoneBackAndDialsIt) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    rig.engine->disconnectPhone(lanID("A"));
    Access::setStatus(*rig.engine, lanID("A"), Status{Status::Offline{}});
    rig.engine->forgetLANPhone(lanID("A"));
    ASSERT_EQ(rig.row("A"), nullptr);

    rig.engine->reconnectPhone(lanID("A"));
    EXPECT_NE(rig.row("A"), nullptr);
    EXPECT_EQ(rig.dialsOf("A"), 2u);
    EXPECT_EQ(rig.status("A"), Status{Status::Connecting{}});

    // An id that was never seen must not create a row.
    rig.engine->reconnectPhone(lanID("nobody"));
    EXPECT_EQ(rig.row("nobody"), nullptr);
}

// The reconnect drops the live link and starts the new dial in the same call, so the row goes to
// Connecting without a tick. The operator asked for this, which is why the closed link leaves no
// error and no diagnostic.
TEST(ControllerCoreOperatorLinks, ReconnectOfALinkedPhoneRedialsWithoutAnError) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    auto channel = rig.authorize("A");
    rig.engine->setLastError(std::nullopt);

    rig.engine->reconnectPhone(lanID("A"));
    EXPECT_TRUE(channel->cancelled);
    EXPECT_EQ(rig.dialsOf("A"), 2u);
    EXPECT_EQ(rig.status("A"), Status{Status::Connecting{}}) << "the fresh dial shows at once";
    EXPECT_FALSE(rig.engine->lastError().value().has_value());
    EXPECT_FALSE(hasDiagnostic(*rig.engine, "link:"));
    EXPECT_FALSE(hasDiagnostic(*rig.engine, "Reconnecting"));
}

TEST(ControllerCoreOperatorLinks, DisconnectCancelsTheDialAndNothingRedialsUntilReconnect) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    ASSERT_EQ(rig.dialsOf("A"), 1u);
    rig.engine->disconnectPhone(lanID("A"));
    EXPECT_EQ(rig.dialer->calls[0].attempt->cancels, 1);
    EXPECT_EQ(rig.status("A"), Status{Status::Disconnected{}});

    // Half-second ticks up to 29.5 give an automatic redial ample chance to happen. The final
    // count of 2 has room for just one more dial, the one that follows the rescan.
    for (double t = 1; t < 30; t += 0.5) {
        rig.clock->set(t);
        rig.engine->tick();
    }
    rig.engine->rescanNearby();
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    // A rescan releases every unlinked phone, the disconnected one included.
    EXPECT_EQ(rig.dialsOf("A"), 2u);
}

// The counterpart for a phone that was linked. Here no rescan takes place, and neither the ticks
// nor a new sighting of the same advertisement may undo the operator's disconnect.
TEST(ControllerCoreOperatorLinks, DisconnectedPhoneIsNotRedialledByTicksOrSnapshots) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    rig.authorize("A");
    rig.engine->disconnectPhone(lanID("A"));
    EXPECT_EQ(rig.status("A"), Status{Status::Disconnected{}});
    EXPECT_TRUE(Access::links(*rig.engine).empty());
    for (double t = 1; t < 30; t += 0.5) {
        rig.clock->set(t);
        rig.engine->tick();
    }
    rig.see({{.deviceID = "A", .name = "Alpha"}});
    EXPECT_EQ(rig.dialsOf("A"), 1u);
    EXPECT_EQ(rig.status("A"), Status{Status::Disconnected{}});
}

TEST(ControllerCoreOperatorLinks, RescanMakesUnlinkedPhonesDueAndLeavesLinkedOnes) {
    LANRig rig;
    rig.see({{.deviceID = "A", .name = "Alpha"}, {.deviceID = "B", .name = "Bravo"}});
    auto linked = rig.authorize("A");
    rig.engine->disconnectPhone(lanID("B"));
    // Gives B a recorded failure on top of the disconnect, so that the rescan has both a hold and
    // a failure count to clear.
    Access::planner(*rig.engine).recordFailure("B", true, "refused", ControllerInstant(0));

    rig.clock->set(5);
    // Compared with the count before, so the check does not depend on restarts made earlier.
    const int restarts = rig.discovery->restarts;
    rig.engine->rescanNearby();
    EXPECT_EQ(rig.discovery->restarts, restarts + 1);
    EXPECT_FALSE(Access::planner(*rig.engine).hold("B").has_value());
    EXPECT_EQ(Access::planner(*rig.engine).failures("B"), 0);
    // The next dial is set to the present time, 5, which makes B due at once; the tick below then
    // finds it dialled a second time. A is linked and keeps its single dial.
    EXPECT_EQ(Access::planner(*rig.engine).nextDialAt("B"), ControllerInstant(5));

    rig.engine->tick();
    EXPECT_EQ(rig.dialsOf("B"), 2u);
    EXPECT_EQ(rig.dialsOf("A"), 1u);
    EXPECT_FALSE(linked->cancelled);
}

// start() leaves a deferred discovery alone. The first startDeferredDiscovery() starts it and ends
// the deferral, and a second call does nothing.
TEST(ControllerCoreOperatorLinks, DeferredDiscoveryStartsOnce) {
    LANRig rig(true);
    rig.engine->start();
    EXPECT_EQ(rig.discovery->starts, 0);
    EXPECT_TRUE(rig.engine->isDiscoveryDeferred());
    rig.engine->startDeferredDiscovery();
    rig.engine->startDeferredDiscovery();
    EXPECT_EQ(rig.discovery->starts, 1);
    EXPECT_FALSE(rig.engine->isDiscoveryDeferred());
    rig.engine->stop();
}

// The controller cannot dial a relay phone that is not in the room. Reconnect therefore just turns
// Disconnected into Reconnecting and tells the operator what to do on the device, with no phone
// attached to the error.
TEST(ControllerCoreOperatorLinks, RelayPhoneNotInTheRoomIsLeftToRejoin) {
    LANRig rig;
    const PhoneID relay{PhoneID::Route::relay, "peer-1"};
    Access::addRow(*rig.engine, relay, Status{Status::Connected{}});
    rig.engine->disconnectPhone(relay);
    EXPECT_EQ(Access::rows(*rig.engine).at(relay).status, Status{Status::Disconnected{}});

    rig.engine->reconnectPhone(relay);
    EXPECT_EQ(Access::rows(*rig.engine).at(relay).status, Status{Status::Reconnecting{}});
    EXPECT_EQ(rig.engine->lastError().value(),
              "This device is not in the relay room right now. Open VeskPlayer on it and it rejoins by itself. If it "
              "left the room, release it here and join again with the room code.");
    EXPECT_FALSE(rig.engine->lastErrorPhone().has_value());

    // A Failed relay row keeps its reason; reconnect must not turn it into Reconnecting.
    Access::setStatus(*rig.engine, relay, Status{Status::Failed{"gone"}});
    rig.engine->reconnectPhone(relay);
    EXPECT_EQ(Access::rows(*rig.engine).at(relay).status, Status{Status::Failed{"gone"}});
}

}  // namespace
}  // namespace vesk
