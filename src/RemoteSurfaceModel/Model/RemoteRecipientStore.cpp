/*
 * Loads the checked recipients from the defaults and writes them back, either at once or gathered
 * into one delayed write. persist keeps the newest record in last_, and the delayed write and
 * flush both take it from there, so records replaced while a write waits are not written. restore
 * fills the set of ids not yet seen, noteSeen thins it out, and flush leaves out the recipients
 * still in it.
 */
#include "RemoteSurfaceModel/Model/RemoteRecipientStore.hpp"

#include <utility>

namespace vesk {

RemoteRecipientStore::RemoteRecipientStore(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<Scheduler> scheduler)
    : defaults_(std::move(defaults)), scheduler_(std::move(scheduler)) {}

// After flush no write is waiting, so this does not put the full record back over the shortened
// one.
RemoteRecipientStore::~RemoteRecipientStore() {
    // Also cancels the scheduled write, which holds this store.
    writePending();
}

std::optional<RemoteRecipientStore::Restored> RemoteRecipientStore::restore() {
    std::optional<std::vector<std::string>> ids = defaults_->stringArray(checkedRecipientIDsKey);
    if (!ids) return std::nullopt;
    // Copied before the ids are moved out below.
    restoredUnseenIDs_ = std::set<std::string>(ids->begin(), ids->end());
    return Restored{
        .ids = std::move(*ids),
        .routes = defaults_->stringDictionary(checkedRecipientRoutesKey).value_or(std::map<std::string, std::string>()),
        .restrictions = defaults_->stringDictionary(checkedRecipientRouteRestrictionsKey)
                            .value_or(std::map<std::string, std::string>())};
}

std::map<std::string, std::string> RemoteRecipientStore::savedNames() const {
    return defaults_->stringDictionary(checkedRecipientNamesKey).value_or(std::map<std::string, std::string>());
}

void RemoteRecipientStore::writeRecord(const Record& record) {
    // Saving is best effort: a store that cannot be written keeps the last values.
    (void)defaults_->set(checkedRecipientIDsKey, UserDefaultsValue::stringArray(record.ids));
    (void)defaults_->set(checkedRecipientRoutesKey, UserDefaultsValue::stringDictionary(record.routes));
    (void)defaults_->set(checkedRecipientRouteRestrictionsKey,
                         UserDefaultsValue::stringDictionary(record.restrictions));
    (void)defaults_->set(checkedRecipientNamesKey, UserDefaultsValue::stringDictionary(record.names));
}

void RemoteRecipientStore::cancelPending() {
    if (pendingWrite_) pendingWrite_->cancel();
    pendingWrite_.reset();
}

void RemoteRecipientStore::persist(Record record, Write when) {
    if (last_ == record) return;
    last_ = std::move(record);
    if (when == Write::now) {
        cancelPending();
        writeRecord(*last_);
        return;
    }
    // Later changes join the waiting write without moving it: changes at 0, 0.3 and 0.9 s give one
    // write at about 1 s, with the last record.
    if (pendingWrite_) return;
    pendingWrite_ = scheduler_->schedule(writeDelay, [this] { writePending(); });
}

void RemoteRecipientStore::writePending() {
    if (!pendingWrite_) return;
    // Clearing the handle also lets the next change schedule a write again.
    cancelPending();
    if (last_) writeRecord(*last_);
}

// With ids A and B in the last record and B still unseen, only A is written, with its route and
// restriction.
void RemoteRecipientStore::flush() {
    cancelPending();
    if (!last_) return;
    Record kept;
    for (const std::string& id : last_->ids) {
        if (!restoredUnseenIDs_.contains(id)) kept.ids.push_back(id);
    }
    const std::set<std::string> keptIDs(kept.ids.begin(), kept.ids.end());
    for (const auto& [id, route] : last_->routes) {
        if (keptIDs.contains(id)) kept.routes.emplace(id, route);
    }
    for (const auto& [id, restriction] : last_->restrictions) {
        if (keptIDs.contains(id)) kept.restrictions.emplace(id, restriction);
    }
    // Names are kept whole, including those of the devices left out.
    kept.names = last_->names;
    writeRecord(kept);
}

}  // namespace vesk
