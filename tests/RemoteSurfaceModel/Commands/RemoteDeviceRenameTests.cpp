// Renaming a device over the real engine with fake links: the model's waiters
// on the ledger, and the editor behind the sheet.

#include "RemoteSurfaceModel/Commands/RemoteDeviceRenameEditor.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace vesk::testing;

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
        EXPECT_EQ(rig.model->renameWaiterCount(), 1u);
        rig.answer(c.outcome);
        EXPECT_TRUE(results.empty());  // never inside the call that settled it
        rig.rig.scheduler->advance(0);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.result);
        EXPECT_EQ(rig.model->renameWaiterCount(), 0u);
        EXPECT_EQ(results[0].error ? results[0].error->description() : "",
                  c.result.error ? c.result.error->description() : "");
    }
}

TEST(RemoteDeviceRename, RefusalsUnavailableTimeOutAndCancel) {
    {  // A blank name is refused by the engine before sending, without waiting.
        RenameRig rig;
        RenameResults results;
        rig.model->renameDevice("   ", rig.stableID, [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        EXPECT_EQ(rig.model->renameWaiterCount(), 0u);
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
        const Uuid request = rig.model->renameDevice(
            "B", rig.stableID, [&](const RemoteDeviceRenameResult& r) { results.push_back(r); });
        rig.model->cancelRename(request);
        EXPECT_EQ(rig.model->renameWaiterCount(), 0u);
        EXPECT_TRUE(results.empty());
        rig.answer(WireOutcome{WireOutcome::Applied{std::nullopt}});
        rig.rig.scheduler->advance(0);
        EXPECT_EQ(results, RenameResults{renameFailure(RemoteDeviceRenameError::Kind::cancelled)});
    }
}

TEST(RemoteDeviceRenameEditor, SavesOnceAndIgnoresAnswersOfAnEarlierShowing) {
    RenameRig rig;
    RemoteDeviceRenameEditor editor(*rig.model, rig.stableID, "Ana");
    EXPECT_TRUE(editor.checking.value());
    editor.start();
    EXPECT_FALSE(editor.checking.value());
    EXPECT_TRUE(editor.available.value());
    EXPECT_EQ(rig.model->renamePresentationTokens().size(), 1u);

    // Blank names never reach the model.
    editor.name.set("  \n");
    editor.save();
    EXPECT_FALSE(editor.saving.value());

    // A save whose sheet closes is cancelled; its late result changes nothing.
    editor.name.set("Bea");
    editor.save();
    EXPECT_TRUE(editor.saving.value());
    editor.save();  // a second save while one is in flight does nothing
    EXPECT_EQ(rig.model->renameWaiterCount(), 1u);
    editor.stop();
    EXPECT_EQ(rig.model->renameWaiterCount(), 0u);
    EXPECT_TRUE(rig.model->renamePresentationTokens().empty());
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
