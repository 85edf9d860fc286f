/*
 * Checks the two halves of renaming a device: finding the one connected link a rename can go to,
 * and settling the callers who wait for the device's answer. A command is entered in a ledger
 * under a press, a receipt may answer it, and resolve then looks up each waiter's press in that
 * ledger. A waiter leaves the list either by being settled or by being cancelled.
 */
#include "RemoteSurfaceModel/Model/RemoteRenameWaiters.hpp"

#include "support/ControllerTestInstants.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using RenameKind = RemoteDeviceRenameError::Kind;

const PhoneID renameA{PhoneID::Route::lan, "A"};

// Only the ID, the identity, the connection and the route vary. The stable identity is what the
// target search compares, so several links with "S" stand for one device.
RemotePeer renamePeer(const std::string& id, const std::string& stable, bool connected,
                      RemotePeer::ConnectionKind kind = RemotePeer::ConnectionKind::localNetwork) {
    using Status = RemotePeer::ConnectionStatus;
    return RemotePeer::make(id, stable, "Phone", "ios",
                            connected ? Status{Status::Connected{}} : Status{Status::Offline{}}, std::nullopt,
                            std::nullopt, std::nullopt, kind, {}, std::nullopt);
}

// A nearby link wins over a relay link even when it is listed second. Two nearby links with the
// same identity are ambiguous and give no target, rather than the first one found.
TEST(RemoteRenameWaiters, TheTargetIsTheOneConnectedDeviceOfThatIdentity) {
    struct Case {
        const char* name;
        std::vector<RemotePeer> peers;
        std::optional<std::string> target;
    };
    for (const Case& c : std::vector<Case>{
             {"one connected link", {renamePeer("lan:a", "S", true)}, "lan:a"},
             {"offline only", {renamePeer("lan:a", "S", false)}, std::nullopt},
             {"another identity", {renamePeer("lan:a", "T", true)}, std::nullopt},
             {"nearby before relay",
              {renamePeer("relay:r", "S", true, RemotePeer::ConnectionKind::relay), renamePeer("lan:a", "S", true)},
              "lan:a"},
             {"two nearby links", {renamePeer("lan:a", "S", true), renamePeer("lan:b", "S", true)}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const std::optional<PhoneID> target = RemoteRenameWaiters::target(c.peers, "S");
        EXPECT_EQ(target ? std::optional<std::string>(target->description()) : std::nullopt, c.target);
    }
}

TEST(RemoteRenameWaiters, EachWaiterSettlesOnItsDevicesAnswer) {
    // Has to equal the name in the sample setDisplayName command. The applied receipt carries no
    // name of its own, so the confirmed name can only come from the request kept in the ledger.
    const std::string sentName = "Stage Left \u2014 Phone 2";
    struct Case {
        const char* name;
        std::optional<WireOutcome> answer;  // none: no answer yet
        std::optional<std::string> confirmed;
        std::optional<RenameKind> error;
        std::string detail;
    };
    // A refusal keeps the device's text as detail. A decline is reported as couldNotConfirm with
    // no detail, so the two stay distinct for the caller.
    for (const Case& c : std::vector<Case>{
             {"no answer yet", std::nullopt, std::nullopt, std::nullopt, ""},
             {"applied", WireOutcome{WireOutcome::Applied{std::nullopt}}, sentName, std::nullopt, ""},
             {"refused",
              WireOutcome{WireOutcome::Rejected{WireRejection::make(WireRejection::Code::busy, "Try later")}},
              std::nullopt, RenameKind::refused, "Try later"},
             {"declined",
              WireOutcome{WireOutcome::Declined{"b1", WireDecline::make(WireDecline::Code::requirementUnmet, "")}},
              std::nullopt, RenameKind::couldNotConfirm, ""},
         }) {
        SCOPED_TRACE(c.name);
        CommandLedger ledger;
        WireCommandRequest request = WireCommandRequest::make(testing::sampleCommand(WireCommandKind::setDisplayName));
        // The receipt below names "R1", and it finds its command only through this ID.
        request.id = "R1";
        const Uuid press = Uuid::random();
        ledger.initForCommand(request, renameA, press, at(1));
        if (c.answer) ledger.applyReceipt(WireReceipt{"R1", *c.answer}, renameA, at(2));

        RemoteRenameWaiters waiters;
        // Two IDs are in play: the press ties the waiter to its command in the ledger, and the
        // request ID names the waiter itself, which is what cancel takes.
        const Uuid request1 = Uuid::random();
        waiters.wait(request1, press, [](const RemoteDeviceRenameResult&) {});
        const std::vector<RemoteRenameWaiters::Settled> settled = waiters.resolve(ledger);
        // Neither a name nor an error is expected, so the waiter must survive resolve. Cancelling
        // then hands back a result of its own kind, and a second cancel finds nobody.
        if (!c.confirmed && !c.error) {
            EXPECT_TRUE(settled.empty());
            EXPECT_EQ(waiters.count(), 1u);
            const auto cancelled = waiters.cancel(request1);
            ASSERT_TRUE(cancelled.has_value());
            EXPECT_EQ(cancelled->result.error->kind, RenameKind::cancelled);
            EXPECT_FALSE(waiters.cancel(request1).has_value()) << "a request stops waiting once";
            continue;
        }
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_EQ(waiters.count(), 0u);
        EXPECT_EQ(settled.front().result.confirmedName, c.confirmed);
        EXPECT_EQ(
            settled.front().result.error ? std::optional<RenameKind>(settled.front().result.error->kind) : std::nullopt,
            c.error);
        if (settled.front().result.error) EXPECT_EQ(settled.front().result.error->detail, c.detail);
    }
}

}  // namespace
}  // namespace vesk
