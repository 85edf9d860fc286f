/*
 * Pairs a request's id with the phone's outcome, after checking that the outcome suits the
 * command. A misfit is replaced by a failed rejection under the same id, so the requester still
 * gets an answer it can match.
 */
#include "RemoteWireProtocol/WireReceipt.hpp"

#include "RemoteWireProtocol/WireTextEquivalence.hpp"

#include <utility>

namespace vesk {

WireReceipt WireReceipt::forRequest(const WireCommandRequest& request, WireOutcome outcome) {
    const WireCommandKind kind = request.command.kind();
    if (outcome.permittedForKind(kind)) return WireReceipt{request.id, std::move(outcome)};
    // Only the kind's wire name goes into the text; the refused outcome itself is dropped.
    const std::string detail =
        "The phone gave an invalid answer to " + std::string(rawValue(kind)) + "; check the phone";
    return WireReceipt{request.id, WireOutcome::rejected(WireRejection::Code::failed, detail)};
}

WireReceipt WireReceipt::forExtensionRequest(const WireExtensionCommandRequest& request,
                                             const WireVariantDescriptor& descriptor, WireOutcome outcome) {
    // The descriptor takes the place of the command kind's schema entry, and the replacement text
    // names no kind.
    if (descriptor.permits(outcome)) return WireReceipt{request.id, std::move(outcome)};
    return WireReceipt{request.id, WireOutcome::rejected(WireRejection::Code::failed,
                                                         "The phone gave an invalid answer; check the phone")};
}

bool operator==(const WireReceipt& a, const WireReceipt& b) {
    return WireTextEquivalence::equivalent(a.commandID, b.commandID) && a.outcome == b.outcome;
}

}  // namespace vesk
