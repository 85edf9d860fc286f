/*
 * Keeps typed settings in memory, hands the whole map to a subclass hook on every real change, and
 * tells the observers of the changed key. A write copies the map, has keep() store the copy, then
 * moves it in and notifies, so a failed write leaves the old values in place. While a read problem
 * is recorded, reads and writes return it until the unreadable document is set aside. The store
 * owns the registry of observers and each observation refers to it weakly, so either may be
 * destroyed first.
 */
#include "Foundation/UserDefaults.hpp"

#include <algorithm>

namespace vesk {

// Entries stay in the order they were registered, which is also the order handlers run in. Ids
// only count up, so the id of a cancelled entry does not turn up again on a later one.
struct UserDefaults::Observation::Registry {
    struct Entry {
        std::uint64_t id = 0;
        std::string key;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> entries;
    std::uint64_t lastID = 0;
};

std::string UserDefaultsError::description() const {
    switch (kind) {
        case Kind::unreadableDocument:
            return "The settings document could not be read: " + detail;
        case Kind::writeFailed:
            return "The settings could not be saved: " + detail;
    }
    return detail;
}

UserDefaults::Observation& UserDefaults::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // The observation held so far ends here; without this its handler would stay registered
        // with nothing left to cancel it.
        cancel();
        // The moved-from side keeps its id but is left with an empty registry pointer, so its own
        // cancel() does nothing.
        registry_ = std::move(other.registry_);
        id_ = other.id_;
    }
    return *this;
}

void UserDefaults::Observation::cancel() {
    // The lock gives nothing once the store is gone or after an earlier cancel(), and then there
    // is no entry to erase.
    if (auto registry = registry_.lock()) {
        std::erase_if(registry->entries, [this](const Registry::Entry& entry) { return entry.id == id_; });
    }
    registry_.reset();
}

UserDefaults::UserDefaults() : registry_(std::make_shared<Observation::Registry>()) {}

UserDefaults::~UserDefaults() = default;

UserDefaults::Observation UserDefaults::observe(std::string key, Handler handler) {
    // The first id is 1, so the 0 of a default-made observation matches no entry.
    const std::uint64_t id = ++registry_->lastID;
    registry_->entries.push_back({id, std::move(key), std::make_shared<Handler>(std::move(handler))});
    return Observation(registry_, id);
}

void UserDefaults::notifyChanged(std::string_view key) {
    // Handlers are collected first: one may cancel another or observe anew
    // while this round runs. A handler cancelled by an earlier one is skipped.
    const std::shared_ptr<Observation::Registry> registry = registry_;
    std::vector<std::uint64_t> ids;
    for (const auto& entry : registry->entries) {
        if (entry.key == key) ids.push_back(entry.id);
    }
    for (std::uint64_t id : ids) {
        // Looked up afresh by id each time, because a handler that observes or cancels changes the
        // vector and would invalidate a kept iterator.
        const auto found = std::find_if(registry->entries.begin(), registry->entries.end(),
                                        [id](const Observation::Registry::Entry& entry) { return entry.id == id; });
        if (found == registry->entries.end()) continue;
        // This copy keeps the function alive while it runs, even when it cancels its own
        // observation and the entry is erased.
        const std::shared_ptr<Handler> handler = found->handler;
        (*handler)();
    }
}

void UserDefaults::notifyAllObserved() {
    // Keys are copied and made unique before a handler runs: entries for a, b, a give one round
    // for a and one for b, so both observers of a are called once.
    std::vector<std::string> keys;
    for (const auto& entry : registry_->entries) {
        if (std::find(keys.begin(), keys.end(), entry.key) == keys.end()) keys.push_back(entry.key);
    }
    for (const auto& key : keys) notifyChanged(key);
}

std::optional<UserDefaultsValue> UserDefaults::readableValue(std::string_view key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    return std::move(*stored);
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    const auto stored = readableValue(key);
    return stored ? stored->asBoolean() : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    const auto stored = readableValue(key);
    return stored ? stored->asInteger() : std::nullopt;
}

std::optional<double> UserDefaults::number(std::string_view key) const {
    const auto stored = readableValue(key);
    return stored ? stored->asNumber() : std::nullopt;
}

std::optional<std::string> UserDefaults::text(std::string_view key) const {
    const auto stored = readableValue(key);
    return stored ? stored->asText() : std::nullopt;
}

std::optional<Bytes> UserDefaults::data(std::string_view key) const {
    const auto stored = readableValue(key);
    return stored ? stored->asData() : std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const {
    const auto stored = readableValue(key);
    return stored ? stored->asStringArray() : std::nullopt;
}

std::optional<std::map<std::string, std::string>> UserDefaults::stringDictionary(std::string_view key) const {
    const auto stored = readableValue(key);
    return stored ? stored->asStringDictionary() : std::nullopt;
}

DocumentUserDefaults::DocumentUserDefaults(Expected<Values, UserDefaultsError> document) {
    if (document) {
        values_ = std::move(*document);
    } else {
        readProblem_ = std::move(document.error());
    }
}

std::optional<UserDefaultsError> DocumentUserDefaults::readProblem() const {
    return readProblem_;
}

Expected<std::optional<UserDefaultsValue>, UserDefaultsError> DocumentUserDefaults::value(std::string_view key) const {
    if (readProblem_) return Unexpected(*readProblem_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::optional<UserDefaultsValue>();
    return std::optional<UserDefaultsValue>(found->second);
}

Expected<void, UserDefaultsError> DocumentUserDefaults::set(const std::string& key, UserDefaultsValue value) {
    if (readProblem_) return Unexpected(*readProblem_);
    const auto found = values_.find(key);
    // An equal value counts as saved, without writing or notifying. Equality includes the kind:
    // integer 1 over number 1.0 is a change and is written.
    if (found != values_.end() && found->second == value) return {};
    Values changed = values_;
    changed.insert_or_assign(key, std::move(value));
    return change(key, std::move(changed));
}

Expected<void, UserDefaultsError> DocumentUserDefaults::remove(std::string_view key) {
    if (readProblem_) return Unexpected(*readProblem_);
    const auto found = values_.find(key);
    if (found == values_.end()) return {};
    // The key is copied out because found points into values_, which change() replaces before it
    // notifies.
    const std::string removedKey = found->first;
    Values changed = values_;
    changed.erase(removedKey);
    return change(removedKey, std::move(changed));
}

Expected<void, UserDefaultsError> DocumentUserDefaults::change(const std::string& key, Values changed) {
    if (auto kept = keep(changed); !kept) return kept;
    values_ = std::move(changed);
    notifyChanged(key);
    return {};
}

Expected<void, UserDefaultsError> DocumentUserDefaults::discardUnreadableDocument() {
    if (!readProblem_) return {};
    if (auto aside = setUnreadableDocumentAside(); !aside) return aside;
    // Reset only after the document is aside, so a failure above leaves the store refusing as
    // before. It must precede the notification, or handlers would still read the error.
    readProblem_.reset();
    values_.clear();
    notifyAllObserved();
    return {};
}

InMemoryUserDefaults::InMemoryUserDefaults() : DocumentUserDefaults(Values()) {}

InMemoryUserDefaults::InMemoryUserDefaults(Values values) : DocumentUserDefaults(std::move(values)) {}

InMemoryUserDefaults::InMemoryUserDefaults(UserDefaultsError unreadable)
    : DocumentUserDefaults(Unexpected(std::move(unreadable))) {}

std::unique_ptr<InMemoryUserDefaults> InMemoryUserDefaults::makeUnreadable(std::string detail) {
    return std::make_unique<InMemoryUserDefaults>(
        UserDefaultsError{UserDefaultsError::Kind::unreadableDocument, std::move(detail)});
}

Expected<void, UserDefaultsError> InMemoryUserDefaults::setUnreadableDocumentAside() {
    ++discardedDocuments_;
    return {};
}

}  // namespace vesk
