/*
 * Turns the errors of group operations into sentences for display. A refusal picks its text by
 * case, while a store failure already carries its own description and is passed through.
 */
#include "ControllerCore/Groups/RemoteControlGroupError.hpp"

#include "Foundation/Overloaded.hpp"

namespace vesk {

// Only the missing-identity text uses displayName_; the others are fixed.
std::string RemoteControlGroupError::errorDescription() const {
    switch (case_) {
        case Case::missingStableIdentity:
            return "Waiting for device identity: " + displayName_ + ".";
        case Case::emptyName:
            return "Enter a Control Group name.";
        case Case::nameTooLong:
            return "Control Group names can be at most 48 characters.";
        case Case::duplicateName:
            return "A Control Group with that name already exists.";
        case Case::emptyMembership:
            return "Select at least one device before saving a Control Group.";
        case Case::groupNotFound:
            return "That Control Group is no longer available.";
        case Case::unreadableStoreRequiresDeletion:
            return "Delete unreadable Control Groups before changing saved groups.";
    }
    // Reached only if case_ holds none of the listed values. Having no default label lets
    // compilers warn when a new case has no text.
    return {};
}

// The visitor needs one lambda for each alternative of the variant; adding an alternative that
// neither accepts stops the build.
std::string errorDescription(const RemoteControlGroupOperationError& error) {
    return std::visit(Overloaded{
                          [](const RemoteControlGroupError& refusal) { return refusal.errorDescription(); },
                          [](const RemoteControlGroupStoreError& failure) { return failure.description; },
                      },
                      error);
}

}  // namespace vesk
