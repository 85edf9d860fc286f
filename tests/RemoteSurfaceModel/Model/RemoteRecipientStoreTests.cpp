/*
 * Runs a recipient store against in-memory defaults and a scheduler that moves only when a test
 * advances it. Records go in through persist, either at once or after a delay, and the tests then
 * read the defaults directly, so they check what was really written and not what the store
 * believes. The number of writes to the IDs key stands for the number of record writes. Later
 * tests seed the defaults first, restore from them, and follow which restored devices were seen,
 * because that decides what flush keeps.
 */
#include "RemoteSurfaceModel/Model/RemoteRecipientStore.hpp"

#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {
namespace {

using RecipientStore = RemoteRecipientStore;

// Names are filled in before the ids are moved into the record; the other way round the loop would
// walk a moved-from vector. Routes and restrictions stay at their defaults. For {"A"} the result
// holds ids {"A"} and names {"A": "Name of A"}, which lets a test rebuild the expected names from
// the ids alone.
RecipientStore::Record storeRecord(std::vector<std::string> ids) {
    RecipientStore::Record record;
    for (const std::string& id : ids) record.names.emplace(id, "Name of " + id);
    record.ids = std::move(ids);
    return record;
}

// Member order matters: the observation is built from defaults, so defaults must be declared
// first, and it is released before them. The callback captures this, so a rig has to stay where it
// was built and must not be copied or moved.
struct StoreRig {
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Counts every change of the IDs key that the defaults report, including those a test makes
    // itself when it seeds or alters the key.
    int idWrites = 0;
    UserDefaults::Observation counting =
        defaults->observe(RecipientStore::checkedRecipientIDsKey, [this] { ++idWrites; });

    std::unique_ptr<RecipientStore> make() { return std::make_unique<RecipientStore>(defaults, scheduler); }
    // No value means the key was never written, which is different from a stored empty list.
    std::optional<std::vector<std::string>> storedIDs() const {
        return defaults->stringArray(RecipientStore::checkedRecipientIDsKey);
    }
};

// Each case replays its steps on a new rig without moving time, checks the defaults, then lets one
// interval pass and checks again.
TEST(RemoteRecipientStore, ChoicesAreWrittenAtOnceArrivalsOncePerInterval) {
    struct Step {
        std::vector<std::string> ids;
        RecipientStore::Write when;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Both write counts are running totals since the rig was made. In "arrivals after a
        // choice" 1 and then 2 means one immediate write and one more when the interval ends.
        int writesAtOnce;
        std::optional<std::vector<std::string>> storedAtOnce;
        int writesAfterInterval;
        std::vector<std::string> storedAfterInterval;
    };
    using W = RecipientStore::Write;
    // The mixed cases fix how the two kinds of write meet. A choice during arrivals writes the
    // newest record and uses up the waiting write, so the total stays 1. An arrival after a choice
    // leaves {"A"} stored until the interval is over and then adds the second write.
    for (const Case& c : std::vector<Case>{
             {"a choice", {{{"A"}, W::now}}, 1, std::vector<std::string>{"A"}, 1, {"A"}},
             {"two choices",
              {{{"A"}, W::now}, {{"A", "B"}, W::now}},
              2,
              std::vector<std::string>{"A", "B"},
              2,
              {"A", "B"}},
             {"a crowd arriving",
              {{{"A"}, W::soon}, {{"A", "B"}, W::soon}, {{"A", "B", "C"}, W::soon}},
              0,
              std::nullopt,
              1,
              {"A", "B", "C"}},
             {"a choice during arrivals",
              {{{"A"}, W::soon}, {{"A", "B"}, W::now}},
              1,
              std::vector<std::string>{"A", "B"},
              1,
              {"A", "B"}},
             {"arrivals after a choice",
              {{{"A"}, W::now}, {{"A", "B"}, W::soon}},
              1,
              std::vector<std::string>{"A"},
              2,
              {"A", "B"}},
         }) {
        SCOPED_TRACE(c.name);
        StoreRig rig;
        const auto store = rig.make();
        for (const Step& step : c.steps) store->persist(storeRecord(step.ids), step.when);
        EXPECT_EQ(rig.idWrites, c.writesAtOnce);
        EXPECT_EQ(rig.storedIDs(), c.storedAtOnce);

        // The interval is walked in two parts, 99% and then the last 1%, so a write that comes
        // early fails the first check and one that comes late fails the second.
        rig.scheduler->advance(RecipientStore::writeDelay * 0.99);
        EXPECT_EQ(rig.idWrites, c.writesAtOnce) << "nothing before the interval is over";
        rig.scheduler->advance(RecipientStore::writeDelay * 0.01);
        EXPECT_EQ(rig.idWrites, c.writesAfterInterval);
        EXPECT_EQ(rig.storedIDs(), c.storedAfterInterval);
        // The names have to reach the defaults together with the ids, though only the ids are
        // counted.
        EXPECT_EQ(rig.defaults->stringDictionary(RecipientStore::checkedRecipientNamesKey),
                  storeRecord(c.storedAfterInterval).names);
        // Nothing may stay scheduled, also after a choice that overtook a waiting write.
        EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
    }
}

TEST(RemoteRecipientStore, ARecordEqualToTheLastKeptIsNotWrittenAgain) {
    StoreRig rig;
    const auto store = rig.make();
    store->persist(storeRecord({"A"}), RecipientStore::Write::now);
    // Compared with what this run kept, not with the file: a change made
    // beside the store is not overwritten by the same record.
    ASSERT_TRUE(rig.defaults->set(RecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"OTHER"})));
    // Taken after the outside change, because that change raised the counter too.
    const int writes = rig.idWrites;

    store->persist(storeRecord({"A"}), RecipientStore::Write::now);
    // An equal record must not even start a wait; a timer left here would later replace "OTHER".
    store->persist(storeRecord({"A"}), RecipientStore::Write::soon);
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
    EXPECT_EQ(rig.idWrites, writes);
    EXPECT_EQ(rig.storedIDs(), (std::vector<std::string>{"OTHER"}));

    // The ids are the same and only a name differs, so the comparison has to cover the whole
    // record and not just the ids.
    RecipientStore::Record renamed = storeRecord({"A"});
    renamed.names["A"] = "Ana";
    store->persist(renamed, RecipientStore::Write::now);
    EXPECT_EQ(rig.defaults->stringDictionary(RecipientStore::checkedRecipientNamesKey),
              (std::map<std::string, std::string>{{"A", "Ana"}}));
    EXPECT_EQ(store->lastPersisted(), renamed);
}

// Covers the two ways a delayed record is saved early: destroying the store and calling
// writePending. Without them, arrivals from the last interval would be lost.
TEST(RemoteRecipientStore, AWaitingWriteIsMadeWhenTheStoreGoes) {
    StoreRig rig;
    auto store = rig.make();
    store->persist(storeRecord({"A", "B"}), RecipientStore::Write::soon);
    EXPECT_EQ(rig.storedIDs(), std::nullopt);
    store.reset();
    EXPECT_EQ(rig.storedIDs(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(rig.idWrites, 1);
    // The scheduled write went with the store.
    rig.scheduler->advance(RecipientStore::writeDelay);
    EXPECT_EQ(rig.idWrites, 1);

    // writePending is the same at quit, and does nothing without a wait.
    StoreRig quitting;
    const auto kept = quitting.make();
    kept->writePending();
    EXPECT_EQ(quitting.idWrites, 0);
    kept->persist(storeRecord({"C"}), RecipientStore::Write::soon);
    kept->writePending();
    EXPECT_EQ(quitting.storedIDs(), (std::vector<std::string>{"C"}));
    EXPECT_TRUE(quitting.scheduler->pendingDelays().empty());
}

TEST(RemoteRecipientStore, RestoreReadsTheTargetsAndCountsThemUnseen) {
    StoreRig rig;
    // The IDs key decides whether there is anything to restore: without it the result is empty,
    // not a record with no ids.
    EXPECT_EQ(rig.make()->restore().has_value(), false) << "no ids stored";

    ASSERT_TRUE(rig.defaults->set(RecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"A", "B"})));
    // An integer stands where the route text belongs. The routes then read as empty, while ids and
    // restrictions are still restored.
    ASSERT_TRUE(rig.defaults->set(RecipientStore::checkedRecipientRoutesKey,
                                  UserDefaultsValue::dictionary({{"A", UserDefaultsValue::integer(1)}})));
    ASSERT_TRUE(rig.defaults->set(RecipientStore::checkedRecipientRouteRestrictionsKey,
                                  UserDefaultsValue::stringDictionary({{"B", "relay"}})));
    ASSERT_TRUE(rig.defaults->set(RecipientStore::checkedRecipientNamesKey,
                                  UserDefaultsValue::stringDictionary({{"A", "Ana"}})));
    const auto store = rig.make();
    const std::optional<RecipientStore::Restored> restored = store->restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->ids, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(restored->routes.empty()) << "ill-typed routes read as none";
    EXPECT_EQ(restored->restrictions, (std::map<std::string, std::string>{{"B", "relay"}}));
    EXPECT_EQ(store->savedNames(), (std::map<std::string, std::string>{{"A", "Ana"}}));
    EXPECT_EQ(store->restoredUnseenIDs(), (std::set<std::string>{"A", "B"}));
    store->noteSeen("A");
    EXPECT_FALSE(store->isRestoredUnseen("A"));
    EXPECT_TRUE(store->isRestoredUnseen("B"));
    // The one counted write is the test's own seeding of the ids above.
    EXPECT_EQ(rig.idWrites, 1) << "restoring writes nothing";
}

TEST(RemoteRecipientStore, ExitDropsRestoredDevicesNeverSeenAndKeepsTheNames) {
    StoreRig rig;
    ASSERT_TRUE(
        rig.defaults->set(RecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"GONE", "SEEN"})));
    const auto store = rig.make();
    ASSERT_TRUE(store->restore());
    store->noteSeen("SEEN");
    // Three kinds of device meet here: GONE was restored and not seen, SEEN was restored and
    // noted, NEW was not restored at all. Only the first counts as restored and unseen, so flush
    // removes GONE from ids, routes and restrictions, but leaves its name.
    store->persist({.ids = {"GONE", "NEW", "SEEN"},
                    .routes = {{"GONE", "relay"}, {"NEW", "localNetwork"}, {"SEEN", "relay"}},
                    .restrictions = {{"GONE", "relay"}, {"SEEN", "relay"}},
                    .names = {{"GONE", "Old"}, {"NEW", "New"}}},
                   RecipientStore::Write::soon);

    store->flush();
    EXPECT_EQ(rig.storedIDs(), (std::vector<std::string>{"NEW", "SEEN"}));
    EXPECT_EQ(rig.defaults->stringDictionary(RecipientStore::checkedRecipientRoutesKey),
              (std::map<std::string, std::string>{{"NEW", "localNetwork"}, {"SEEN", "relay"}}));
    EXPECT_EQ(rig.defaults->stringDictionary(RecipientStore::checkedRecipientRouteRestrictionsKey),
              (std::map<std::string, std::string>{{"SEEN", "relay"}}));
    EXPECT_EQ(rig.defaults->stringDictionary(RecipientStore::checkedRecipientNamesKey),
              (std::map<std::string, std::string>{{"GONE", "Old"}, {"NEW", "New"}}));
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty()) << "the waiting write is replaced by the cut one";

    // A run that kept nothing leaves the file alone, restored devices included.
    StoreRig idle;
    ASSERT_TRUE(idle.defaults->set(RecipientStore::checkedRecipientIDsKey, UserDefaultsValue::stringArray({"GONE"})));
    const auto untouched = idle.make();
    // GONE is unseen here too, but nothing was persisted in this run, so flush has no record to
    // cut and the stored list stays whole.
    ASSERT_TRUE(untouched->restore());
    untouched->flush();
    EXPECT_EQ(idle.storedIDs(), (std::vector<std::string>{"GONE"}));
}

}  // namespace
}  // namespace vesk
