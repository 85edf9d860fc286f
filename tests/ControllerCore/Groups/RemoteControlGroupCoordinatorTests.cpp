/*
 * Runs edits of saved control groups through a RemoteControlGroupCoordinator whose store sits on a
 * settings file, and compares what it holds in memory with what the file holds. An edit checks its
 * input, then writes, and shows in groups, active group and targets only if the write succeeded.
 * GroupsOnFile supplies the file and can break writes to it; open() yields a coordinator that
 * loads what earlier ones saved. Refused input and a store error are kept apart as two kinds of
 * failure.
 */
#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"
#include "ControllerCore/Groups/RemoteControlGroupTestSupport.hpp"

#include <nlohmann/json.hpp>

#include <functional>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using groups_test::GroupsOnFile;
using groups_test::link;
using groups_test::refusalOf;
using Coordinator = RemoteControlGroupCoordinator;
using Target = Coordinator::Target;
using Transport = RemoteControlGroupTransport;

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

std::vector<RemoteSavedControlGroupMember> members(std::initializer_list<const char*> identities) {
    std::vector<RemoteSavedControlGroupMember> list;
    for (const char* identity : identities) list.push_back({identity, std::string("Phone ") + identity});
    return list;
}

// Pins the name rules: white space at the ends is trimmed first, the rest may hold at most 48
// characters as a reader counts them, and it may not equal a saved name when case is ignored.
// Accents do count, but a composed and a decomposed accent are the same letter.
TEST(RemoteControlGroupCoordinatorTests, NamesRefusedAndAccepted) {
    GroupsOnFile groups;
    auto coordinator = groups.open();
    ASSERT_TRUE(coordinator->createGroupFromMembers("Stage Left", members({"a"})));
    ASSERT_TRUE(coordinator->createGroupFromMembers("Café", members({"b"})));

    // Three emoji joined by two zero-width joiners, 18 bytes in UTF-8. A limit counted in bytes or
    // code points would refuse the row with 48 of them, which has 864 bytes and 240 code points.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, five code points
    struct Case {
        const char* label;
        std::string requested;
        std::optional<std::string> saved;  // nothing when refused
        RemoteControlGroupError refusal = RemoteControlGroupError::emptyName();
    };
    // CAFE lacks the accent of Café and passes, while cafe plus U+0301 is Café in another spelling
    // and a duplicate. The flag is two code points that count as one character, so 47 letters and
    // a flag make 48. The last row has 52 characters before trimming and 48 after, so trimming has
    // to precede the length check.
    const std::vector<Case> cases = {
        {"trimmed", " \t Front Row\n ", "Front Row"},
        {"only spaces", "   \n", std::nullopt, RemoteControlGroupError::emptyName()},
        {"empty", "", std::nullopt, RemoteControlGroupError::emptyName()},
        {"lower case", "stage left", std::nullopt, RemoteControlGroupError::duplicateName()},
        {"upper case, padded", "  STAGE LEFT ", std::nullopt, RemoteControlGroupError::duplicateName()},
        {"accent added", "Stage Léft", "Stage Léft"},
        {"accent dropped", "CAFE", "CAFE"},
        {"accent decomposed", "cafe\u0301", std::nullopt, RemoteControlGroupError::duplicateName()},
        {"48 letters", repeated("a", 48), repeated("a", 48)},
        {"49 letters", repeated("a", 49), std::nullopt, RemoteControlGroupError::nameTooLong()},
        {"48 emoji of five code points", repeated(family, 48), repeated(family, 48)},
        {"49 emoji", repeated(family, 49), std::nullopt, RemoteControlGroupError::nameTooLong()},
        {"48 letters with combining marks", repeated("e\u0301\u0323", 48), repeated("e\u0301\u0323", 48)},
        {"47 letters and a flag", repeated("b", 47) + "\U0001F1EB\U0001F1F7", repeated("b", 47) + "\U0001F1EB\U0001F1F7"},
        {"49 characters counting the trimmed ones out", "  " + repeated("c", 48) + "  ", repeated("c", 48)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // Validation alone saves nothing: the group created after the loop is found at index 2,
        // right behind the two created at the top.
        const auto validated = coordinator->validatedName(testCase.requested, std::nullopt);
        if (testCase.saved) {
            ASSERT_TRUE(validated) << validated.error().errorDescription();
            EXPECT_EQ(*validated, *testCase.saved);
        } else {
            ASSERT_FALSE(validated);
            EXPECT_EQ(validated.error(), testCase.refusal);
        }
    }

    // Saving goes through the same rules; a name may change its case alone.
    ASSERT_TRUE(coordinator->createGroupFromMembers(repeated(family, 48), members({"c"})));
    // Edits fail with a variant that holds either a refusal or a store error; refusalOf takes out
    // the refusal so that it can be compared.
    EXPECT_EQ(refusalOf(coordinator->createGroupFromMembers("stage left", members({"d"})).error()),
              RemoteControlGroupError::duplicateName());
    const Uuid stageLeft = coordinator->groups()[0].id;
    // The group's own current name must not count as a duplicate, otherwise a change of case alone
    // would be refused.
    ASSERT_TRUE(coordinator->renameGroup(stageLeft, "STAGE LEFT"));
    EXPECT_EQ(refusalOf(coordinator->renameGroup(stageLeft, "café").error()),
              RemoteControlGroupError::duplicateName());
    EXPECT_EQ(groups.storedGroups()[0].name, "STAGE LEFT");
    EXPECT_EQ(groups.storedGroups()[2].name, repeated(family, 48));
}

// Connections and editor entries become members by the same rules: one member for each identity,
// the first display name wins, an empty list is refused, and a single entry without identity
// refuses the whole list instead of being skipped.
TEST(RemoteControlGroupCoordinatorTests, MembersFromConnectionsAndFromTheEditor) {
    const auto fromLinks = Coordinator::membersFromConnections(
        {link("L", "dev-1", true, Transport::localNetwork, "Phone A"),
         link("R", "dev-1", false, Transport::relay, "Phone A (relay)"), link("X", "dev-2", false)});
    ASSERT_TRUE(fromLinks);
    // L and R share dev-1, so the name that came with L is kept. X is not connected and becomes a
    // member all the same.
    EXPECT_EQ(*fromLinks, (std::vector<RemoteSavedControlGroupMember>{{"dev-1", "Phone A"}, {"dev-2", "Name of X"}}));

    EXPECT_EQ(Coordinator::membersFromConnections({}).error(), RemoteControlGroupError::emptyMembership());
    EXPECT_EQ(Coordinator::membersFromConnections(
                  {link("L", "dev-1"), link("N", std::nullopt, true, Transport::relay, "Phone 2")})
                  .error(),
              RemoteControlGroupError::missingStableIdentity("Phone 2"));

    // Identities are trimmed before they are compared: both spellings become dev-1, so Second is
    // dropped as a repeat.
    const auto fromEditor = Coordinator::normalizedMembers({{" dev-1", "First"}, {"dev-1 \n", "Second"}, {"dev-2", "B"}});
    ASSERT_TRUE(fromEditor);
    EXPECT_EQ(*fromEditor, (std::vector<RemoteSavedControlGroupMember>{{"dev-1", "First"}, {"dev-2", "B"}}));
    EXPECT_EQ(Coordinator::normalizedMembers({{"dev-1", "A"}, {" \t", "Blank"}}).error(),
              RemoteControlGroupError::missingStableIdentity("Blank"));
    EXPECT_EQ(Coordinator::normalizedMembers({}).error(), RemoteControlGroupError::emptyMembership());

    // A create that cannot name every device saves nothing.
    GroupsOnFile groups;
    auto coordinator = groups.open();
    const auto refused = coordinator->createGroupFromConnections(
        "Front", {link("L", "dev-1"), link("N", std::nullopt, true, Transport::relay, "Phone 2")});
    EXPECT_EQ(refusalOf(refused.error()), RemoteControlGroupError::missingStableIdentity("Phone 2"));
    EXPECT_TRUE(coordinator->groups().empty());
    // Stronger than the empty list above: a document with zero groups would also be a write, and
    // none took place.
    EXPECT_FALSE(groups.storedDocument());
}

// Walks one file through create, rename, both kinds of update, delete, undo and delete all. The
// file is compared with memory along the way, so a change that reaches only one of them shows near
// the step that caused it.
TEST(RemoteControlGroupCoordinatorTests, EditsRoundTripThroughTheFile) {
    GroupsOnFile groups;
    auto coordinator = groups.open();
    EXPECT_FALSE(coordinator->recoveryMessage());

    ASSERT_TRUE(coordinator->createGroupFromConnections(
        "  Front  ", {link("L1", "dev-1", true, Transport::localNetwork, "One"),
                      link("R1", "dev-1", true, Transport::relay, "One (relay)"),
                      link("R2", "dev-2", false, Transport::relay, "Two")}));
    const Uuid front = coordinator->groups()[0].id;
    EXPECT_EQ(coordinator->activeGroupID(), front);
    EXPECT_EQ(coordinator->desiredTargets(), (std::set<Target>{Target::stable("dev-1"), Target::stable("dev-2")}));
    EXPECT_EQ(coordinator->stableTargetTransport(),
              (std::map<std::string, Transport>{{"dev-1", Transport::localNetwork}, {"dev-2", Transport::relay}}));
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());
    EXPECT_EQ(coordinator->groups()[0].name, "Front");
    // Exact dates can be expected because the test's clock is under control. The two dates differ
    // from the start, so equal dates cannot serve as the sign of an unedited group.
    EXPECT_EQ(coordinator->groups()[0].createdAt, 1001.0);
    EXPECT_EQ(coordinator->groups()[0].updatedAt, 1002.0);

    const auto back = coordinator->createGroupFromMembers("Back", members({"dev-3", "dev-4"}));
    ASSERT_TRUE(back);
    EXPECT_EQ(coordinator->activeGroupID(), front);  // the editor's create leaves the recipients alone
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());

    ASSERT_TRUE(coordinator->renameGroup(*back, "Rear"));
    EXPECT_EQ(coordinator->groups()[1].name, "Rear");
    EXPECT_GT(coordinator->groups()[1].updatedAt, coordinator->groups()[1].createdAt);
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());

    // The new members replace the old ones and are not merged with them: dev-1 and dev-2 are gone.
    // As front is the active group, the desired targets follow.
    ASSERT_TRUE(coordinator->updateGroupFromConnections(front, {link("R3", "dev-5", true, Transport::relay, "Five")}));
    EXPECT_EQ(coordinator->groups()[0].members, (std::vector<RemoteSavedControlGroupMember>{{"dev-5", "Five"}}));
    EXPECT_EQ(coordinator->desiredTargets(), (std::set<Target>{Target::stable("dev-5")}));
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());

    ASSERT_TRUE(coordinator->updateGroupFromMembers(front, "Front Row", members({"dev-5", "dev-6"})));
    EXPECT_EQ(coordinator->desiredTargets(), (std::set<Target>{Target::stable("dev-5"), Target::stable("dev-6")}));
    // Members from the editor bring no transport. dev-5 keeps the relay recorded by the previous
    // update, and dev-6 has no entry.
    EXPECT_EQ(coordinator->stableTargetTransport(), (std::map<std::string, Transport>{{"dev-5", Transport::relay}}));
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());

    // The returned record is what undo works from: the whole group, its position and whether it
    // was active. Here front is the active one, so wasActive is false.
    const auto deletion = coordinator->deleteGroup(*back);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->index, 1);
    EXPECT_FALSE(deletion->wasActive);
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());
    ASSERT_TRUE(coordinator->undoDelete(*deletion));
    EXPECT_EQ(coordinator->groups()[1], deletion->group);  // dates untouched
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());

    // The stored document: version 1, ids upper-case, dates as numbers.
    const auto document = nlohmann::json::parse(textOf(*groups.storedDocument()));
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["groups"][0]["id"], front.upperText());
    EXPECT_EQ(document["groups"][0]["members"][1]["stableDeviceID"], "dev-6");

    ASSERT_TRUE(coordinator->deleteAllGroups());
    EXPECT_FALSE(coordinator->activeGroupID());
    EXPECT_FALSE(coordinator->desiredTargets().empty());  // deleting never unchecks
    // Deleting all groups leaves a valid document with an empty list; the stored value is not
    // removed, unlike with deleteUnreadableGroups.
    EXPECT_EQ(nlohmann::json::parse(textOf(*groups.storedDocument())),
              nlohmann::json::parse(R"({"version":1,"groups":[]})"));
}

// Deleting a group leaves the recipients as they are and clears only the active mark. Whether undo
// sets that mark again depends on what happened to the recipients in between.
TEST(RemoteControlGroupCoordinatorTests, DeletingTheActiveGroupKeepsTheDevicesCheckedAndUndoRestoresIt) {
    GroupsOnFile groups;
    auto coordinator = groups.open();
    ASSERT_TRUE(coordinator->createGroupFromMembers("A", members({"a"})));
    ASSERT_TRUE(coordinator->createGroupFromMembers("B", members({"b1", "b2"})));
    const Uuid b = coordinator->groups()[1].id;
    ASSERT_TRUE(coordinator->activateGroup(b));

    auto deletion = coordinator->deleteGroup(b);
    ASSERT_TRUE(deletion);
    EXPECT_TRUE(deletion->wasActive);
    EXPECT_FALSE(coordinator->activeGroupID());
    EXPECT_EQ(coordinator->desiredTargets(), (std::set<Target>{Target::stable("b1"), Target::stable("b2")}));

    // Right away: back in place and active again.
    ASSERT_TRUE(coordinator->undoDelete(*deletion));
    EXPECT_EQ(coordinator->groups()[1].id, b);
    EXPECT_EQ(coordinator->activeGroupID(), b);

    // After the recipients changed: back, but not active.
    deletion = coordinator->deleteGroup(b);
    ASSERT_TRUE(deletion);
    // Leaves only b1 checked, so the targets no longer match the members of B. wasActive in the
    // record is still true, which means undo cannot go by that flag alone.
    coordinator->setTargeted(link("C", "b2"), false, {link("C", "b2")});
    ASSERT_TRUE(coordinator->undoDelete(*deletion));
    EXPECT_FALSE(coordinator->activeGroupID());

    // Undo of a group that is present, or whose name was taken meanwhile, restores nothing.
    EXPECT_EQ(refusalOf(coordinator->undoDelete(*deletion).error()), RemoteControlGroupError::duplicateName());
    deletion = coordinator->deleteGroup(b);
    ASSERT_TRUE(deletion);
    // Lower-case b takes the name of B, since names are compared without regard to case; undo
    // applies the same check as create.
    ASSERT_TRUE(coordinator->createGroupFromMembers("b", members({"x"})));
    EXPECT_EQ(refusalOf(coordinator->undoDelete(*deletion).error()), RemoteControlGroupError::duplicateName());
    EXPECT_EQ(coordinator->groups().size(), 2u);
    EXPECT_EQ(groups.storedGroups(), coordinator->groups());

    // A recorded position past the end appends.
    ASSERT_TRUE(coordinator->deleteGroupDiscardingRecord(coordinator->groups()[1].id));
    // Only A is left once the new b is deleted, so 7 is past the end and the group lands at index
    // 1.
    deletion->index = 7;
    ASSERT_TRUE(coordinator->undoDelete(*deletion));
    EXPECT_EQ(coordinator->groups().back().id, b);
    EXPECT_EQ(coordinator->onlineMemberCount(groups_test::numberedID(99), {}), 0u);
}

// Every operation that changes saved groups, as one table.
struct GroupEdit {
    const char* label;
    std::function<Expected<void, RemoteControlGroupOperationError>(Coordinator&)> run;
};

// For the edits to get as far as the write, existing has to name a saved group, and deleted must
// describe a group that is absent and whose name is free. The lambdas copy both, so the table may
// outlive the arguments.
std::vector<GroupEdit> everyGroupEdit(const Uuid& existing, const RemoteControlGroupDeletion& deleted) {
    // Drops the ID or the record that a successful edit returns, so that it fits the signature of
    // run.
    const auto done = [](auto result) -> Expected<void, RemoteControlGroupOperationError> {
        if (!result) return Unexpected(result.error());
        return {};
    };
    return {
        {"create from connections",
         [](Coordinator& c) { return c.createGroupFromConnections("New", {link("L9", "dev-9")}); }},
        {"create from members", [done](Coordinator& c) { return done(c.createGroupFromMembers("New", members({"n"}))); }},
        {"rename", [existing](Coordinator& c) { return c.renameGroup(existing, "Renamed"); }},
        {"update from connections",
         [existing](Coordinator& c) { return c.updateGroupFromConnections(existing, {link("L9", "dev-9")}); }},
        {"update from members",
         [existing](Coordinator& c) { return c.updateGroupFromMembers(existing, "Edited", members({"e"})); }},
        {"delete", [existing, done](Coordinator& c) { return done(c.deleteGroup(existing)); }},
        {"delete discarding the record", [existing](Coordinator& c) { return c.deleteGroupDiscardingRecord(existing); }},
        {"undo", [deleted](Coordinator& c) { return c.undoDelete(deleted); }},
        {"delete all", [](Coordinator& c) { return c.deleteAllGroups(); }},
    };
}

// When the store cannot write, an edit has to fail as a whole. Memory may therefore change only
// after a successful write, or must be put back.
TEST(RemoteControlGroupCoordinatorTests, AFailedWriteLeavesTheGroupsAndTargetsAsTheyWere) {
    GroupsOnFile groups;
    RemoteControlGroupDeletion deleted;
    {
        auto coordinator = groups.open();
        ASSERT_TRUE(coordinator->createGroupFromMembers("Gone", members({"g"})));
        // Creating and deleting Gone yields a record that undo could restore if the write worked.
        deleted = *coordinator->deleteGroup(coordinator->groups()[0].id);
        ASSERT_TRUE(coordinator->createGroupFromConnections("Front", {link("L1", "dev-1"), link("L2", "dev-2")}));
    }
    // IDs are numbered in order of creation: Gone took 1 and Front took 2, so this is the group
    // the edits work on.
    for (const auto& edit : everyGroupEdit(groups_test::numberedID(2), deleted)) {
        SCOPED_TRACE(edit.label);
        // Each edit starts from a newly loaded coordinator. Activating the group gives it an
        // active ID and targets that a half-done edit could lose.
        auto coordinator = groups.open();
        ASSERT_TRUE(coordinator->activateGroup(coordinator->groups()[0].id));
        const auto groupsBefore = coordinator->groups();
        const auto activeBefore = coordinator->activeGroupID();
        const auto targetsBefore = coordinator->desiredTargets();
        const auto routesBefore = coordinator->stableTargetTransport();
        const std::string fileBefore = groups.fileContents();

        groups.breakWrites();
        const auto result = edit.run(*coordinator);
        // Comes before the checks because a failing ASSERT returns from the test at once and would
        // skip it.
        groups.mendWrites();

        ASSERT_FALSE(result);
        // A store error and not a refusal shows that the edit passed its validation and failed at
        // the write itself.
        EXPECT_TRUE(std::holds_alternative<RemoteControlGroupStoreError>(result.error()));
        EXPECT_FALSE(errorDescription(result.error()).empty());
        EXPECT_EQ(coordinator->groups(), groupsBefore);
        EXPECT_EQ(coordinator->activeGroupID(), activeBefore);
        EXPECT_EQ(coordinator->desiredTargets(), targetsBefore);
        EXPECT_EQ(coordinator->stableTargetTransport(), routesBefore);
        EXPECT_EQ(groups.fileContents(), fileBefore);
    }

    // Removing the document fails the same way and changes nothing either.
    auto coordinator = groups.open();
    ASSERT_TRUE(coordinator->activateGroup(coordinator->groups()[0].id));
    groups.breakWrites();
    EXPECT_FALSE(coordinator->deleteUnreadableGroups());
    groups.mendWrites();
    EXPECT_EQ(coordinator->groups().size(), 1u);
    EXPECT_TRUE(coordinator->activeGroupID());
    EXPECT_EQ(coordinator->desiredTargetCount(), 2u);
}

// An unreadable document locks the saved groups: edits are refused and the file stays byte for
// byte as it is until it is deleted on purpose. Recipients can still be chosen meanwhile.
TEST(RemoteControlGroupCoordinatorTests, AnUnreadableDocumentRefusesEveryChangeUntilItIsDeleted) {
    // Wraps a groups document in a well-formed settings file. The second value is a witness that
    // tells at the end whether other settings outlived the deletion.
    const auto groupsDataOf = [](std::string_view document) {
        UserDefaultsDocument::Values values;
        values.emplace(UserDefaultsRemoteControlGroupStore::key, UserDefaultsValue::data(bytesOf(document)));
        values.emplace("controller.checkedRecipientIDs", UserDefaultsValue::stringArray({"kept"}));
        return std::string(textOf(UserDefaultsDocument::encode(values)));
    };
    struct Case {
        const char* label;
        std::string file;
        bool settingsUnreadable;
    };
    const std::vector<Case> cases = {
        {"groups not JSON", groupsDataOf("{\"version\":1,\"groups\":["), false},
        {"groups version 2", groupsDataOf("{\"version\":2,\"groups\":[]}"), false},
        {"settings file corrupted", "{\"version\":1,\"values\":{\"com.trellimond", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        GroupsOnFile groups;
        groups.writeFile(testCase.file);
        auto coordinator = groups.open();
        EXPECT_EQ(coordinator->recoveryMessage(),
                  "Saved Control Groups could not be read. Delete Unreadable Groups to start fresh.");
        EXPECT_TRUE(coordinator->groups().empty());

        // ID 50 is saved nowhere, yet the edits must report the unreadable store and not
        // groupNotFound, so that check has to come before the lookup.
        RemoteControlGroupDeletion record;
        record.group = {groups_test::numberedID(50), "Old", 1, 1, members({"o"})};
        for (const auto& edit : everyGroupEdit(groups_test::numberedID(50), record)) {
            SCOPED_TRACE(edit.label);
            const auto result = edit.run(*coordinator);
            ASSERT_FALSE(result);
            EXPECT_EQ(refusalOf(result.error()), RemoteControlGroupError::unreadableStoreRequiresDeletion());
        }
        EXPECT_EQ(coordinator->activateGroup(groups_test::numberedID(50)).error(),
                  RemoteControlGroupError::groupNotFound());
        coordinator->setTargets({link("L", "dev-1")});  // recipients still work
        EXPECT_EQ(groups.fileContents(), testCase.file);

        ASSERT_TRUE(coordinator->deleteUnreadableGroups());
        EXPECT_FALSE(coordinator->recoveryMessage());
        // dev-1 was checked a few steps earlier, so this shows that the deletion clears the
        // recipients too.
        EXPECT_FALSE(coordinator->hasDesiredTargets());
        ASSERT_TRUE(coordinator->createGroupFromMembers("Fresh", members({"f"})));
        EXPECT_EQ(nlohmann::json::parse(textOf(*groups.storedDocument()))["version"], 1);
        EXPECT_EQ(groups.storedGroups(), coordinator->groups());
        // Other settings survive unless the settings file itself was what could not be read.
        EXPECT_EQ(FileUserDefaults(groups.file()).stringArray("controller.checkedRecipientIDs").has_value(),
                  !testCase.settingsUnreadable);
    }
}

// Being unreadable is not a precondition: on a readable store the call deletes the good groups and
// clears the targets as well.
TEST(RemoteControlGroupCoordinatorTests, DeleteUnreadableGroupsAlsoRunsOnAReadableStore) {
    GroupsOnFile groups;
    auto coordinator = groups.open();
    ASSERT_TRUE(coordinator->createGroupFromConnections("Front", {link("L1", "dev-1")}));
    const std::set<std::string> eligibleBefore = {"C9"};
    coordinator->setTargeted(link("C9", std::nullopt), true, {});
    ASSERT_TRUE(coordinator->deleteUnreadableGroups());
    EXPECT_TRUE(coordinator->groups().empty());
    EXPECT_FALSE(coordinator->hasDesiredTargets());
    // C9 was checked without an identity and so became eligible; that outlives the deletion
    // although its target is gone.
    EXPECT_EQ(coordinator->identityPromotionEligibleConnectionIDs(), eligibleBefore);
    EXPECT_FALSE(groups.storedDocument());
}

TEST(RemoteControlGroupCoordinatorTests, AStoreThatFailsToLoadGivesTheUnreadableState) {
    // Saving and removing succeed, so the failed load is the only thing that can lead to the
    // recovery message.
    struct FailingLoad : RemoteControlGroupDataStoring {
        Expected<std::optional<Bytes>, RemoteControlGroupStoreError> loadData() override {
            return Unexpected(RemoteControlGroupStoreError{"disk error"});
        }
        Expected<void, RemoteControlGroupStoreError> saveData(const Bytes&) override { return {}; }
        Expected<void, RemoteControlGroupStoreError> removeData() override { return {}; }
    };
    Coordinator coordinator(std::make_shared<FailingLoad>());
    EXPECT_EQ(coordinator.recoveryMessage(), Coordinator::unreadableRecoveryMessage);
}

}  // namespace
}  // namespace vesk
