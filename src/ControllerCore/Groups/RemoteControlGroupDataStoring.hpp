#pragma once

#include "ControllerCore/Groups/RemoteControlGroupError.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"

#include <optional>

namespace vesk {

// Where the saved-groups document is kept: whole bytes in, whole bytes out.
// Every operation may fail; a failure leaves what is stored as it was.
class RemoteControlGroupDataStoring {
public:
    virtual ~RemoteControlGroupDataStoring() = default;

    // The stored document, nothing when none is stored.
    virtual Expected<std::optional<Bytes>, RemoteControlGroupStoreError> loadData() = 0;
    virtual Expected<void, RemoteControlGroupStoreError> saveData(const Bytes& document) = 0;
    virtual Expected<void, RemoteControlGroupStoreError> removeData() = 0;
};

}  // namespace vesk
