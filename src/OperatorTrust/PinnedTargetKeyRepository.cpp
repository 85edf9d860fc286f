/*
 * Keeps a list of device ids and their keys as one JSON document in a single storage account.
 * Loading decodes the list into a map, while pinning and forgetting share a read, change,
 * compare-and-swap loop that starts over from fresh contents when another writer gets in between.
 * The order of the list is its record of age: new and replaced pins go to the end, and pins beyond
 * the limit are dropped from the front.
 */
#include "OperatorTrust/PinnedTargetKeyRepository.hpp"

#include "Foundation/Base64.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

namespace {

using PinnedTargetKeyList = std::vector<std::pair<std::string, Bytes>>;

// {"version":1,"pins":[{"deviceId":…,"key":base64}, …]}, oldest first.
std::optional<PinnedTargetKeyList> pinnedTargetKeysDecoded(const Bytes& stored) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so is refused by the next check.
    const nlohmann::json document = nlohmann::json::parse(stored.begin(), stored.end(), nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto version = document.find("version");
    const auto pins = document.find("pins");
    // The type is checked before the value is read, because get would throw on a string. A version
    // written as 1.0 parses as a float and is refused.
    if (version == document.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
        return std::nullopt;
    }
    if (pins == document.end() || !pins->is_array()) return std::nullopt;
    PinnedTargetKeyList list;
    for (const nlohmann::json& pin : *pins) {
        // One bad entry refuses the whole list; no partial list is returned.
        if (!pin.is_object()) return std::nullopt;
        const auto deviceID = pin.find("deviceId");
        const auto key = pin.find("key");
        if (deviceID == pin.end() || !deviceID->is_string() || key == pin.end() || !key->is_string()) {
            return std::nullopt;
        }
        std::optional<Bytes> bytes = Base64::decode(key->get<std::string>());
        if (!bytes || bytes->empty() || bytes->size() > PinnedTargetKeyRepository::maximumKeyBytes) {
            return std::nullopt;
        }
        list.emplace_back(deviceID->get<std::string>(), std::move(*bytes));
    }
    return list;
}

// A JSON array keeps its order, so the age of the pins survives the round trip.
Bytes pinnedTargetKeysEncoded(const PinnedTargetKeyList& list) {
    nlohmann::json pins = nlohmann::json::array();
    for (const auto& [deviceID, key] : list) pins.push_back({{"deviceId", deviceID}, {"key", Base64::encode(key)}});
    const std::string text = nlohmann::json{{"version", 1}, {"pins", std::move(pins)}}.dump();
    return Bytes(text.begin(), text.end());
}

// Reads, changes and writes back the list, again when another writer got in between. Gives up after a few rounds
// rather than spin against a storage that keeps changing.
template <typename Change>
Expected<void, TrustStoreError> pinnedTargetKeysUpdated(TrustStorage& storage, Change change) {
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        auto stored = storage.read(PinnedTargetKeyRepository::account);
        if (!stored) return Unexpected(stored.error());
        // Declared inside the loop so that each round applies the change to what is stored now,
        // not to the result of a lost round.
        PinnedTargetKeyList list;
        if (*stored) {
            std::optional<PinnedTargetKeyList> decoded = pinnedTargetKeysDecoded(**stored);
            // An unreadable list is replaced: it protects nothing as it is.
            if (decoded) list = std::move(*decoded);
        }
        // The change returns false when it altered nothing, and then the storage is not written.
        if (!change(list)) return {};
        // The expected value is exactly what was read, or nothing for an empty account, so a write
        // by anyone else since the read makes the swap return false.
        const auto swapped =
            storage.compareAndSwap(*stored, pinnedTargetKeysEncoded(list), PinnedTargetKeyRepository::account);
        if (!swapped) return Unexpected(swapped.error());
        if (*swapped) return {};
    }
    // Reached after four lost swaps; storage errors have already returned above.
    return Unexpected(TrustStoreError::concurrentModification());
}

}  // namespace

PinnedTargetKeyRepository::PinnedTargetKeyRepository(std::shared_ptr<TrustStorage> storage)
    : storage_(std::move(storage)) {}

Expected<PinnedTargetKeyRepository::Pins, TrustStoreError> PinnedTargetKeyRepository::load() const {
    auto stored = storage_->read(account);
    if (!stored) return Unexpected(stored.error());
    Pins pins;
    if (!*stored) return pins;
    std::optional<PinnedTargetKeyList> list = pinnedTargetKeysDecoded(**stored);
    if (!list) return Unexpected(TrustStoreError::invalidStoredValue());
    // If an id occurs twice, the later entry in the list wins.
    for (auto& [deviceID, key] : *list) pins.insert_or_assign(deviceID, std::move(key));
    return pins;
}

Expected<void, TrustStoreError> PinnedTargetKeyRepository::pin(const std::string& deviceID, ByteView key) const {
    return pin(Pins{{deviceID, Bytes(key.begin(), key.end())}});
}

Expected<void, TrustStoreError> PinnedTargetKeyRepository::pin(const Pins& pins) const {
    if (pins.empty()) return {};
    // The change may run once per round, so it works only on the list it is given and leaves the
    // pins untouched.
    return pinnedTargetKeysUpdated(*storage_, [&](PinnedTargetKeyList& list) {
        bool changed = false;
        for (const auto& [deviceID, bytes] : pins) {
            const auto same =
                std::find_if(list.begin(), list.end(), [&](const auto& pin) { return pin.first == deviceID; });
            // A pin with the same key keeps its place, so pinning it again does not make it newer.
            if (same != list.end() && same->second == bytes) continue;
            // Erasing and appending, instead of overwriting in place, moves a device with a
            // changed key to the newest end.
            if (same != list.end()) list.erase(same);
            list.emplace_back(deviceID, bytes);
            changed = true;
        }
        // Trimmed once after all the pins are in: 1024 stored pins plus 3 new devices make 1027,
        // and the first 3 go.
        if (list.size() > maximumPins) {
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - maximumPins));
        }
        return changed;
    });
}

Expected<void, TrustStoreError> PinnedTargetKeyRepository::forget(const std::string& deviceID) const {
    return pinnedTargetKeysUpdated(*storage_, [&](PinnedTargetKeyList& list) {
        // Erases every entry with this id; a count of zero means no change and therefore no write.
        return std::erase_if(list, [&](const auto& pin) { return pin.first == deviceID; }) > 0;
    });
}

}  // namespace vesk
