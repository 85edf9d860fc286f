#pragma once

#include "Foundation/Uuid.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// Why a rename did not end with the device's confirmed name. The rename
// operations word it for the operator.
struct RemoteDeviceRenameError {
    enum class Kind { refused, unavailable, invalidName, alreadyPending, couldNotConfirm, cancelled };
    Kind kind = Kind::couldNotConfirm;
    // The device's reason, for `refused` only.
    std::string detail;
    // The sentence the rename sheet shows.
    std::string description() const;
    friend bool operator==(const RemoteDeviceRenameError&, const RemoteDeviceRenameError&) = default;
};

// The name the device confirmed, or why there is none.
struct RemoteDeviceRenameResult {
    std::optional<std::string> confirmedName;
    std::optional<RemoteDeviceRenameError> error;
    friend bool operator==(const RemoteDeviceRenameResult&, const RemoteDeviceRenameResult&) = default;
};

// The rename sheet: whether a device can be renamed, the rename and its wait
// for the device's confirmation, and the open sheets, which hold the operator
// keys back. Devices by their stable identity. Main thread only.
class RemoteDeviceRenaming {
public:
    using RenameAvailabilityCompletion = std::function<void(bool)>;
    using RenameCompletion = std::function<void(const RemoteDeviceRenameResult&)>;

    virtual ~RemoteDeviceRenaming() = default;

    // Whether the identity resolves to one connected device; answered at once.
    virtual void renameAvailability(const std::string& stableID, RenameAvailabilityCompletion completion) = 0;
    // Sends the rename; the completion is called later, never inside the call.
    virtual Uuid renameDevice(const std::string& name, const std::string& stableID, RenameCompletion completion) = 0;
    virtual void cancelRename(const Uuid& request) = 0;
    // A token per open rename sheet.
    virtual Uuid beginRenamePresentation() = 0;
    virtual void endRenamePresentation(const Uuid& token) = 0;
};

}  // namespace vesk
