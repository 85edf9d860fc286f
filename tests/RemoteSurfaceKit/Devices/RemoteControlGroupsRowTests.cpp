/*
 * Checks saved control groups at three levels: the draft behind the editor, the editor sheet, and
 * the row that lists, recalls, deletes and restores groups. The draft and the editor are tested
 * alone, with lambdas standing for the save and announce callbacks. The row tests run over a
 * surface model made by a test rig with in-memory defaults. Model changes are delivered through
 * the rig's scheduler, so a test has to settle it before it relies on what the row shows.
 */
#include "RemoteSurfaceKit/Devices/RemoteControlGroupsRow.hpp"

#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"
#include "ControllerCore/Groups/UserDefaultsRemoteControlGroupStore.hpp"
#include "RemoteSurfaceKit/Style/RemoteBoundedText.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::lanPhone;

RemoteSavedControlGroupMember groupsMember(std::string id, std::string name) {
    return {std::move(id), std::move(name)};
}

// Saved members come first and available devices that are not yet members follow. A is not
// available, so it keeps its saved name and counts as offline. B is in both lists, appears once
// and takes the current name. C is added at the end without a tick.
TEST(RemoteControlGroupEditorDraft, StartsWithTheMembersThenTheOtherDevices) {
    const std::vector<RemoteControlGroupEditorMemberOption> available{
        {groupsMember("B", "Bea now"), true},
        {groupsMember("C", "Cy"), false},
    };
    const RemoteControlGroupEditorDraft draft = RemoteControlGroupEditorDraft::make(
        "Stage", {groupsMember("A", "Ana (saved)"), groupsMember("B", "Bea (saved)")}, available);
    const std::vector<RemoteControlGroupEditorMemberOption> expected{
        {groupsMember("A", "Ana (saved)"), false},
        {groupsMember("B", "Bea now"), true},
        {groupsMember("C", "Cy"), false},
    };
    EXPECT_EQ(draft.options, expected);
    EXPECT_EQ(draft.selectedStableDeviceIDs, (std::set<std::string>{"A", "B"}));

    struct Case {
        const char* what;
        std::string name;
        std::set<std::string> ticked;
        bool canSave;
        std::vector<std::string> members;
    };
    // Saving needs a name that is more than spaces and at least one ticked id that has an option.
    // Z has none, so it yields no member and can't be saved.
    const std::vector<Case> cases{
        {"name and members", "Stage", {"A", "B"}, true, {"A", "B"}},
        {"blank name", "   ", {"A"}, false, {"A"}},
        {"spaced name is kept as typed", " Stage ", {"C", "A"}, true, {"A", "C"}},
        {"nothing ticked", "Stage", {}, false, {}},
        {"a ticked id with no option is not returned", "Stage", {"Z"}, false, {}},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so names and ticks don't carry over from the case before.
        RemoteControlGroupEditorDraft edited = draft;
        edited.name = c.name;
        edited.selectedStableDeviceIDs.clear();
        for (const std::string& id : c.ticked) edited.setIncluded(id, true);
        EXPECT_EQ(edited.canSave(), c.canSave) << c.what;
        std::vector<std::string> members;
        for (const auto& member : edited.selectedMembers()) members.push_back(member.stableDeviceID);
        EXPECT_EQ(members, c.members) << c.what;
    }
}

// The save callback returns an optional text: a text means the save was refused, and the editor
// then shows it, announces it and stays open with its input.
TEST(RemoteControlGroupEditor, SavesTheNameAsTypedAndKeepsTheSheetOnARefusal) {
    std::vector<std::pair<std::string, std::size_t>> saves;
    std::vector<QString> said;
    RemoteControlGroupEditor editor(
        "Create Group", RemoteControlGroupEditorDraft::make("", {}, {{groupsMember("A1", "Phone 3"), false}}), [] {},
        [&](const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) {
            saves.emplace_back(name, members.size());
            // This callback refuses each save, so the test can check what survives a failed
            // attempt.
            return std::optional<std::string>("A Control Group with that name already exists.");
        },
        [&](const QString& text) { said.push_back(text); });
    editor.show();
    QCheckBox* phone = editor.memberToggle("A1");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->objectName(), "remote.group-editor.member.A1");
    // The option was made with false for availability, which the spoken name turns into "offline".
    EXPECT_EQ(phone->accessibleName(), "Include Phone 3, offline");
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    QTest::keyClicks(editor.nameField(), " Stage ");
    EXPECT_FALSE(editor.saveButton()->isEnabled()) << "no member yet";
    phone->click();
    ASSERT_TRUE(editor.saveButton()->isEnabled());
    // Return in the name field goes the same way as the save button, and the callback must run
    // only once.
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
    ASSERT_EQ(saves.size(), 1u);
    // The surrounding spaces reach the callback: the editor does not trim the name.
    EXPECT_EQ(saves.front(), (std::pair<std::string, std::size_t>{" Stage ", 1}));
    EXPECT_TRUE(editor.validationLabel()->isVisible());
    EXPECT_EQ(said, std::vector<QString>{"A Control Group with that name already exists."});
    // The name and the tick stay in place so that the user can correct them and try again.
    EXPECT_EQ(editor.nameField()->text(), " Stage ");
    EXPECT_TRUE(phone->isChecked());
}

// Owns the rig, the model and the row for one test. The order of the fields matters: the row is
// destroyed first, then the texts it writes to, then the model, then the rig. The row's callback
// captures this, so a fixture has to stay where it was built.
struct GroupsRowFixture {
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::vector<QString> said;
    std::unique_ptr<RemoteControlGroupsRow> row;

    explicit GroupsRowFixture(std::function<void(InMemoryUserDefaults&)> before = nullptr) {
        // Runs before the model is made, so that whatever it stores is already there when the
        // model reads its groups.
        if (before) before(*rig.defaults);
        model = rig.makeModel();
        row = std::make_unique<RemoteControlGroupsRow>(*model, [this](const QString& text) { said.push_back(text); });
        // The width of 340 is the pane width that the long name test measures against.
        row->resize(340, 600);
        row->show();
    }
    // Creates the group through the model and then settles, so the row already has its card when
    // the id is returned.
    Uuid group(const std::string& name, std::vector<RemoteSavedControlGroupMember> members) {
        auto created = model->createControlGroup(name, std::move(members));
        EXPECT_TRUE(created.has_value());
        settle();
        return *created;
    }
    // The model tells its changes once, through its scheduler.
    void settle() { rig.scheduler->advance(0); }
    // Deletes by the user's path: request, alert, confirm button. It returns nothing because
    // ASSERT_NE can only leave a void function, and a failure there ends this helper but not the
    // calling test.
    void confirmDeleteInAlert(const Uuid& id) {
        row->requestDelete(id);
        QMessageBox* alert = row->deleteAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->informativeText(), "The phones stay connected; only this saved group goes.");
        alert->findChild<QPushButton*>("remote.groups.confirm-delete")->click();
    }
};

// The list takes 18 points a member, with room for at least one and a limit of 130. Seven members
// need 126 and fit, while eight would need 144 and are cut to 130.
TEST(RemoteControlGroupsRow, MemberListHeightsAndMemberTexts) {
    EXPECT_EQ(RemoteControlGroupsRow::memberListHeight(0), 18);
    EXPECT_EQ(RemoteControlGroupsRow::memberListHeight(1), 18);
    EXPECT_EQ(RemoteControlGroupsRow::memberListHeight(7), 126);
    EXPECT_EQ(RemoteControlGroupsRow::memberListHeight(8), 130);
    EXPECT_EQ(RemoteControlGroupsRow::memberListHeight(40), 130);

    GroupsRowFixture f;
    testing::syncPeers(*f.model, {testing::snapshotOf(lanPhone("a"), testing::stateNamed("Ana now"), "A")});
    std::vector<RemoteSavedControlGroupMember> members{groupsMember("A", "Ana"), groupsMember("B", "Bea")};
    // Six extras and the two named members make eight, the first count that reaches the limit.
    for (int extra = 0; extra < 6; ++extra) members.push_back(groupsMember("X" + std::to_string(extra), "Extra"));
    const Uuid id = f.group("Stage", members);
    f.row->toggleExpanded(id);
    ASSERT_NE(f.row->memberList(id), nullptr);
    EXPECT_EQ(f.row->memberList(id)->height(), 130);
    // A is connected, so its current name replaces the saved one. B is not, so its saved name is
    // shown with the offline mark.
    EXPECT_EQ(f.row->memberDisplayText(groupsMember("A", "Ana")), "Ana now");
    EXPECT_EQ(f.row->memberDisplayText(groupsMember("B", "Bea")), "Bea \u00b7 offline");
    QWidget* card = f.row->card(id);
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->findChild<QWidget*>("remote.groups.group-disclosure." + QString::fromStdString(id.upperText())),
              nullptr);
}

TEST(RemoteControlGroupsRow, ALongestNameWithoutSpacesIsCutAndTheCardKeepsThePaneWidth) {
    GroupsRowFixture f;
    // An unbroken run of wide letters gives word wrapping no place to break, so only cutting can
    // keep the card narrow.
    const std::string name(RemoteControlGroupCoordinator::maximumNameLength, 'W');
    const Uuid id = f.group(name, {groupsMember("A", "Ana")});
    // Lets the pending layout run before sizes are read.
    QApplication::processEvents();
    QWidget* card = f.row->card(id);
    ASSERT_NE(card, nullptr);
    // A larger minimum width would force the pane wider than its 340 points.
    EXPECT_LE(f.row->minimumSizeHint().width(), f.row->width());
    EXPECT_LE(card->geometry().right(), f.row->width());
    auto* disclosure = card->findChild<RemoteElidedButton*>("remote.groups.group-disclosure." +
                                                            QString::fromStdString(id.upperText()));
    ASSERT_NE(disclosure, nullptr);
    // Only the drawn text ends in an ellipsis; the button still holds the full name.
    EXPECT_TRUE(disclosure->shownText().endsWith(QChar(0x2026))) << disclosure->shownText().toStdString();
    EXPECT_EQ(disclosure->fullText(), QString::fromStdString(name));
}

// The row remembers one deleted group at a time, so deleting Bravo gives up the offer to restore
// Alpha.
TEST(RemoteControlGroupsRow, DeleteThenUndoAndTheSecondDeleteReplacesTheOffer) {
    GroupsRowFixture f;
    EXPECT_TRUE(f.row->emptyLabel()->isVisible());
    const Uuid a = f.group("Alpha", {groupsMember("A", "Ana")});
    const Uuid b = f.group("Bravo", {groupsMember("B", "Bea")});
    EXPECT_FALSE(f.row->emptyLabel()->isVisible());

    // Cancel changes nothing.
    f.row->requestDelete(a);
    f.row->deleteAlert()->reject();
    EXPECT_EQ(f.model->controlGroups().value().size(), 2u);
    // A group is held for undo only once its deletion is confirmed.
    EXPECT_FALSE(f.row->deletedGroup());

    f.confirmDeleteInAlert(a);
    ASSERT_TRUE(f.row->undoButton()->isVisible());
    EXPECT_EQ(f.row->undoButton()->text(), "Undo deleting Alpha");
    f.confirmDeleteInAlert(b);
    EXPECT_EQ(f.row->undoButton()->text(), "Undo deleting Bravo");
    EXPECT_TRUE(f.row->emptyLabel()->isVisible());
    f.row->undoButton()->click();
    // One group, not two: the undo brings back Bravo alone.
    ASSERT_EQ(f.model->controlGroups().value().size(), 1u);
    EXPECT_EQ(f.model->controlGroups().value().front().name, "Bravo");
    EXPECT_FALSE(f.row->undoButton()->isVisible()) << "Alpha can no longer be restored from the row";
    EXPECT_FALSE(f.row->expanded().contains(b)) << "the group returns collapsed";
}

TEST(RemoteControlGroupsRow, ErrorsAreShownAndAnnounced) {
    GroupsRowFixture f;
    const Uuid a = f.group("Alpha", {groupsMember("A", "Ana")});
    f.confirmDeleteInAlert(a);
    // Takes the name while the deleted Alpha waits for undo, so that restoring it collides with
    // the new group.
    f.group("Alpha", {groupsMember("B", "Bea")});
    f.row->undoButton()->click();
    ASSERT_TRUE(f.row->errorLabel()->isVisible());
    EXPECT_EQ(f.row->errorLabel()->text(), "A Control Group with that name already exists.");
    EXPECT_EQ(f.said, std::vector<QString>{"A Control Group with that name already exists."});
    EXPECT_TRUE(f.row->undoButton()->isVisible()) << "the undo offer stays";

    // A random id matches no saved group, so recall fails, and the new message replaces the old
    // one and is announced as well.
    f.row->recall(Uuid::random());
    EXPECT_EQ(f.row->errorLabel()->text(), "That Control Group is no longer available.");
    EXPECT_EQ(f.said.size(), 2u);
    // Bea is not connected, yet the recall counts as a success and clears the error.
    f.row->recall(f.model->controlGroups().value().front().id);
    EXPECT_FALSE(f.row->errorLabel()->isVisible()) << "a success clears it";
}

TEST(RemoteControlGroupsRow, UnreadableGroupsOfferRecovery) {
    GroupsRowFixture f([](InMemoryUserDefaults& defaults) {
        (void)defaults.set(UserDefaultsRemoteControlGroupStore::key, UserDefaultsValue::data(Bytes{'{', 'x'}));
    });
    ASSERT_TRUE(f.row->recoveryLabel()->isVisible());
    // Unreadable data yields no groups, so the empty text appears together with the recovery text.
    EXPECT_TRUE(f.row->emptyLabel()->isVisible());
    ASSERT_TRUE(f.row->deleteUnreadableButton()->isVisible());
    f.row->createGroup();
    ASSERT_NE(f.row->editor(), nullptr) << "Create Group still opens the editor";
    // Deleting the stored data ends the recovery state, and both the text and its button go.
    f.row->deleteUnreadableButton()->click();
    EXPECT_FALSE(f.row->recoveryLabel()->isVisible());
    EXPECT_FALSE(f.row->deleteUnreadableButton()->isVisible());
}

// Groups are saved by stable device id. All three devices are checked, but Cy is given no stable
// id and is left out of the selection.
TEST(RemoteControlGroupsRow, CreateGroupPreselectsTheCheckedDevicesWithAStableIdentity) {
    GroupsRowFixture f;
    testing::syncPeers(*f.model, {testing::snapshotOf(lanPhone("a"), testing::stateNamed("Ana"), "A"),
                                  testing::snapshotOf(lanPhone("b"), testing::stateNamed("Bea"), "B"),
                                  testing::snapshotOf(lanPhone("c"), testing::stateNamed("Cy"))});
    for (const char* id : {"lan:a", "lan:b", "lan:c"}) f.model->setControlled(id, true);
    // The checks have to be delivered before createGroup() builds its draft from them.
    f.settle();
    f.row->createGroup();
    RemoteControlGroupEditor* editor = f.row->editor();
    ASSERT_NE(editor, nullptr);
    // A window modal sheet blocks only its own window, and createGroup() returns while it is open,
    // so the test can go on typing into it.
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor->draft().selectedStableDeviceIDs, (std::set<std::string>{"A", "B"}));
    QTest::keyClicks(editor->nameField(), "Stage");
    editor->saveButton()->click();
    // The editor pointer taken above must not be used after this point.
    EXPECT_EQ(f.row->editor(), nullptr) << "a successful save closes the sheet";
    ASSERT_EQ(f.model->controlGroups().value().size(), 1u);
    EXPECT_EQ(f.model->controlGroups().value().front().members.size(), 2u);
}

TEST(RemoteControlGroupsRow, AccessibilityTextSizesStackTheLines) {
    // Set before the fixture exists, so the row is built at the large text size from the start.
    RemoteAccessibilityTextSize::setForTesting(true);
    GroupsRowFixture f;
    const Uuid id = f.group("Alpha", {groupsMember("A", "Ana")});
    QWidget* card = f.row->card(id);
    ASSERT_NE(card, nullptr);
    auto* recall =
        card->findChild<QPushButton*>("remote.groups.group-recall." + QString::fromStdString(id.upperText()));
    auto* remove =
        card->findChild<QPushButton*>("remote.groups.group-delete." + QString::fromStdString(id.upperText()));
    ASSERT_TRUE(recall && remove);
    // The positions compared below are only right once the layout has run.
    QCoreApplication::processEvents();
    EXPECT_LT(recall->geometry().bottom(), remove->geometry().top()) << "stacked, not side by side";
    // The setting is shared by the whole process, so it is cleared to keep later tests at the
    // normal size.
    RemoteAccessibilityTextSize::setForTesting(std::nullopt);
}

}  // namespace
}  // namespace vesk
