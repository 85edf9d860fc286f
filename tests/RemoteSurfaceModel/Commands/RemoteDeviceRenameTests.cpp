// Renaming a device over the real engine with fake links: the model's waiters
// on the ledger, and the editor behind the sheet.

#include "RemoteSurfaceModel/Model/RemoteDeviceRenameEditor.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace vesk::testing;
using ModelAccess = RemoteControllerSurfaceModelTestAccess;

struct RenameRig {
    SurfaceTestRig rig;
    std::shared_ptr<FakeLinkChannel> channel;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    const PhoneID phone = lanPhone("dev1");
    std::string stableID;

    RenameRig() {
        channel = rig.linkPhone(phone, "Ana");
        model = rig.makeModel();
        stableID = model->peers().value().at(0).stableDeviceID.value_or("");
    }

    std::optional<std::string> sentName() const {
        for (const WireFrame& frame : channel->sent) {
            const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
            if (!request) continue;
            if (const auto* name = std::get_if<WireCommand::SetDisplayName>(&request->request.command.payload)) {
                return name->name;
            }
        }
        return std::nullopt;
    }
    // The latest request sent.
    std::string sentID() const {
        std::string id;
        for (const WireFrame& frame : channel->sent) {
            if (const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value)) id = request->request.id;
        }
        return id;
    }
    void answer(WireOutcome outcome) {
        ControllerCoreTestAccess::deliver(
            *rig.engine, phone, WireFrame{WireFrame::CommandReceipt{WireReceipt{sentID(), std::move(outcome)}}},
            rig.clock->now());
    }
    void advance(double seconds) {
        rig.clock->advance(seconds);
        rig.engine->tick();
        rig.scheduler->advance(seconds);
    }
};

using RenameResults = std::vector<RemoteDeviceRenameResult>;

RemoteDeviceRenameResult renameFailure(RemoteDeviceRenameError::Kind kind, std::string detail = {}) {
    return RemoteDeviceRenameResult{std::nullopt, RemoteDeviceRenameError{kind, std::move(detail)}};
}

TEST(RemoteDeviceRename, TheDevicesAnswerCompletesTheWaiterOnALaterTurn) {
    RenameRig rename;
    ASSERT_FALSE(rename.stableID.empty());
    bool available = false;
    rename.model->renameAvailability(rename.stableID, [&](bool ok) { available = ok; });
    EXPECT_TRUE(available);

    struct Case {
        WireOutcome outcome;
        RemoteDeviceRenameResult result;
    };
    const Case cases[] = {
        {WireOutcome{WireOutcome::Applied{std::nullopt}}, RemoteDeviceRenameResult{"Stage Left", std::nullopt}},
        {WireOutcome::rejected(WireRejection::Code::failed, "Name in use"),
         renameFailure(RemoteDeviceRenameError::Kind::refused, "Name in use")},
    };
    for (const Case& c : cases) {
        RenameRig rig;
        RenameResults results;
        rig.model->renameDevice("  Stage Left \n", rig.stableID,
                                [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        // The engine cleans the name; the model passes it as typed.
        EXPECT_EQ(rig.sentName(), "Stage Left");
        EXPECT_EQ(ModelAccess::renameWaiterCount(*rig.model), 1u);
        rig.answer(c.outcome);
        EXPECT_TRUE(results.empty());  // never inside the call that settled it
        rig.rig.scheduler->advance(0);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.result);
        EXPECT_EQ(ModelAccess::renameWaiterCount(*rig.model), 0u);
        EXPECT_EQ(results[0].error ? results[0].error->description() : "",
                  c.result.error ? c.result.error->description() : "");
    }
}

TEST(RemoteDeviceRename, RefusalsUnavailableTimeOutAndCancel) {
    {  // A blank name is refused by the engine before sending, without waiting.
        RenameRig rig;
        RenameResults results;
        rig.model->renameDevice("   ", rig.stableID, [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        EXPECT_EQ(ModelAccess::renameWaiterCount(*rig.model), 0u);
        EXPECT_TRUE(results.empty());
        rig.rig.scheduler->advance(0);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].error);
        EXPECT_EQ(results[0].error->kind, RemoteDeviceRenameError::Kind::refused);
        EXPECT_FALSE(results[0].error->detail.empty());
    }
    {  // No device with the identity.
        RenameRig rig;
        RenameResults results;
        rig.model->renameDevice("X", "nobody", [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        EXPECT_TRUE(results.empty());
        rig.rig.scheduler->advance(0);
        EXPECT_EQ(results, RenameResults{renameFailure(RemoteDeviceRenameError::Kind::unavailable)});
        EXPECT_TRUE(rig.sentName() == std::nullopt);
    }
    {  // No answer: the engine's time-out ends the wait.
        RenameRig rig;
        RenameResults results;
        rig.model->renameDevice("B", rig.stableID, [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        rig.advance(19);
        EXPECT_TRUE(results.empty());
        rig.advance(1.5);
        rig.rig.scheduler->advance(0);
        EXPECT_EQ(results, RenameResults{renameFailure(RemoteDeviceRenameError::Kind::couldNotConfirm)});
    }
    {  // Cancelled: the waiter goes at once, a later answer completes nothing more.
        RenameRig rig;
        RenameResults results;
        const Uuid request = rig.model->renameDevice("B", rig.stableID,
                                                     [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        rig.model->cancelRename(request);
        EXPECT_EQ(ModelAccess::renameWaiterCount(*rig.model), 0u);
        EXPECT_TRUE(results.empty());
        rig.answer(WireOutcome{WireOutcome::Applied{std::nullopt}});
        rig.rig.scheduler->advance(0);
        EXPECT_EQ(results, RenameResults{renameFailure(RemoteDeviceRenameError::Kind::cancelled)});
    }
}

// The names each channel was sent to save.
std::vector<std::string> renameNamesSent(const FakeLinkChannel& channel) {
    std::vector<std::string> names;
    for (const WireFrame& frame : channel.sent) {
        const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
        if (!request) continue;
        if (const auto* name = std::get_if<WireCommand::SetDisplayName>(&request->request.command.payload)) {
            names.push_back(name->name);
        }
    }
    return names;
}

TEST(RemoteDeviceRename, ADeviceLinkedNearbyAndOverTheRelayIsRenamedOverItsNearbyLink) {
    SurfaceTestRig rig;
    const PhoneID nearby = lanPhone("DEVICE-1");
    const PhoneID relayed = relayPhone("peer-1");
    const auto nearbyChannel = rig.linkPhone(nearby, "Ana");
    const auto relayChannel = rig.linkPhone(relayed, "Ana");
    ControllerCoreTestAccess::proveRelayDevice(*rig.engine, "peer-1", "DEVICE-1");
    rig.engine->publish();
    const auto model = rig.makeModel();

    // As the engine lists the device, and as a list holding both of its links.
    const std::vector<PhoneSnapshot> bothLinks{snapshotOf(relayed, stateNamed("Ana"), "DEVICE-1"),
                                               snapshotOf(nearby, stateNamed("Ana"), "DEVICE-1")};
    for (const bool handedBoth : {false, true}) {
        if (handedBoth) syncPeers(*model, bothLinks);
        bool available = false;
        model->renameAvailability("DEVICE-1", [&](bool ok) { available = ok; });
        EXPECT_TRUE(available) << handedBoth;

        RenameResults results;
        const std::string name = handedBoth ? "Cy" : "Bea";
        model->renameDevice(name, "DEVICE-1", [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        EXPECT_EQ(renameNamesSent(*nearbyChannel).back(), name) << handedBoth;
        EXPECT_TRUE(renameNamesSent(*relayChannel).empty()) << handedBoth;

        std::string sentID;
        for (const WireFrame& frame : nearbyChannel->sent) {
            if (const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value))
                sentID = request->request.id;
        }
        ControllerCoreTestAccess::deliver(
            *rig.engine, nearby,
            WireFrame{WireFrame::CommandReceipt{WireReceipt{sentID, WireOutcome{WireOutcome::Applied{std::nullopt}}}}},
            rig.clock->now());
        rig.scheduler->advance(0);
        EXPECT_EQ(results, (RenameResults{RemoteDeviceRenameResult{name, std::nullopt}})) << handedBoth;
    }
}

TEST(RemoteDeviceRename, TwoNearbyLinksWithOneIdentityCannotBeRenamed) {
    SurfaceTestRig rig;
    const PhoneID first = lanPhone("a");
    const PhoneID second = lanPhone("b");
    const auto firstChannel = rig.linkPhone(first, "Ana");
    const auto secondChannel = rig.linkPhone(second, "Ana");
    const auto model = rig.makeModel();
    syncPeers(*model,
              {snapshotOf(first, stateNamed("Ana"), "DEVICE-1"), snapshotOf(second, stateNamed("Ana"), "DEVICE-1")});

    bool available = true;
    model->renameAvailability("DEVICE-1", [&](bool ok) { available = ok; });
    EXPECT_FALSE(available);
    RenameResults results;
    model->renameDevice("Bea", "DEVICE-1", [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
    rig.scheduler->advance(0);
    EXPECT_EQ(results, RenameResults{renameFailure(RemoteDeviceRenameError::Kind::unavailable)});
    EXPECT_EQ(results[0].error->description(), "Rename needs exactly one connected device with this identity.");
    EXPECT_TRUE(renameNamesSent(*firstChannel).empty());
    EXPECT_TRUE(renameNamesSent(*secondChannel).empty());
    EXPECT_EQ(ModelAccess::renameWaiterCount(*model), 0u);
}

TEST(RemoteDeviceRenameEditor, ADeviceGoneOfflineBeforeSaveIsUnavailableAndSaveStaysOn) {
    RenameRig rig;
    RemoteDeviceRenameEditor editor(*rig.model, rig.stableID, "Ana");
    editor.start();
    ASSERT_TRUE(editor.available.value());

    ControllerCoreTestAccess::dropLink(*rig.rig.engine, rig.phone, PeerSessionClose::dead(), true, false);
    rig.rig.engine->publish();
    ASSERT_FALSE(rig.model->peers().value().at(0).status.isConnected());
    editor.name.set("Bea");
    editor.save();
    EXPECT_TRUE(editor.saving.value());
    rig.rig.scheduler->advance(0);
    EXPECT_FALSE(editor.saving.value());
    EXPECT_EQ(editor.message.value(), "Rename needs exactly one connected device with this identity.");
    EXPECT_TRUE(editor.available.value());
    EXPECT_EQ(rig.sentName(), std::nullopt);

    // Back online, the same sheet saves.
    rig.channel = rig.rig.linkPhone(rig.phone, "Ana");
    editor.save();
    EXPECT_EQ(rig.sentName(), "Bea");
    rig.answer(WireOutcome{WireOutcome::Applied{std::nullopt}});
    rig.rig.scheduler->advance(0);
    EXPECT_TRUE(editor.didSave.value());
    EXPECT_EQ(editor.message.value(), std::nullopt);
    editor.stop();
}

TEST(RemoteDeviceRenameEditor, SavesOnceAndIgnoresAnswersOfAnEarlierShowing) {
    RenameRig rig;
    RemoteDeviceRenameEditor editor(*rig.model, rig.stableID, "Ana");
    EXPECT_TRUE(editor.checking.value());
    editor.start();
    EXPECT_FALSE(editor.checking.value());
    EXPECT_TRUE(editor.available.value());
    EXPECT_EQ(ModelAccess::openRenameSheetCount(*rig.model), 1u);

    // Blank names never reach the model, whatever spaces they are made of.
    for (const char* blank : {"  \n", "\u00A0\u2003\u3000", "\u2028 \u0085"}) {
        editor.name.set(blank);
        editor.save();
        EXPECT_FALSE(editor.saving.value()) << blank;
    }

    // A save whose sheet closes is cancelled; its late result changes nothing.
    editor.name.set("Bea");
    editor.save();
    EXPECT_TRUE(editor.saving.value());
    editor.save();  // a second save while one is in flight does nothing
    EXPECT_EQ(ModelAccess::renameWaiterCount(*rig.model), 1u);
    editor.stop();
    EXPECT_EQ(ModelAccess::renameWaiterCount(*rig.model), 0u);
    EXPECT_EQ(ModelAccess::openRenameSheetCount(*rig.model), 0u);
    editor.start();
    rig.rig.scheduler->advance(0);
    EXPECT_EQ(editor.message.value(), std::nullopt);
    EXPECT_TRUE(editor.available.value());

    // The reopened sheet's own save succeeds.
    editor.save();
    rig.answer(WireOutcome{WireOutcome::Applied{std::nullopt}});
    rig.rig.scheduler->advance(0);
    EXPECT_TRUE(editor.didSave.value());
    EXPECT_FALSE(editor.saving.value());
    editor.stop();
}

TEST(RemoteDeviceRenameEditor, AnIdentityWithoutOneConnectedDeviceCannotBeSaved) {
    RenameRig rig;
    RemoteDeviceRenameEditor editor(*rig.model, "", "Ana");
    editor.start();
    EXPECT_FALSE(editor.checking.value());
    EXPECT_FALSE(editor.available.value());
    editor.name.set("Bea");
    editor.save();
    EXPECT_FALSE(editor.saving.value());
    EXPECT_EQ(rig.sentName(), std::nullopt);
    editor.stop();
}

TEST(RemoteDeviceRenameError, SentencesTheSheetShows) {
    using Kind = RemoteDeviceRenameError::Kind;
    const std::pair<RemoteDeviceRenameError, const char*> cases[] = {
        {{Kind::refused, "Too long"}, "The device refused the name: Too long"},
        {{Kind::unavailable, {}}, "Rename needs exactly one connected device with this identity."},
        {{Kind::couldNotConfirm, {}}, "Couldn\u2019t confirm the new name."},
        {{Kind::cancelled, {}}, "Stopped waiting for confirmation. The device may already have saved the name."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

}  // namespace
}  // namespace vesk
