/*
 * Exercises the keychain storage against a running Secret Service, and checks the results from
 * outside through secret-tool and libsecret as well as through the storage itself. Helpers plant
 * items as another program would and list the attributes of stored ones. The tests leave items
 * behind, and some expect their account to be absent at first, so a run needs a fresh keyring;
 * each test keeps to accounts of its own. Two further suites need special surroundings: a keyring
 * that may be locked for good, and a bus with no service on it. The main function refuses to start
 * without the wrapper's environment variable.
 */
#include "OperatorTrust/KeychainTrustStorage.hpp"

#include "OperatorTrust/OperatorIdentityRepository.hpp"
#include "support/ProgramRun.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <latch>
#include <map>
#include <thread>

namespace vesk {
namespace {

constexpr const char* testService = "com.trellimond.test.keychain";

// Runs the command line client as a separate process, so what it finds has really reached the
// service and doesn't come from state inside this process.
ProgramRun secretTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "secret-tool");
    return ProgramRun::run(arguments);
}

// The attributes of every item in the Secret Service with this service and account, whatever else it carries.
std::vector<std::map<std::string, std::string>> itemAttributes(const std::string& service, const std::string& account) {
    // A table made this way neither copies nor frees its strings. The const casts are for the C
    // signature, and both arguments outlive the table.
    GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(query, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(query, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    GError* error = nullptr;
    // The null schema puts no further condition on the match. Without SECRET_SEARCH_ALL the search
    // would stop at one item and the counts in the tests would mean nothing.
    GList* found = secret_service_search_sync(nullptr, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(query);
    std::vector<std::map<std::string, std::string>> items;
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return items;
    }
    for (GList* node = found; node; node = node->next) {
        // Returns a table the caller owns, hence the unref after the loop. Keys and values are
        // copied into the map before that.
        GHashTable* attributes = secret_item_get_attributes(static_cast<SecretItem*>(node->data));
        auto& item = items.emplace_back();
        GHashTableIter iterator;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iterator, attributes);
        while (g_hash_table_iter_next(&iterator, &key, &value)) {
            item.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
        }
        g_hash_table_unref(attributes);
    }
    // Frees the list and drops the reference held on each found item.
    g_list_free_full(found, g_object_unref);
    return items;
}

// An item another program stored under the service and account, with an attribute of its own ("copy") that
// tells it apart from other such items.
void storeCopy(const std::string& account, const std::string& copy, const std::string& secret) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(testService));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("copy"), const_cast<char*>(copy.c_str()));
    // A length of -1 makes libsecret measure the text up to its terminating zero, so this helper
    // suits text secrets and not arbitrary bytes.
    SecretValue* value = secret_value_new(secret.c_str(), -1, "text/plain");
    GError* error = nullptr;
    const gboolean stored = secret_service_store_sync(nullptr, nullptr, attributes, SECRET_COLLECTION_DEFAULT, "copy",
                                                      value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!stored) {
        // The error may be unset even when storing failed, so it is checked before its message is
        // read or it is freed.
        ADD_FAILURE() << (error ? error->message : "not stored");
        if (error) g_error_free(error);
    }
}

// The extra attribute narrows the lookup to one item where service and account alone would match
// several.
std::string lookUpCopy(const std::string& account, const std::string& copy) {
    return secretTool({"lookup", "service", testService, "account", account, "copy", copy}).standardOutput;
}

TEST(KeychainTrustStorageService, StoresUpdatesSwapsAndRemovesItemsOthersCanSee) {
    KeychainTrustStorage storage(testService);
    // An absent item is a successful read that holds no value, not an error, and removing it
    // succeeds too.
    EXPECT_EQ(storage.read("visible").value(), std::optional<Bytes>());
    EXPECT_TRUE(storage.remove("visible"));

    ASSERT_TRUE(storage.write(bytesOf("first value"), "visible"));
    EXPECT_EQ(storage.read("visible").value(), std::optional(bytesOf("first value")));
    const ProgramRun lookup = secretTool({"lookup", "service", testService, "account", "visible"});
    EXPECT_EQ(lookup.exitStatus, 0);
    EXPECT_EQ(lookup.standardOutput, "first value");

    // Writing again changes the one item in place.
    ASSERT_TRUE(storage.write(bytesOf("second value"), "visible"));
    EXPECT_EQ(storage.read("visible").value(), std::optional(bytesOf("second value")));
    // Kept as a copy that can be changed, since an attribute is erased before the comparison. One
    // item after two writes shows that the second did not add another.
    auto items = itemAttributes(testService, "visible");
    ASSERT_EQ(items.size(), 1u);
    // The Secret Service may add its own "xdg:schema".
    items[0].erase("xdg:schema");
    EXPECT_EQ(items[0], (std::map<std::string, std::string>{{"service", testService}, {"account", "visible"}}));

    // An expected value of nullopt means the account must be absent. Here it holds "second value",
    // so this swap and the next, which expects "first value", both give false, a normal result and
    // not an error, and leave the item alone.
    EXPECT_EQ(storage.compareAndSwap(std::nullopt, bytesOf("lost"), "visible"), false);
    EXPECT_EQ(storage.compareAndSwap(bytesOf("first value"), bytesOf("lost"), "visible"), false);
    EXPECT_EQ(storage.read("visible").value(), std::optional(bytesOf("second value")));
    EXPECT_EQ(storage.compareAndSwap(bytesOf("second value"), bytesOf("third value"), "visible"), true);
    EXPECT_EQ(secretTool({"lookup", "service", testService, "account", "visible"}).standardOutput, "third value");

    ASSERT_TRUE(storage.remove("visible"));
    EXPECT_EQ(storage.read("visible").value(), std::optional<Bytes>());
    EXPECT_NE(secretTool({"lookup", "service", testService, "account", "visible"}).exitStatus, 0);
    // With the item gone, expecting its last value fails, while expecting nothing creates the item
    // anew.
    EXPECT_EQ(storage.compareAndSwap(bytesOf("third value"), bytesOf("lost"), "visible"), false);
    EXPECT_EQ(storage.compareAndSwap(std::nullopt, bytesOf("fresh"), "visible"), true);
    EXPECT_EQ(storage.read("visible").value(), std::optional(bytesOf("fresh")));
}

TEST(KeychainTrustStorageService, KeepsAnyBytesApartByServiceAndAccount) {
    // All values from 0 to 255, so the secret contains a zero byte and sequences that are not
    // valid UTF-8. Storage that treated it as C text would cut it short at the first byte.
    Bytes everyByte;
    for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<std::uint8_t>(i));
    KeychainTrustStorage mine("com.trellimond.test.mine");
    KeychainTrustStorage theirs("com.trellimond.test.theirs");
    ASSERT_TRUE(mine.write(everyByte, "binary"));
    // An empty value has to stay distinct from a missing item: it reads back as empty bytes before
    // removeAll and as no value afterwards.
    ASSERT_TRUE(mine.write(Bytes(), "empty"));
    ASSERT_TRUE(theirs.write(bytesOf("theirs"), "binary"));

    EXPECT_EQ(mine.read("binary").value(), std::optional(everyByte));
    EXPECT_EQ(mine.read("empty").value(), std::optional(Bytes()));
    EXPECT_EQ(theirs.read("binary").value(), std::optional(bytesOf("theirs")));

    // Removes both accounts of this service, while the item with the same account name under the
    // other service stays.
    ASSERT_TRUE(mine.removeAll());
    EXPECT_EQ(mine.read("binary").value(), std::optional<Bytes>());
    EXPECT_EQ(mine.read("empty").value(), std::optional<Bytes>());
    EXPECT_EQ(theirs.read("binary").value(), std::optional(bytesOf("theirs")));
}

TEST(KeychainTrustStorageService, WritesAndSwapsUpdateEveryMatchingItem) {
    // Both copies match the storage's service and account and differ just in "copy", so the
    // storage has two items to keep in step.
    storeCopy("copies", "a", "same");
    storeCopy("copies", "b", "same");
    ASSERT_EQ(itemAttributes(testService, "copies").size(), 2u);
    KeychainTrustStorage storage(testService);
    EXPECT_EQ(storage.read("copies").value(), std::optional(bytesOf("same")));

    // Neither copy holds "other", so the swap must leave both as they are. The next swap matches
    // and has to change both.
    EXPECT_EQ(storage.compareAndSwap(bytesOf("other"), bytesOf("lost"), "copies"), false);
    EXPECT_EQ(lookUpCopy("copies", "a"), "same");
    EXPECT_EQ(lookUpCopy("copies", "b"), "same");
    EXPECT_EQ(storage.compareAndSwap(bytesOf("same"), bytesOf("swapped"), "copies"), true);
    EXPECT_EQ(lookUpCopy("copies", "a"), "swapped");
    EXPECT_EQ(lookUpCopy("copies", "b"), "swapped");

    ASSERT_TRUE(storage.write(bytesOf("written"), "copies"));
    EXPECT_EQ(lookUpCopy("copies", "a"), "written");
    EXPECT_EQ(lookUpCopy("copies", "b"), "written");
    // Still two items, so the swap and the write changed the existing ones instead of adding a
    // third.
    EXPECT_EQ(itemAttributes(testService, "copies").size(), 2u);
}

TEST(KeychainTrustStorageService, KeepsTheOperatorIdentityUnderItsServiceAndAccount) {
    // Builds a new repository and a new storage on each call, so the second load can't be served
    // from anything the first kept in memory.
    const auto makeRepository = [] {
        return OperatorIdentityRepository(
            std::make_shared<KeychainTrustStorage>(std::string(KeychainTrustStorage::operatorTrustService)),
            std::make_shared<SystemTrustRandomness>());
    };
    const auto created = makeRepository().loadOrCreate("VeskController");
    ASSERT_TRUE(created);

    // The service and account are spelled out here instead of taken from the constants, so
    // changing either constant, which would leave stored identities unfound, fails the test.
    const ProgramRun lookup =
        secretTool({"lookup", "service", "com.trellimond.operator-trust-kit", "account", "identity.operator.v1"});
    ASSERT_EQ(lookup.exitStatus, 0);
    // With exceptions turned off, bad JSON gives a discarded value, which the object check then
    // rejects.
    const auto envelope = nlohmann::json::parse(lookup.standardOutput, nullptr, false);
    ASSERT_TRUE(envelope.is_object());
    EXPECT_EQ(envelope.value("operatorID", ""), created->operatorID.upperText());
    EXPECT_EQ(envelope.value("installationName", ""), "VeskController");

    // The stored identity wins over the new name: the ID and the public key are those created
    // before.
    const auto loaded = makeRepository().loadOrCreate("Another name");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->operatorID, created->operatorID);
    EXPECT_EQ(loaded->publicKeyX963(), created->publicKeyX963());
}

TEST(KeychainTrustStorageService, CompareAndSwapsInOneProcessLetOneWriterThrough) {
    constexpr int writerCount = 6;
    // -1 stays where a swap returned an error, 0 marks a lost race and 1 a won one. Each thread
    // writes its own element, so the vector needs no lock.
    std::vector<int> swapped(writerCount, -1);
    std::latch start(writerCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < writerCount; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own storage object, so a lock held inside one object would not
            // be enough to keep the writers apart.
            KeychainTrustStorage storage(testService);
            // Holds every writer until all six are ready, so that the swaps overlap as far as
            // possible.
            start.arrive_and_wait();
            const auto result = storage.compareAndSwap(std::nullopt, bytesOf("writer " + std::to_string(i)), "race");
            if (result) swapped[i] = *result ? 1 : 0;
        });
    }
    for (auto& thread : threads) thread.join();

    int winners = 0;
    for (int i = 0; i < writerCount; ++i) {
        ASSERT_NE(swapped[i], -1) << "writer " << i << " failed";
        if (swapped[i] == 1) {
            ++winners;
            // The stored text must be the winner's own, which would not hold if a loser had
            // written after it.
            EXPECT_EQ(KeychainTrustStorage(testService).read("race").value(),
                      std::optional(bytesOf("writer " + std::to_string(i))));
        }
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(itemAttributes(testService, "race").size(), 1u);
}

// Run on a keyring of its own: nothing unlocks the keyring again without a prompt.
TEST(KeychainTrustStorageLockedService, LockedItemsAndCollectionsAreAStorageFailure) {
    KeychainTrustStorage storage(testService);
    // Written while the keyring is still open, so that the locked calls below have an existing
    // item to meet.
    ASSERT_TRUE(storage.write(bytesOf("before"), "kept"));

    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service) << error->message;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection);
    // The list only borrows the collection, so the list is freed by itself and the collection is
    // released separately.
    GList* objects = g_list_append(nullptr, collection);
    // Returns how many objects were locked; anything but 1 would mean the keyring is still open
    // and the checks below prove nothing.
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    const TrustStoreError locked = TrustStoreError::storageFailure(KeychainTrustStorage::lockedStatus);
    EXPECT_EQ(storage.read("kept"), Unexpected(locked));
    EXPECT_EQ(storage.write(bytesOf("after"), "kept"), Unexpected(locked));
    // No item exists for this account, so it is the locked collection, not a locked item, that
    // stops the write.
    EXPECT_EQ(storage.write(bytesOf("new"), "new account"), Unexpected(locked));
    EXPECT_EQ(storage.compareAndSwap(bytesOf("before"), bytesOf("after"), "kept"), Unexpected(locked));
    EXPECT_EQ(storage.remove("kept"), Unexpected(locked));
    EXPECT_EQ(storage.removeAll(), Unexpected(locked));
}

// Run on a bus without any Secret Service.
TEST(KeychainTrustStorageWithoutService, MissingSecretServiceIsAStorageFailure) {
    KeychainTrustStorage storage(testService);
    const auto read = storage.read("account");
    ASSERT_FALSE(read);
    const auto* failure = std::get_if<TrustStoreError::StorageFailure>(&read.error().reason);
    ASSERT_TRUE(failure);
    // D-Bus errors are reported as a base plus the GLib error code, which keeps the cause readable
    // from the status. The other calls must give the same error as this read.
    EXPECT_EQ(failure->status, KeychainTrustStorage::dbusErrorBase + G_DBUS_ERROR_SERVICE_UNKNOWN);
    EXPECT_EQ(storage.write(bytesOf("value"), "account"), Unexpected(read.error()));
    EXPECT_EQ(storage.compareAndSwap(std::nullopt, bytesOf("value"), "account"), Unexpected(read.error()));
    EXPECT_EQ(storage.remove("account"), Unexpected(read.error()));
}

}  // namespace
}  // namespace vesk

// Replaces the stock test main so that the environment is checked before any test can touch a
// keyring.
int main(int argc, char** argv) {
    // Outside the wrapper these tests would write into the user's own keyring.
    if (!std::getenv("VESK_PRIVATE_SECRET_SERVICE")) {
        std::cerr << "Run these tests through tests/support/with-secret-service.sh.\n";
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
