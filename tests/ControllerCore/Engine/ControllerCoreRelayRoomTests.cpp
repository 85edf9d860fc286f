// The engine's relay room on a relay transport in the test's hand: the room's
// claim in the store, its expiry, and the orderings of seat events a live
// relay cannot be made to produce.
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Relay/RelayCredentialStore.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/ControllerTestInstants.hpp"
#include "support/FakeRelayTransport.hpp"
#include "support/TestEngine.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using Status = PhoneLinkStatus;
using RoomStatus = RelayRoomStatus;
using Date = std::chrono::system_clock::time_point;

// Twelve characters, digits and upper-case letters. The stored-claim cases below show that a
// lower-case code or one of eleven characters is dropped at start.
constexpr const char* roomCode = "0123456789AB";
// A fixed wall time, so ages and expiry times can be compared exactly. Its value does not matter,
// only the distances from it.
const Date roomEpoch = Date(std::chrono::hours(24 * 365 * 40));

PhoneID roomPhone(const std::string& peer) {
    return PhoneID{PhoneID::Route::relay, peer};
}

// Converts fractional seconds to the system clock's own unit. Negative values reach back:
// roomAfter(-86400) is one day before roomEpoch.
Date roomAfter(double seconds) {
    return roomEpoch + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// A store whose reads and writes can be made to fail.
class RoomTestStore final : public RelayCredentialStoring {
public:
    // The unchecked calls ignore the failure flags, and save leaves the write counter alone. Tests
    // that count writes or force errors therefore depend on the engine using the checked calls.
    std::optional<RelayCredential> load() override { return credential; }
    void save(const RelayCredential& saved) override { credential = saved; }
    void clear() override {
        // Counted even when the store is already empty, so a needless clear can be noticed.
        ++clears;
        credential.reset();
    }
    Expected<std::optional<RelayCredential>, RelayCredentialStoreError> loadChecked() override {
        // An unreadable store is an error, which is different from an empty one: that would return
        // a value holding nullopt.
        if (failLoad) return Unexpected(RelayCredentialStoreError{RelayCredentialStoreError::Decoding{"code"}});
        return credential;
    }
    Expected<void, RelayCredentialStoreError> saveChecked(const RelayCredential& saved) override {
        // Counts attempts, failed ones included. A failed save leaves the previously stored
        // credential as it was.
        ++writes;
        if (failSaves) return Unexpected(RelayCredentialStoreError{RelayCredentialStoreError::Decoding{"locked"}});
        credential = saved;
        return {};
    }

    std::optional<RelayCredential> credential;
    bool failLoad = false;
    bool failSaves = false;
    int writes = 0;
    int clears = 0;
};

// An engine on a fake transport where the test plays the relay. Unlike the end-to-end rig it does
// not call start, so a test can fill or break the store first. Its lambdas hold this, so the rig
// must stay where it was built.
struct RoomRig {
    // Starts at 10, which is the base for the deadlines checked below, such as 10 + 20 = 30 for a
    // phone that is away.
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>(ControllerInstant(10));
    std::shared_ptr<testing::FakeRelayHTTPClient> http = std::make_shared<testing::FakeRelayHTTPClient>();
    std::shared_ptr<testing::FakeRelaySocketFactory> sockets = std::make_shared<testing::FakeRelaySocketFactory>();
    std::shared_ptr<RoomTestStore> store = std::make_shared<RoomTestStore>();
    std::shared_ptr<testing::FakePathWatching> path = std::make_shared<testing::FakePathWatching>();
    // Read through this at each call, so assigning a new value moves the wall time at once. It is
    // separate from the manual clock: hours can pass here while the engine ticks half a second.
    Date wall = roomEpoch;
    std::shared_ptr<ControllerCore> engine;

    explicit RoomRig(bool withRelay = true) {
        ControllerCore::MakeRelayRoom make;
        // Without a relay the factory stays empty, which is how an engine that cannot offer rooms
        // is configured.
        if (withRelay) {
            make = [this] {
                return RelayRoomClient::make(RelayEndpoint("https://relay.example"), http, sockets, clock,
                                             [] { return 0.0; });
            };
        }
        engine = testing::makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
            parts.wallClock = [this] { return wall; };
            parts.makeRelayRoom = std::move(make);
            parts.relayCredentials = store;
            parts.pathWatcher = path;
        });
    }

    const RelayRoomSnapshot& room() const { return engine->relayRoom().value(); }
    std::shared_ptr<testing::FakeRelaySocket> socket() const { return sockets->current(); }
    std::optional<std::string> error() const { return engine->lastError().value(); }

    // Creates a room that the relay grants and opens, with those seats.
    void openRoom(const std::string& phones = "[]") {
        // The order matters: the request is made, its answer brings the code, peer id and token,
        // and then the connected message goes to the socket. The phones argument is pasted in as a
        // JSON array, so it has to be valid JSON.
        engine->createRelayRoom();
        http->answer(RelayHTTPResult::Response{
            201, bytesOf(std::string(R"({"code":")") + roomCode + R"(","peerId":"C1","token":"secret"})"), {}});
        deliver(R"({"type":"connected","peerId":"C1","phones":)" + phones + "}");
    }
    // Uses the current socket unchecked, so a claim must have been granted or resumed before
    // anything is delivered.
    void deliver(const std::string& text) { socket()->deliver(text); }
    void join(const std::string& peer) { deliver(R"({"type":"joinRequested","peerId":")" + peer + R"("})"); }
    void frame(const std::string& peer, const std::string& body) {
        // The body travels as a JSON string inside the relay message, so its quotes are escaped:
        // {"a":1} becomes "{\"a\":1}". A body like "{not a frame" therefore still arrives in a
        // valid relay message and fails only as a phone frame.
        deliver(R"({"type":"relay","from":")" + peer + R"(","message":)" + nlohmann::json(body).dump() + "}");
    }
    void tickAt(double seconds) {
        // Takes an absolute time and makes a single tick however long the jump: tickAt(20) from 10
        // advances ten seconds at once. Times have to be given in rising order.
        clock->advance(seconds - clock->now().seconds());
        engine->tick();
    }
    // Half-second ticks up to the time, the relay heard before each.
    void runTo(double seconds) {
        // From 10, runTo(30) makes 40 ticks. The acknowledgement before each tick keeps the relay
        // connection from looking silent, which would otherwise disturb tests about the phones.
        while (clock->now().seconds() < seconds) {
            clock->advance(ControllerCore::tickInterval);
            deliver(R"({"type":"heartbeatAck"})");
            engine->tick();
        }
    }
    void phoneFrame(const std::string& peer, const WireFrame& wire) {
        frame(peer, std::string(textOf(*WireCodec::encode(wire))));
    }
    // The phone says hello and sends its state through its seat.
    void liveSeat(const std::string& peer) {
        // The hello alone takes a phone as far as syncing; the state that follows completes the
        // link, so the order has to stay.
        phoneFrame(peer, WireFrame{WireFrame::Hello{testing::phoneHelloFor(peer, "Phone")}});
        phoneFrame(peer, WireFrame{WireFrame::State{testing::phoneStateFor("Phone", 1)}});
    }
    std::vector<std::string> sentOfType(const std::string& type) const {
        std::vector<std::string> found;
        // Searches the sockets made so far and not just the current one, so a message sent before
        // a reconnect still counts.
        for (const auto& made : sockets->sockets) {
            for (const std::string& text : made->sent) {
                if (nlohmann::json::parse(text).value("type", "") == type) found.push_back(text);
            }
        }
        return found;
    }
    std::optional<PhoneSnapshot> row(const std::string& peer) const { return engine->phoneSnapshot(roomPhone(peer)); }
    // Compares the kind of status without its payload, and a peer without a row gives false.
    // Failed sentences are therefore compared through row.
    template <class S>
    bool statusIs(const std::string& peer) const {
        const auto found = row(peer);
        return found && std::holds_alternative<S>(found->status.value);
    }
};

// Checks that one room at a time exists: creating a second one starts the end of the first and is
// refused until that end is confirmed.
TEST(ControllerCoreRelayRoom, CreatingNeedsAFactoryAndAnEndedPreviousRoom) {
    RoomRig bare(false);
    bare.engine->createRelayRoom();
    EXPECT_EQ(bare.error(), OperatorSentences::relayUnavailableSentence);

    RoomRig rig;
    rig.openRoom();
    EXPECT_TRUE(rig.engine->isRelayRoomOpen());
    EXPECT_EQ(rig.room().code, roomCode);
    // Kept to show that the same client stays in place while the room is ending, and to look at it
    // after it has been retired.
    const auto first = rig.engine->relayRoomClient();

    // A new room while this one lives ends it and refuses until the relay confirms.
    rig.engine->createRelayRoom();
    EXPECT_EQ(rig.error(), OperatorSentences::relayStillEndingSentence);
    EXPECT_TRUE(rig.room().isEnding);
    EXPECT_EQ(rig.room().statusNotice(), "Ending room…");
    EXPECT_EQ(rig.sentOfType("end").size(), 1u);
    EXPECT_EQ(rig.engine->relayRoomClient(), first);
    // Copied while it is still attached, because retiring the client removes it. The copy lets the
    // test send events that arrive too late.
    const RelayRoomClient::EventHandler firstHandler = first->onEvent();
    rig.deliver(R"({"type":"ended"})");
    EXPECT_EQ(rig.engine->relayRoomClient(), nullptr);
    EXPECT_EQ(rig.room(), RelayRoomSnapshot::idle());
    EXPECT_FALSE(rig.store->credential.has_value());

    EXPECT_FALSE(first->onEvent()) << "the retired client reports to nobody";

    // A new room can be made now; what the old client would still say changes nothing.
    const std::size_t posts = rig.http->posts.size();
    rig.engine->setLastError(std::nullopt);
    rig.engine->createRelayRoom();
    EXPECT_EQ(rig.http->posts.size(), posts + 1);
    // A fatal check, since calling an empty handler in the next lines would break the test itself.
    ASSERT_TRUE(firstHandler);
    firstHandler(RelayRoomEvent::JoinExpired{"P1"});
    firstHandler(RelayRoomEvent::StatusChanged{RoomStatus::Failed{"gone"}});
    EXPECT_FALSE(rig.error().has_value());
    EXPECT_TRUE(rig.engine->diagnostics().value().empty());
    // Still claiming, because the new request has not been answered; a late failure from the old
    // client must not replace this status.
    EXPECT_TRUE(rig.room().status.is<RoomStatus::Claiming>());
}

// The request has not been answered, so there is no token and no room to end on the relay. The
// client goes at once, with no end message and no confirmation to wait for.
TEST(ControllerCoreRelayRoom, EndingWithoutAClaimShutsTheClientDownAndForgetsTheStore) {
    RoomRig rig;
    // The engine is not started, so this older claim is not resumed; it is here to show that the
    // discard leaves nothing behind in the store.
    rig.store->credential = RelayCredential{.code = "FFFFFFFFFFFF", .peerId = "C0", .token = "old", .createdAt = {}, .endRequested = {}, .lastActivityAt = {}};
    rig.engine->createRelayRoom();
    ASSERT_TRUE(rig.room().status.is<RoomStatus::Claiming>());
    rig.engine->discardRelayRoom();
    EXPECT_EQ(rig.engine->relayRoomClient(), nullptr);
    EXPECT_FALSE(rig.store->credential.has_value());
    EXPECT_TRUE(rig.sentOfType("end").empty());
}

// Saving on each frame would write far too often, so the stored activity time may lag by up to 15
// minutes (900 s).
TEST(ControllerCoreRelayRoom, ClaimIsWrittenOnceAndAgainOnlyForActivityAfterFifteenMinutes) {
    RoomRig rig;
    rig.openRoom(R"([{"peerId":"P1","approved":true,"connected":true}])");
    ASSERT_TRUE(rig.store->credential.has_value());
    EXPECT_EQ(rig.store->writes, 1) << "connecting and open are one claim";
    EXPECT_EQ(rig.store->credential->token, "secret");
    EXPECT_EQ(rig.store->credential->createdAt, roomEpoch);
    EXPECT_EQ(rig.room().createdAt, roomEpoch);
    // 57600 s are the 16 idle hours counted from the last activity. They end before the full day
    // of 86400 s, so the idle end is the one shown.
    EXPECT_EQ(rig.room().expiresAt, roomAfter(57600));
    EXPECT_TRUE(rig.room().expiryIsIdle);

    rig.wall = roomAfter(899);
    // An unreadable body still counts as activity from the phone. At 899 s nothing is written; at
    // 900 s the same frame causes the second write.
    rig.frame("P1", "{not a frame");
    EXPECT_EQ(rig.store->writes, 1);
    rig.wall = roomAfter(900);
    rig.frame("P1", "{not a frame");
    EXPECT_EQ(rig.store->writes, 2);
    EXPECT_EQ(rig.store->credential->lastActivityAt, roomAfter(900));
    // The creation date must survive the rewrite, because the day's limit is counted from it and
    // activity must not extend that.
    EXPECT_EQ(rig.store->credential->createdAt, roomEpoch);
}

// Tells failed attempts and warnings apart: the engine keeps trying to save, but the operator
// hears about the failure once, until a save succeeds.
TEST(ControllerCoreRelayRoom, FailedWritesWarnOnceAndASuccessfulOneClearsTheWarning) {
    RoomRig rig;
    rig.store->failSaves = true;
    rig.openRoom(R"([{"peerId":"P1","approved":true,"connected":true}])");
    const std::string warning = RelayRoomSnapshot::claimSaveWarning("linux");
    EXPECT_EQ(rig.error(), warning);
    EXPECT_EQ(rig.room().claimNotice, warning);
    const auto& lines = rig.engine->diagnostics().value();
    // Compared by prefix, because the diagnostic may carry more text after the warning that the
    // operator sees.
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const ControllerDiagnostic& line) { return line.message.starts_with(warning); }),
              1);
    // The token granted in openRoom is "secret"; it must not appear in the diagnostic about the
    // failed save.
    EXPECT_EQ(lines.back().message.find("secret"), std::string::npos);
    const int writes = rig.store->writes;
    EXPECT_GE(writes, 2) << "an unsaved claim is written again on the next status change";

    // Cleared by hand so that a second warning would be visible. The attempt is made, as the write
    // count shows, and the error stays empty.
    rig.engine->setLastError(std::nullopt);
    rig.wall = roomAfter(1000);
    rig.frame("P1", "{not a frame");
    EXPECT_EQ(rig.store->writes, writes + 1);
    EXPECT_FALSE(rig.error().has_value()) << "a repeated failure says nothing new";

    // Put back by hand, so the successful save has a warning to remove. The save is expected to
    // clear both this error and the room's notice.
    rig.engine->setLastError(warning);
    rig.store->failSaves = false;
    rig.wall = roomAfter(2000);
    rig.frame("P1", "{not a frame");
    EXPECT_FALSE(rig.error().has_value());
    EXPECT_FALSE(rig.room().claimNotice.has_value());
}

// Each case stores one claim, starts a fresh engine and checks whether the claim is resumed or
// dropped. Malformed claims go silently, while an expired one tells the operator.
TEST(ControllerCoreRelayRoom, StoredClaimsAtStart) {
    // Ages are seconds before the rig's wall time, and the last activity equals the creation date.
    // The claim aged 86399 s is thus far past 16 idle hours and is still resumed: at start the day
    // since creation decides. Without a creation date no age can be computed, and the claim is
    // resumed too.
    const auto claim = [](std::string code, std::string peer, std::string token, std::optional<double> createdAgo) {
        std::optional<Date> createdAt;
        if (createdAgo) createdAt = roomAfter(-*createdAgo);
        return RelayCredential{.code = std::move(code),
                               .peerId = std::move(peer),
                               .token = std::move(token),
                               .createdAt = createdAt,
                               .endRequested = std::nullopt,
                               .lastActivityAt = createdAt};
    };
    struct Case {
        const char* name;
        RelayCredential stored;
        bool resumed;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"lower-case code", claim("0123456789ab", "C1", "t", 10), false, std::nullopt},
        {"short code", claim("0123456789A", "C1", "t", 10), false, std::nullopt},
        {"empty peer id", claim(roomCode, "", "t", 10), false, std::nullopt},
        {"empty token", claim(roomCode, "C1", "", 10), false, std::nullopt},
        {"a day old", claim(roomCode, "C1", "t", 86400), false,
         std::string(OperatorSentences::relayRoomExpiredSentence)},
        {"a second short of a day", claim(roomCode, "C1", "t", 86399), true, std::nullopt},
        {"no creation date", claim(roomCode, "C1", "t", std::nullopt), true, std::nullopt},
    };
    for (const Case& c : cases) {
        RoomRig rig;
        rig.store->credential = c.stored;
        rig.engine->start();
        EXPECT_EQ(rig.engine->relayRoomClient() != nullptr, c.resumed) << c.name;
        // A dropped claim is also removed from the store, so the next start does not meet it
        // again.
        EXPECT_EQ(rig.store->credential.has_value(), c.resumed) << c.name;
        EXPECT_EQ(rig.error(), c.error) << c.name;
        if (c.resumed) {
            ASSERT_NE(rig.socket(), nullptr) << c.name;
            // Resuming goes straight to a socket with the stored token; an HTTP request would mean
            // that a new room was being claimed.
            EXPECT_EQ(rig.socket()->token, "t") << c.name;
            EXPECT_TRUE(rig.http->posts.empty()) << c.name;
            EXPECT_EQ(rig.room().createdAt, c.stored.createdAt) << c.name;
        }
    }

    RoomRig unreadable;
    unreadable.store->failLoad = true;
    unreadable.engine->start();
    const std::string notice = RelayRoomSnapshot::claimReadNotice("linux");
    EXPECT_EQ(unreadable.error(), notice);
    EXPECT_EQ(unreadable.room().claimNotice, notice);
    // The diagnostic adds the store's reason in parentheses, while the operator's notice leaves it
    // out.
    EXPECT_EQ(unreadable.engine->diagnostics().value().back().message, notice + " (decoding(code))");
    // A store that could not be read does not block a new room.
    unreadable.openRoom();
    EXPECT_FALSE(unreadable.room().claimNotice.has_value()) << "a new room clears the notice";
}

// A room can fail with a stored claim or without one. In the first case the claim has become
// useless and is cleared, so later starts do not try it again.
TEST(ControllerCoreRelayRoom, FailedRoomWithoutAClaimForgetsTheStoredOne) {
    RoomRig rig;
    rig.store->credential = RelayCredential{
        .code = roomCode, .peerId = "C1", .token = "t", .createdAt = {}, .endRequested = {}, .lastActivityAt = {}};
    rig.engine->start();
    // The relay no longer knows the room.
    rig.socket()->fail(RelaySocketClose::NotFound{});
    ASSERT_TRUE(rig.room().status.is<RoomStatus::Failed>()) << "the room is gone on the relay";
    EXPECT_FALSE(rig.store->credential.has_value());
    const auto& lines = rig.engine->diagnostics().value();
    EXPECT_EQ(lines.back().message, RelayRoomClient::roomEndedSentence);

    // Failing while nothing is stored clears nothing.
    RoomRig fresh;
    fresh.engine->createRelayRoom();
    // Taken after the creation, so that only a clear caused by the failure itself would change the
    // count.
    const int clears = fresh.store->clears;
    fresh.http->answer(RelayHTTPResult::Failure{"offline"});
    EXPECT_TRUE(fresh.room().status.is<RoomStatus::Failed>());
    EXPECT_EQ(fresh.store->clears, clears);
    EXPECT_EQ(fresh.room().statusNotice(), "Could not reach the relay: offline");
}

// The warning comes within the last hour (3600 s) before the end. Engine time moves just enough to
// make the engine tick; the wall time set by hand decides what is due.
TEST(ControllerCoreRelayRoom, ExpiryWarningComesOnceAndAgainOnlyAfterTheEndMovedAway) {
    RoomRig rig;
    rig.openRoom(R"([{"peerId":"P1","approved":true,"connected":true}])");
    // The idle end (16 h) comes first while nothing happens in the room.
    rig.wall = roomAfter(57600 - 3601);
    rig.tickAt(20);
    EXPECT_FALSE(rig.error().has_value());
    rig.wall = roomAfter(57600 - 3599);
    rig.tickAt(20.5);
    ASSERT_TRUE(rig.error().has_value());
    EXPECT_NE(rig.error()->find("unless a device uses it first"), std::string::npos) << *rig.error();
    rig.engine->setLastError(std::nullopt);
    rig.tickAt(21);
    EXPECT_FALSE(rig.error().has_value()) << "warned once";

    // Activity moves the idle end past the day's end, which is far enough away for now.
    rig.frame("P1", "{not a frame");
    rig.tickAt(21.5);
    EXPECT_FALSE(rig.error().has_value());
    // Half an hour before the day's end a new warning is due. Its text must differ, since using
    // the room cannot postpone this end.
    rig.wall = roomAfter(86400 - 1800);
    rig.tickAt(22);
    ASSERT_TRUE(rig.error().has_value());
    EXPECT_EQ(rig.error()->find("unless a device uses it first"), std::string::npos) << *rig.error();
}

// While the relay connection is down a decision could not be delivered, so it is refused and the
// requests stay listed for a later attempt.
TEST(ControllerCoreRelayRoom, JoinDecisionsNeedAnOpenRoom) {
    RoomRig rig;
    rig.openRoom();
    rig.join("P1");
    rig.join("P2");
    EXPECT_EQ(rig.room().joinRequests, (std::vector<std::string>{"P1", "P2"}));
    rig.socket()->fail(RelaySocketClose::Network{"down"});
    ASSERT_TRUE(rig.room().status.is<RoomStatus::Reconnecting>());
    EXPECT_EQ(rig.room().statusNotice(), "Relay connection lost. Reconnecting…");

    EXPECT_FALSE(rig.engine->approveJoinRequest("P1"));
    EXPECT_EQ(rig.error(), OperatorSentences::relayDownSentence);
    rig.engine->setLastError(std::nullopt);
    rig.engine->denyJoinRequest("P2");
    EXPECT_EQ(rig.error(), OperatorSentences::relayDownSentence);
    EXPECT_EQ(rig.room().joinRequests, (std::vector<std::string>{"P1", "P2"})) << "both still pending";
    EXPECT_FALSE(rig.row("P1").has_value());

    rig.engine->setLastError(std::nullopt);
    // The room is still down here, yet no sentence appears: an unknown peer is turned away
    // quietly, whatever the state of the connection.
    EXPECT_FALSE(rig.engine->approveJoinRequest("P9"));
    EXPECT_FALSE(rig.error().has_value()) << "no request, no sentence";
}

// Takes one seat through absence, network loss, recovery, the operator's disconnect and the loss
// of the relay. The row outlives its link throughout; what changes is the status and whether a
// link is open.
TEST(ControllerCoreRelayRoom, SeatEventsOpenRecoverAndForgetRelayPhones) {
    RoomRig rig;
    rig.engine->start();
    rig.openRoom(R"([{"peerId":"P1","approved":true,"connected":false}])");
    // A resumed room shows a seat whose phone is away as reconnecting.
    ASSERT_TRUE(rig.statusIs<Status::Reconnecting>("P1"));
    // The absent phone gets 20 s from the present time, 10 + 20 = 30, before it is given up.
    EXPECT_EQ(Access::relayRecoveryDeadlines(*rig.engine).at(roomPhone("P1")), at(30));

    // While the network is down the deadline moves on; when it returns it starts again.
    rig.path->report(false, {});
    rig.runTo(30);
    // With the network down the deadline is kept 20 s ahead: at 30 it reads 50, so the phone
    // cannot run out of time for a fault on this side.
    EXPECT_EQ(Access::relayRecoveryDeadlines(*rig.engine).at(roomPhone("P1")), at(50));
    rig.runTo(40);
    rig.path->report(true, {"eth0"});
    // The network returns at 40 and the phone gets its full 20 s from there, 40 + 20 = 60.
    EXPECT_EQ(Access::relayRecoveryDeadlines(*rig.engine).at(roomPhone("P1")), at(60));
    // At 59.5 the phone is still waiting; the tick at exactly 60 gives it up, so the deadline
    // itself already counts as passed.
    rig.runTo(59.5);
    EXPECT_TRUE(rig.statusIs<Status::Reconnecting>("P1"));
    rig.runTo(60);
    EXPECT_EQ(rig.row("P1")->status, Status(Status::Failed{OperatorSentences::relayGoneSentence}));

    // A frame from the seated phone reopens its seat and reaches the new link.
    const std::size_t sent = rig.socket()->sent.size();
    rig.phoneFrame("P1", WireFrame{WireFrame::Hello{testing::phoneHelloFor("P1", "Phone")}});
    ASSERT_TRUE(Access::links(*rig.engine).contains(roomPhone("P1")));
    ASSERT_GT(rig.socket()->sent.size(), sent);
    // The backslashes are part of the searched text, because the frame is carried as an escaped
    // string inside the relay message.
    EXPECT_NE(rig.socket()->sent[sent].find(R"(\"type\":\"hello\")"), std::string::npos) << rig.socket()->sent[sent];
    // The phone's hello caused the reopening and must not be lost by it: had the new link missed
    // it, the status would still be connecting.
    EXPECT_TRUE(rig.statusIs<Status::Syncing>("P1")) << "the phone's hello went to the new session";

    // The relay says the phone went: kept, reconnecting.
    rig.deliver(R"({"type":"phoneDisconnected","peerId":"P1"})");
    EXPECT_TRUE(rig.statusIs<Status::Reconnecting>("P1"));
    EXPECT_FALSE(Access::links(*rig.engine).contains(roomPhone("P1")));
    rig.deliver(R"({"type":"phoneConnected","peerId":"P1"})");
    EXPECT_TRUE(rig.statusIs<Status::Connecting>("P1"));

    // The operator's disconnect holds the seat until the operator reconnects.
    rig.engine->disconnectPhone(roomPhone("P1"));
    rig.deliver(R"({"type":"phoneDisconnected","peerId":"P1"})");
    rig.deliver(R"({"type":"phoneConnected","peerId":"P1"})");
    EXPECT_TRUE(rig.statusIs<Status::Disconnected>("P1"));
    rig.engine->reconnectPhone(roomPhone("P1"));
    EXPECT_TRUE(rig.statusIs<Status::Connecting>("P1")) << "a connected seat reopens at once";

    // The relay connection drops: the link goes, the phone waits reconnecting.
    rig.socket()->fail(RelaySocketClose::Network{"down"});
    EXPECT_TRUE(rig.statusIs<Status::Reconnecting>("P1"));
    EXPECT_FALSE(rig.engine->canReleaseRelayPhone(roomPhone("P1"))) << "not while the room is down";
}

// A release is a request to the relay. The row stays, marked as releasing, until the relay reports
// that the phone left; only a phone without a seat is forgotten straight away.
TEST(ControllerCoreRelayRoom, ReleaseSendsOnceAndTheSeatsRemovalForgetsThePhone) {
    RoomRig rig;
    rig.openRoom(R"([{"peerId":"P1","approved":true,"connected":true},{"peerId":"P2","approved":true,"connected":true}])");
    ASSERT_TRUE(rig.statusIs<Status::Connecting>("P1"));
    // An absent phone still holds its seat and can be released, while P9 was never seated and
    // cannot.
    rig.deliver(R"({"type":"phoneDisconnected","peerId":"P1"})");
    EXPECT_TRUE(rig.engine->canReleaseRelayPhone(roomPhone("P1")));
    EXPECT_FALSE(rig.engine->canReleaseRelayPhone(roomPhone("P9")));

    rig.engine->releaseRelayPhone(roomPhone("P1"));
    // The repeated call must not send a second message while the first release is pending.
    rig.engine->releaseRelayPhone(roomPhone("P1"));
    EXPECT_EQ(rig.sentOfType("release").size(), 1u);
    EXPECT_TRUE(rig.engine->isReleasePending(roomPhone("P1")));
    EXPECT_EQ(rig.row("P1")->status, Status(Status::Failed{OperatorSentences::releasingSentence}));
    rig.engine->reconnectPhone(roomPhone("P1"));
    EXPECT_EQ(rig.row("P1")->status, Status(Status::Failed{OperatorSentences::releasingSentence}))
        << "a phone being released is not reconnected";

    // This report confirms the release, and both the row and the seat go with it.
    rig.deliver(R"({"type":"phoneLeft","peerId":"P1"})");
    EXPECT_FALSE(rig.row("P1").has_value());
    EXPECT_FALSE(Access::relaySeats(*rig.engine).contains("P1"));

    // A phone the room no longer seats is forgotten here at once.
    Access::addRow(*rig.engine, roomPhone("P3"), Status{Status::Reconnecting{}});
    Access::relayRecoveryDeadlines(*rig.engine)[roomPhone("P3")] = at(30);
    rig.engine->releaseRelayPhone(roomPhone("P3"));
    EXPECT_FALSE(rig.row("P3").has_value());
    EXPECT_FALSE(Access::relayRecoveryDeadlines(*rig.engine).contains(roomPhone("P3")));
    // Still the one message sent for P1: without a seat there is nothing to ask the relay for.
    EXPECT_EQ(rig.sentOfType("release").size(), 1u);

    // Ending the room takes every relay phone with it at once.
    ASSERT_TRUE(rig.row("P2").has_value());
    rig.engine->discardRelayRoom();
    EXPECT_TRUE(rig.engine->relayPhones().value().empty());
    EXPECT_TRUE(Access::links(*rig.engine).empty());
    EXPECT_TRUE(Access::relaySeats(*rig.engine).empty());
    EXPECT_TRUE(Access::relayRecoveryDeadlines(*rig.engine).empty());
    // The relay has not confirmed the end yet, so the phones are gone before the room is.
    EXPECT_TRUE(rig.room().isEnding);
}

// The relay can report that a message found its phone offline. That refusal belongs to commands
// still waiting for an answer, and with none waiting it must leave the ledger alone.
TEST(ControllerCoreRelayRoom, RelayRefusalsReachThePendingCommands) {
    RoomRig rig;
    rig.openRoom(R"([{"peerId":"P1","approved":true,"connected":true}])");
    // The revision is the baseline for the first refusal, which arrives before a command has been
    // sent.
    const std::uint64_t revision = rig.engine->ledgerRevision().value();
    rig.deliver(R"({"type":"recipient_offline","peerId":"P1"})");
    EXPECT_EQ(rig.engine->ledgerRevision().value(), revision) << "nothing pending, nothing changed";

    rig.liveSeat("P1");
    ASSERT_TRUE(rig.statusIs<Status::Connected>("P1"));
    // The fake phone does not answer, so the press stays pending and the next refusal has a record
    // to land on.
    const Uuid press = rig.engine->sendIntent(OperatorIntent::mute(true), {roomPhone("P1")});
    ASSERT_EQ(rig.engine->ledger().pressSummary(press).pendingCount(), 1u);
    rig.deliver(R"({"type":"recipient_offline","peerId":"P1"})");
    EXPECT_EQ(rig.engine->ledger().pressSummary(press).records.front()->relayRefusal,
              std::optional<RelayRefusal>(RelayRefusal::recipientOffline));
}

}  // namespace
}  // namespace vesk
