#pragma once

#include <string>
#include <variant>

namespace vesk {

// Why a group operation refused; the description is the sentence the views
// show unchanged.
class RemoteControlGroupError {
public:
    enum class Case {
        missingStableIdentity,
        emptyName,
        nameTooLong,
        duplicateName,
        emptyMembership,
        groupNotFound,
        unreadableStoreRequiresDeletion,
    };

    // The device whose stable identity has not arrived yet, by its display name.
    static RemoteControlGroupError missingStableIdentity(std::string displayName) {
        return RemoteControlGroupError(Case::missingStableIdentity, std::move(displayName));
    }
    static RemoteControlGroupError emptyName() { return RemoteControlGroupError(Case::emptyName); }
    static RemoteControlGroupError nameTooLong() { return RemoteControlGroupError(Case::nameTooLong); }
    static RemoteControlGroupError duplicateName() { return RemoteControlGroupError(Case::duplicateName); }
    static RemoteControlGroupError emptyMembership() { return RemoteControlGroupError(Case::emptyMembership); }
    static RemoteControlGroupError groupNotFound() { return RemoteControlGroupError(Case::groupNotFound); }
    static RemoteControlGroupError unreadableStoreRequiresDeletion() {
        return RemoteControlGroupError(Case::unreadableStoreRequiresDeletion);
    }

    Case errorCase() const { return case_; }
    const std::string& displayName() const { return displayName_; }
    std::string errorDescription() const;

    friend bool operator==(const RemoteControlGroupError&, const RemoteControlGroupError&) = default;

private:
    explicit RemoteControlGroupError(Case errorCase, std::string displayName = {})
        : case_(errorCase), displayName_(std::move(displayName)) {}

    Case case_;
    std::string displayName_;
};

// A failure of the group storage (reading, writing or removing the document),
// with the sentence the storage gave.
struct RemoteControlGroupStoreError {
    std::string description;
    friend bool operator==(const RemoteControlGroupStoreError&, const RemoteControlGroupStoreError&) = default;
};

// What a group operation that also writes can fail with.
using RemoteControlGroupOperationError = std::variant<RemoteControlGroupError, RemoteControlGroupStoreError>;

std::string errorDescription(const RemoteControlGroupOperationError& error);

}  // namespace vesk
