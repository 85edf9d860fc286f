#include "ControllerCore/Groups/UserDefaultsRemoteControlGroupStore.hpp"

namespace vesk {
namespace {

Unexpected<RemoteControlGroupStoreError> groupStoreFailure(const UserDefaultsError& error) {
    return Unexpected(RemoteControlGroupStoreError{error.description()});
}

}  // namespace

UserDefaultsRemoteControlGroupStore::UserDefaultsRemoteControlGroupStore(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

Expected<std::optional<Bytes>, RemoteControlGroupStoreError> UserDefaultsRemoteControlGroupStore::loadData() {
    const auto stored = defaults_->value(key);
    if (!stored) return groupStoreFailure(stored.error());
    if (!*stored) return std::optional<Bytes>();
    return (*stored)->asData();
}

Expected<void, RemoteControlGroupStoreError> UserDefaultsRemoteControlGroupStore::saveData(const Bytes& document) {
    if (auto saved = defaults_->set(key, UserDefaultsValue::data(document)); !saved) {
        return groupStoreFailure(saved.error());
    }
    return {};
}

Expected<void, RemoteControlGroupStoreError> UserDefaultsRemoteControlGroupStore::removeData() {
    if (defaults_->readProblem()) {
        if (auto discarded = defaults_->discardUnreadableDocument(); !discarded) {
            return groupStoreFailure(discarded.error());
        }
    }
    if (auto removed = defaults_->remove(key); !removed) return groupStoreFailure(removed.error());
    return {};
}

}  // namespace vesk
