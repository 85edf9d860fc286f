/*
 * Checks which devices receive the operator's commands and how that choice is kept. Tests feed
 * lists of phone snapshots to the model through sync, then check, uncheck or recall a group, and
 * read back the checked link ids, the engine's phones, the labels and the stored defaults. Two
 * kinds of id matter throughout: a link id such as "lan:a" names one route to a device, while a
 * stable identity such as "A" names the device itself and is what gets saved. Writes to defaults
 * are counted through observers, and delayed ones run only when a test advances the rig's
 * scheduler.
 */
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Model/RemoteRecipientStore.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

using ModelAccess = RemoteControllerSurfaceModelTestAccess;

using testing::lanPhone;
using testing::relayPhone;
using testing::snapshotOf;
using testing::stateNamed;
using testing::SurfaceTestRig;

using RecipientsModel = RemoteControllerSurfaceModel;
using RecipientsIDs = std::set<std::string>;

const PhoneLinkStatus recipientsReconnecting{PhoneLinkStatus::Reconnecting{}};
const PhoneLinkStatus recipientsOffline{PhoneLinkStatus::Offline{std::nullopt}};

// Uses one name for both the reported state and the advertised name, so a test cannot depend on
// which of them the model reads. The stable identity may be absent, as for a device that has not
// sent it yet.
PhoneSnapshot device(const PhoneID& phone, const std::string& name, std::optional<std::string> stable,
                     PhoneLinkStatus status = PhoneLinkStatus{PhoneLinkStatus::Connected{}}) {
    PhoneSnapshot snapshot = snapshotOf(phone, stateNamed(name), std::move(stable), std::move(status));
    snapshot.advertisedName = name;
    return snapshot;
}

// The rig is declared first because the model is made from it and the observer watches its
// defaults. Destruction runs in reverse, so the observer goes before the counter it captures.
struct CheckedRecipients : ::testing::Test {
    SurfaceTestRig rig;
    std::unique_ptr<RecipientsModel> model = rig.makeModel();
    // Counts writes to the saved recipient ids only; the test that needs writes of the names adds
    // its own observer.
    int recipientWrites = 0;
    UserDefaults::Observation watch =
        rig.defaults->observe(RemoteRecipientStore::checkedRecipientIDsKey, [this] { ++recipientWrites; });

    void sync(std::vector<PhoneSnapshot> snapshots) { testing::syncPeers(*model, std::move(snapshots)); }
    // Only creates the group. Its members are not checked until a test recalls it.
    Uuid group(const std::string& name, std::vector<RemoteSavedControlGroupMember> members) {
        auto created = model->createControlGroup(name, members);
        EXPECT_TRUE(created.has_value());
        return *created;
    }
    // Keeps the model's order, so comparisons check the order of the placeholders as well.
    std::vector<std::string> placeholderIDs() const {
        std::vector<std::string> ids;
        for (const RemotePeer& peer : model->missingTargetPlaceholderPeers()) ids.push_back(peer.id);
        return ids;
    }
};

TEST_F(CheckedRecipients, CheckingSelectsUnlessARecipientIsInView) {
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B"), device(lanPhone("c"), "Cy", "C")});
    model->setSelectedID("lan:b");
    // The selected device, b, is not a recipient, so checking a moves the selection to it. When c
    // is checked later, a is both selected and checked, so the selection stays there.
    model->setControlled("lan:a", true);
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:a"}));
    EXPECT_EQ(model->selectedID().value(), "lan:a");
    model->setControlled("lan:c", true);
    EXPECT_EQ(model->selectedID().value(), "lan:a");
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:a", "lan:c"}));
    // The same choice is kept in three forms: link ids in the model, phone ids in the engine, and
    // stable identities with their routes in defaults.
    EXPECT_EQ(rig.engine->controlledPhones(), (std::set<PhoneID>{lanPhone("a"), lanPhone("c")}));
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey),
              (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(rig.defaults->stringDictionary(RemoteRecipientStore::checkedRecipientRoutesKey),
              (std::map<std::string, std::string>{{"A", "localNetwork"}, {"C", "localNetwork"}}));
}

// Devices arriving one after another change the saved recipients (here their
// names) each time: the file is written once for the run of arrivals, a moment
// later. An operator's choice is written at once, and the last state is never
// lost, to a quit or to the model going away.
TEST_F(CheckedRecipients, ArrivalsAreSavedTogetherAndTheLastStateIsKept) {
    int namesWrites = 0;
    const UserDefaults::Observation names =
        rig.defaults->observe(RemoteRecipientStore::checkedRecipientNamesKey, [&] { ++namesWrites; });
    // Returns the identities whose names are stored, in the map's sorted order. A missing
    // dictionary reads as no names.
    const auto storedNames = [&] {
        std::vector<std::string> ids;
        for (const auto& [id, name] : rig.defaults->stringDictionary(RemoteRecipientStore::checkedRecipientNamesKey)
                                          .value_or(std::map<std::string, std::string>{})) {
            ids.push_back(id);
        }
        return ids;
    };
    sync({device(lanPhone("a"), "Ana", "A")});
    model->setControlled("lan:a", true);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A"})) << "a choice is written at once";
    const int afterChoice = namesWrites;

    // Neither arrival writes by itself. Both fall under one delayed write, which runs when the
    // scheduler is advanced by writeDelay.
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B"), device(lanPhone("c"), "Cy", "C")});
    EXPECT_EQ(namesWrites, afterChoice) << "not yet";
    rig.scheduler->advance(RemoteRecipientStore::writeDelay);
    EXPECT_EQ(namesWrites, afterChoice + 1) << "once for both arrivals";
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty()) << "nothing left to write";

    // An arrival, then a choice: the choice writes both at once, and nothing is written after.
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B"), device(lanPhone("c"), "Cy", "C"),
          device(lanPhone("d"), "Di", "D")});
    // D's name is still waiting to be written when b is checked. The choice saves it along with
    // the new recipients, and the later advance shows that the waiting write does not run a second
    // time.
    model->setControlled("lan:b", true);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey),
              (std::vector<std::string>{"A", "B"}));
    const int afterSecondChoice = namesWrites;
    rig.scheduler->advance(RemoteRecipientStore::writeDelay);
    EXPECT_EQ(namesWrites, afterSecondChoice);

    // An arrival just before the quit, and one just before the model goes away
    // (the names of devices gone and unchecked go with them).
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("e"), "Eve", "E")});
    // No time is advanced, so the write must come from the termination itself. A and B are checked
    // and keep their names although B is gone; C and D are gone and unchecked, so theirs are
    // dropped.
    rig.termination->terminate();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "E"}));
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("f"), "Fay", "F")});
    // Destroying the model also has to save what is waiting. F is added, and E, now gone and
    // unchecked, is dropped.
    model.reset();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B", "F"}));
}

TEST_F(CheckedRecipients, WhatCannotBeChecked) {
    // Ana is the only connected device, yet she is not checked automatically, because two other
    // devices are listed beside her.
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("r"), "Ray", "R", recipientsReconnecting),
          device(lanPhone("o"), "Oz", "O", recipientsOffline)});
    // In turn: a link that is reconnecting, one that is offline, a placeholder id for a device
    // that is present, and an id nobody has. A refused check must not count as a choice either.
    for (const std::string id : {"lan:r", "lan:o", "missing:A", "lan:nobody"}) {
        model->setControlled(id, true);
        EXPECT_TRUE(model->controlledIDs().value().empty()) << id;
        EXPECT_FALSE(ModelAccess::hasChosenCommandRecipients(*model)) << id;
    }
    // Unchecking what is not a link nor a missing member's placeholder does nothing either.
    model->setControlled("missing:A", false);
    EXPECT_FALSE(ModelAccess::hasChosenCommandRecipients(*model));
    // Refused requests leave the saved recipients untouched.
    EXPECT_EQ(recipientWrites, 0);
}

TEST_F(CheckedRecipients, TheSoleDeviceIsCheckedUntilTheOperatorUnchecksIt) {
    sync({device(lanPhone("a"), "Ana", "A")});
    // With a single connected device listed, it is checked and selected without the operator doing
    // anything.
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:a"}));
    EXPECT_EQ(model->selectedID().value(), "lan:a");

    model->setControlled("lan:a", false);
    EXPECT_TRUE(model->controlledIDs().value().empty());
    // The refusal is remembered by stable identity, not by link id. It therefore still applies
    // when the device reconnects below, where the sole-device rule would otherwise check it again.
    EXPECT_EQ(ModelAccess::operatorUncheckedIDs(*model), (RecipientsIDs{"A"}));
    sync({device(lanPhone("a"), "Ana", "A", recipientsReconnecting)});
    sync({device(lanPhone("a"), "Ana", "A")});
    EXPECT_TRUE(model->controlledIDs().value().empty());

    // Two devices are never checked on their own.
    SurfaceTestRig other;
    // A separate rig has its own defaults and no earlier choice, so the uncheck above cannot
    // influence the result.
    const auto twoModel = other.makeModel();
    testing::syncPeers(*twoModel, {device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    EXPECT_TRUE(twoModel->controlledIDs().value().empty());
    EXPECT_FALSE(ModelAccess::hasChosenCommandRecipients(*twoModel));
}

TEST_F(CheckedRecipients, ADeviceOnTwoRoutesReceivesOverOneLink) {
    // One device, D, is reachable over two links, and the relay link comes first in the list. X is
    // there so that D is not the sole device and is checked by the recall alone.
    sync({device(relayPhone("r"), "Dee", "D"), device(lanPhone("n"), "Dee", "D"), device(lanPhone("x"), "Xu", "X")});
    ASSERT_TRUE(model->recallControlGroup(group("Stage", {{"D", "Dee"}})));
    // Only one of D's links is checked, the nearby one, so the device does not get each command
    // twice.
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:n"}));
    EXPECT_EQ(model->activeControlGroupName(), "Stage");
    // The nearby link goes: the relay link serves the device.
    sync({device(relayPhone("r"), "Dee", "D"), device(lanPhone("n"), "Dee", "D", recipientsOffline),
          device(lanPhone("x"), "Xu", "X")});
    // The recipient is the device D, not its link, so the checked id moves to the other route
    // without a new choice by the operator.
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"relay:r"}));
}

TEST_F(CheckedRecipients, MissingMembersArePlaceholdersThatCanBeUnchecked) {
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    const Uuid stage = group("Stage", {{"A", "Ana"}, {"a1b2-c3d4", "a1b2-c3d4"}, {"GONE", "Gil"}});
    ASSERT_TRUE(model->recallControlGroup(stage));
    // The order follows the identities, with capitals before lowercase letters, and not the shown
    // names: "Device C3D4" would otherwise come before "Gil".
    EXPECT_EQ(placeholderIDs(), (std::vector<std::string>{"missing:GONE", "missing:a1b2-c3d4"}));
    // A saved name that is only the identity reads as its short tag; a name seen before wins over the saved one.
    EXPECT_EQ(model->missingTargetPlaceholderPeers()[1].name, "Device C3D4");
    EXPECT_EQ(model->missingTargetPlaceholderPeers()[0].name, "Gil");
    EXPECT_TRUE(model->isControlled("missing:GONE"));
    // One connected member, Ana, out of the three the group names.
    EXPECT_EQ(model->recipientCountLabel(), "1/3");
    EXPECT_EQ(model->recipientSummaryLabel(), "Stage \u00b7 1/3");

    // Unchecking a placeholder takes that member out of the recipients, so the set no longer
    // matches Stage and the group stops being active. The label then gives just the connected
    // device, with no total, although one placeholder remains.
    model->setControlled("missing:GONE", false);
    EXPECT_EQ(placeholderIDs(), (std::vector<std::string>{"missing:a1b2-c3d4"}));
    EXPECT_TRUE(ModelAccess::operatorUncheckedIDs(*model).contains("GONE"));
    EXPECT_EQ(model->activeControlGroupID().value(), std::nullopt);
    EXPECT_EQ(model->recipientSummaryLabel(), "Custom \u00b7 1 device");
}

TEST_F(CheckedRecipients, NamesakesCountTheRosterItsRecipientLinksAndMissingMembers) {
    // D's two links belong to one device, so they are not namesakes. G2's "gil" and the missing
    // member's "Gil" differ only in case and do clash, which is why the connected one is shown
    // with its identity.
    sync({device(relayPhone("r"), "Dee", "D"), device(lanPhone("n"), "Dee", "D"), device(lanPhone("g"), "gil", "G2"),
          device(lanPhone("x"), "Xu", "X")});
    ASSERT_TRUE(model->recallControlGroup(group("Stage", {{"D", "Dee"}, {"G2", "gil"}, {"GONE", "Gil"}})));
    ASSERT_EQ(placeholderIDs(), (std::vector<std::string>{"missing:GONE"}));
    // Names built from the roster with its placeholders must agree with those the model gives, or
    // one device would appear under two names.
    const RemoteRoster::RemoteDisplayNames roster(model->rosterPeersWithPlaceholders());
    const std::pair<std::string, std::string> expected[] = {
        {"relay:r", "Dee"}, {"lan:n", "Dee"}, {"lan:g", "gil \u00b7 G2"}, {"lan:x", "Xu"}};
    const std::vector<RemotePeer>& peers = model->peers().value();
    for (const auto& [id, name] : expected) {
        const auto peer = std::find_if(peers.begin(), peers.end(), [&](const RemotePeer& p) { return p.id == id; });
        // Stops the test before the iterator is dereferenced below.
        ASSERT_NE(peer, peers.end()) << id;
        EXPECT_EQ(model->displayName(*peer), name) << id;
        EXPECT_EQ(roster.displayName(*peer), name) << id;
    }
    // D is named once despite its two links, Xu is left out because it is not checked, and the
    // missing Gil because it is not connected.
    EXPECT_EQ(model->connectedControlledPeerNames(), (std::vector<std::string>{"Dee", "gil \u00b7 G2"}));
}

TEST(CheckedRecipientsRestored, ARestoredDeviceHasNoPlaceholderUntilARecall) {
    SurfaceTestRig rig;
    // The defaults must be filled before the model is made, since it loads them then. The fixture
    // makes its model at once, so this is a plain test with its own rig.
    ASSERT_TRUE(
        rig.defaults->set(RemoteRecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"GONE"})));
    ASSERT_TRUE(rig.defaults->set(RemoteRecipientStore::checkedRecipientNamesKey,
                                  UserDefaultsValue::stringDictionary({{"GONE", "Gil"}, {"OLD", "Ode"}})));
    const auto model = rig.makeModel();
    testing::syncPeers(*model, {device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    // A recipient restored from defaults but not yet seen is not shown as missing and does not
    // count, unlike a missing member of a recalled group.
    EXPECT_TRUE(model->missingTargetPlaceholderPeers().empty());
    EXPECT_FALSE(model->isControlled("missing:GONE"));
    EXPECT_EQ(model->commandRecipientCount(), 0);
    // Still a saved recipient while the run lasts, with its name; a name nobody needs is forgotten.
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey),
              (std::vector<std::string>{"GONE"}));
    // GONE keeps its name because it is still a saved recipient, and A and B because they are
    // present. OLD is neither, so it is dropped.
    EXPECT_EQ(ModelAccess::lastKnownDeviceNames(*model),
              (std::map<std::string, std::string>{{"A", "Ana"}, {"B", "Bea"}, {"GONE", "Gil"}}));

    auto created = model->createControlGroup("Other", {{"A", "Ana"}});
    ASSERT_TRUE(created.has_value());
    // The recall replaces the whole set. GONE is not a member of the new group, so it gets no
    // placeholder even now.
    ASSERT_TRUE(model->recallControlGroup(*created));
    EXPECT_TRUE(model->missingTargetPlaceholderPeers().empty());
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:a"}));

    // When it comes back it is checked at once.
    SurfaceTestRig again;
    ASSERT_TRUE(
        again.defaults->set(RemoteRecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"B"})));
    const auto restored = again.makeModel();
    testing::syncPeers(*restored, {device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    // Two devices are listed, so the sole-device rule does not apply: B is checked because it was
    // saved. Once seen, it also leaves the set of restored devices still being waited for.
    EXPECT_EQ(restored->controlledIDs().value(), (RecipientsIDs{"lan:b"}));
    EXPECT_TRUE(ModelAccess::restoredUnseenIDs(*restored).empty());
}

TEST_F(CheckedRecipients, NothingIsWrittenBeforeAChoiceAndOnceForRepeatedReconciles) {
    ASSERT_TRUE(rig.defaults->set(RemoteRecipientStore::checkedRecipientNamesKey,
                                  UserDefaultsValue::stringDictionary({{"OLD", "Ode"}})));
    // The fixture's model was made before the name was stored, so a new one is needed to load it.
    model = rig.makeModel();
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    model->reconcileCommandRecipients();
    // Until the operator chooses, reconciling must not write. Otherwise merely opening the
    // controller would store an empty choice. The old name is kept for the same time.
    EXPECT_EQ(recipientWrites, 0);
    EXPECT_TRUE(ModelAccess::lastKnownDeviceNames(*model).contains("OLD"));

    model->setControlled("lan:a", true);
    model->reconcileCommandRecipients();
    model->reconcileCommandRecipients();
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    // The one write comes from the choice. The reconciles and the sync after it arrive at the same
    // recipients and so write nothing more.
    EXPECT_EQ(recipientWrites, 1);
    // Now that there is a choice, the name of a device that is neither present nor checked is
    // removed.
    EXPECT_FALSE(ModelAccess::lastKnownDeviceNames(*model).contains("OLD"));
}

TEST_F(CheckedRecipients, LabelsAndGroupCreation) {
    // No stable identity: this device can still be checked through its link.
    PhoneSnapshot anonymous = device(lanPhone("x"), "Xu", std::nullopt);
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B"), anonymous});
    EXPECT_EQ(model->recipientCountLabel(), "0 devices");
    EXPECT_EQ(model->controlGroupCreationBlocker(), "Select at least one device.");
    EXPECT_FALSE(model->canSaveCheckedAsControlGroup());
    model->setControlled("lan:a", true);
    EXPECT_EQ(model->recipientCountLabel(), "1 device");
    EXPECT_EQ(model->controlGroupCreationBlocker(), std::nullopt);
    EXPECT_TRUE(model->canSaveCheckedAsControlGroup());
    // A device whose identity has not arrived cannot be saved in a group.
    model->setControlled("lan:x", true);
    // The device is checked, but group members are stored by identity and this one has none yet.
    // One such device blocks saving the whole set.
    EXPECT_FALSE(model->canSaveCheckedAsControlGroup());

    // Creating a group does not recall it, so the checked devices stay as they are and the title
    // remains Custom. Neither member is present, hence the label "none connected".
    const Uuid away = group("Away", {{"Q", "Quin"}, {"P", "Pat"}});
    const RemoteSavedControlGroup& saved = model->controlGroups().value().front();
    EXPECT_EQ(saved.id, away);
    EXPECT_EQ(model->controlGroupConnectedLabel(saved), "none connected");
    EXPECT_EQ(model->activeControlGroupTitle(), "Custom");
}

TEST_F(CheckedRecipients, DeletingEveryGroupKeepsTheDevicesCheckedAsACustomSet) {
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B")});
    ASSERT_TRUE(model->recallControlGroup(group("Stage", {{"A", "Ana"}, {"B", "Bea"}})));
    EXPECT_EQ(model->activeControlGroupTitle(), "Stage");
    // Deleting the groups takes away the name of the checked set but not its devices, so commands
    // still reach the same phones.
    ASSERT_TRUE(model->deleteAllControlGroups());
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:a", "lan:b"}));
    EXPECT_EQ(model->activeControlGroupTitle(), "Custom");
    EXPECT_TRUE(model->controlGroups().value().empty());

    // A refused edit changes nothing.
    EXPECT_FALSE(model->recallControlGroup(Uuid::random()));
    // No group has the random id, so the recall is refused and must leave the earlier set in place
    // instead of clearing it.
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:a", "lan:b"}));
}

TEST_F(CheckedRecipients, OnlyTheSelectedAndCheckAllConnected) {
    sync({device(lanPhone("a"), "Ana", "A"), device(lanPhone("b"), "Bea", "B"),
          device(lanPhone("o"), "Oz", "O", recipientsOffline)});
    // Checks the connected devices together; Oz is offline and is left out.
    model->syncControlGroupTargets();
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:a", "lan:b"}));
    model->setSelectedID("lan:b");
    // Replaces the set instead of adding to it, so Ana is unchecked.
    model->controlOnlySelected();
    EXPECT_EQ(model->controlledIDs().value(), (RecipientsIDs{"lan:b"}));
    // An offline device selected alone leaves nothing checked.
    model->setSelectedID("lan:o");
    model->controlOnlySelected();
    // Bea is not kept as a fallback: the old set is cleared even though the selected device cannot
    // take its place.
    EXPECT_TRUE(model->controlledIDs().value().empty());
}

}  // namespace
}  // namespace vesk
