#pragma once

#include "ControllerCore/Groups/RemoteControlGroupDataStoring.hpp"
#include "Foundation/UserDefaults.hpp"

#include <memory>
#include <string>

namespace vesk {

// The saved-groups document as one data value in the user defaults.
class UserDefaultsRemoteControlGroupStore final : public RemoteControlGroupDataStoring {
public:
    static constexpr const char* key = "com.trellimond.veskplayer-remote.saved-control-groups";

    explicit UserDefaultsRemoteControlGroupStore(std::shared_ptr<UserDefaults> defaults);

    // Fails while the user defaults as a whole are unreadable, so that the
    // groups show as unreadable too. A value of another kind than data reads
    // as nothing stored.
    Expected<std::optional<Bytes>, RemoteControlGroupStoreError> loadData() override;
    Expected<void, RemoteControlGroupStoreError> saveData(const Bytes& document) override;
    // Removing the groups is how the operator recovers from an unreadable
    // document; when the user defaults as a whole could not be read, they are
    // set aside first (kept, not deleted), since nothing can be removed from
    // a document that cannot be read.
    Expected<void, RemoteControlGroupStoreError> removeData() override;

private:
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace vesk
