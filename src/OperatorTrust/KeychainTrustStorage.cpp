#include "OperatorTrust/KeychainTrustStorage.hpp"

#include "Foundation/Deleter.hpp"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vesk {
namespace {

template <typename T>
using GObjectHandle = std::unique_ptr<T, Deleter<g_object_unref>>;
using ErrorHandle = std::unique_ptr<GError, Deleter<g_error_free>>;
using AttributeTable = std::unique_ptr<GHashTable, Deleter<g_hash_table_unref>>;
using SecretHandle = std::unique_ptr<SecretValue, Deleter<secret_value_unref>>;
using Items = std::vector<GObjectHandle<SecretItem>>;

constexpr const char* binaryContentType = "application/octet-stream";

// The attributes of every item. New items also carry the schema's name (as "xdg:schema"), but searches leave it
// out, so that an item is found by its service and account alone, as a keychain item would be.
const SecretSchema* trustSchema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "com.trellimond.TrustStorage";
        built.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return &schema;
}

std::int32_t statusOf(const GError* error) {
    if (error->domain == SECRET_ERROR) return error->code;
    if (error->domain == G_DBUS_ERROR) return KeychainTrustStorage::dbusErrorBase + error->code;
    if (error->domain == G_IO_ERROR) return KeychainTrustStorage::ioErrorBase + error->code;
    return KeychainTrustStorage::otherStatus;
}

Unexpected<TrustStoreError> failure(GError* error) {
    const ErrorHandle owned(error);
    return Unexpected(
        TrustStoreError::storageFailure(owned ? statusOf(owned.get()) : KeychainTrustStorage::otherStatus));
}

Unexpected<TrustStoreError> lockedFailure() {
    return Unexpected(TrustStoreError::storageFailure(KeychainTrustStorage::lockedStatus));
}

Expected<GObjectHandle<SecretService>, TrustStoreError> connect() {
    GError* error = nullptr;
    GObjectHandle<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service) return failure(error);
    return service;
}

// The attribute table for a search or a new item; without an account it matches every item of the service.
Expected<AttributeTable, TrustStoreError> attributesFor(const std::string& service,
                                                        const std::optional<std::string>& account) {
    AttributeTable table(account ? secret_attributes_build(trustSchema(), "service", service.c_str(), "account",
                                                           account->c_str(), nullptr)
                                 : secret_attributes_build(trustSchema(), "service", service.c_str(), nullptr));
    // Building refuses only text that is not UTF-8.
    if (!table) return Unexpected(TrustStoreError::storageFailure(KeychainTrustStorage::otherStatus));
    return table;
}

// The matching items, unlocked ones first: the first one, or all of them.
Expected<Items, TrustStoreError> search(SecretService* service, GHashTable* attributes, bool all) {
    GError* error = nullptr;
    GList* found = secret_service_search_sync(service, trustSchema(), attributes,
                                              all ? SECRET_SEARCH_ALL : SECRET_SEARCH_NONE, nullptr, &error);
    if (error) {
        g_list_free_full(found, g_object_unref);
        return failure(error);
    }
    Items items;
    for (GList* node = found; node; node = node->next) items.emplace_back(static_cast<SecretItem*>(node->data));
    g_list_free(found);
    return items;
}

// A locked match is a failure, so that nothing is read, written or deleted past an item the user has locked.
Expected<void, TrustStoreError> requireUnlocked(std::span<const GObjectHandle<SecretItem>> items) {
    for (const auto& item : items) {
        if (secret_item_get_locked(item.get())) return lockedFailure();
    }
    return {};
}

// The label a new item shows in the user's keyring tools.
std::string itemLabel(const std::string& service, std::string_view account) {
    return service + ": " + std::string(account);
}

Expected<void, TrustStoreError> addItem(SecretService* service, GHashTable* attributes, const std::string& label,
                                        SecretValue* value) {
    GError* error = nullptr;
    GObjectHandle<SecretCollection> collection(
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) return failure(error);
    if (!collection) return Unexpected(TrustStoreError::storageFailure(KeychainTrustStorage::noSuchObjectStatus));
    // Unlocking would prompt the user; a locked collection is reported instead.
    if (secret_collection_get_locked(collection.get())) return lockedFailure();
    GObjectHandle<SecretItem> item(secret_item_create_sync(collection.get(), trustSchema(), attributes, label.c_str(),
                                                           value, SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
    if (!item) return failure(error);
    return {};
}

// The items stored under a service (and account), with the connection and attributes that found them.
struct Matches {
    GObjectHandle<SecretService> secretService;
    AttributeTable attributes;
    Items items;
};

Expected<Matches, TrustStoreError> findMatches(const std::string& service, const std::optional<std::string>& account,
                                               bool all) {
    auto secretService = connect();
    if (!secretService) return Unexpected(secretService.error());
    auto attributes = attributesFor(service, account);
    if (!attributes) return Unexpected(attributes.error());
    auto items = search(secretService->get(), attributes->get(), all);
    if (!items) return Unexpected(items.error());
    return Matches{std::move(*secretService), std::move(*attributes), std::move(*items)};
}

Expected<void, TrustStoreError> deleteMatching(const std::string& service, const std::optional<std::string>& account) {
    auto matches = findMatches(service, account, true);
    if (!matches) return Unexpected(matches.error());
    if (auto unlocked = requireUnlocked(matches->items); !unlocked) return Unexpected(unlocked.error());
    for (const auto& item : matches->items) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(item.get(), nullptr, &error)) return failure(error);
    }
    return {};
}

// The bytes of the first match, or nothing when nothing matches. Only that item has to be unlocked.
Expected<std::optional<Bytes>, TrustStoreError> loadFirst(const Items& items) {
    if (items.empty()) return std::optional<Bytes>();
    if (auto unlocked = requireUnlocked(std::span(items).first(1)); !unlocked) return Unexpected(unlocked.error());
    SecretItem* item = items.front().get();
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) return failure(error);
    const SecretHandle value(secret_item_get_secret(item));
    if (!value) return Unexpected(TrustStoreError::invalidStoredValue());
    gsize length = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
    return std::optional<Bytes>(Bytes(data, data + length));
}

// Like a keychain update, every match takes the new bytes in place; without a match, a new item is added. Every
// match has to be unlocked.
Expected<void, TrustStoreError> store(SecretService* service, GHashTable* attributes, const Items& items,
                                      const std::string& label, ByteView bytes) {
    if (auto unlocked = requireUnlocked(items); !unlocked) return Unexpected(unlocked.error());
    // The value lives in libsecret's non-pageable memory from here on.
    static constexpr char empty[] = "";
    const SecretHandle value(secret_value_new(bytes.empty() ? empty : reinterpret_cast<const gchar*>(bytes.data()),
                                              static_cast<gssize>(bytes.size()), binaryContentType));
    if (items.empty()) return addItem(service, attributes, label, value.get());
    for (const auto& item : items) {
        GError* error = nullptr;
        if (!secret_item_set_secret_sync(item.get(), value.get(), nullptr, &error)) return failure(error);
    }
    return {};
}

// One lock for the compare-and-swaps of every instance in this process.
std::mutex& compareAndSwapLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

KeychainTrustStorage::KeychainTrustStorage(std::string service) : service_(std::move(service)) {}

Expected<std::optional<Bytes>, TrustStoreError> KeychainTrustStorage::read(std::string_view account) {
    auto matches = findMatches(service_, std::string(account), false);
    if (!matches) return Unexpected(matches.error());
    return loadFirst(matches->items);
}

Expected<void, TrustStoreError> KeychainTrustStorage::write(ByteView bytes, std::string_view account) {
    auto matches = findMatches(service_, std::string(account), true);
    if (!matches) return Unexpected(matches.error());
    return store(matches->secretService.get(), matches->attributes.get(), matches->items, itemLabel(service_, account),
                 bytes);
}

Expected<void, TrustStoreError> KeychainTrustStorage::remove(std::string_view account) {
    return deleteMatching(service_, std::string(account));
}

Expected<bool, TrustStoreError> KeychainTrustStorage::compareAndSwap(const std::optional<Bytes>& expected,
                                                                     ByteView replacement, std::string_view account) {
    std::lock_guard guard(compareAndSwapLock());
    // One search serves both steps: its first item is the one a read would find, and all of them are what a write
    // would update.
    auto matches = findMatches(service_, std::string(account), true);
    if (!matches) return Unexpected(matches.error());
    auto stored = loadFirst(matches->items);
    if (!stored) return Unexpected(stored.error());
    const bool isExpected = *stored == expected;
    if (*stored) OPENSSL_cleanse((*stored)->data(), (*stored)->size());
    if (!isExpected) return false;
    auto written = store(matches->secretService.get(), matches->attributes.get(), matches->items,
                         itemLabel(service_, account), replacement);
    if (!written) return Unexpected(written.error());
    return true;
}

Expected<void, TrustStoreError> KeychainTrustStorage::removeAll() {
    return deleteMatching(service_, std::nullopt);
}

}  // namespace vesk
