/*
 * Carries the end of one attempt to its owner. An outcome holds either the grant or the failure in
 * a variant, and the event wraps that outcome as the payload of the proof machine's event effect.
 * The machine builds outcomes through granted or failed; a reader asks grant() or failure() and
 * gets null from the one that does not apply.
 */
#pragma once

#include "OperatorAuthorization/NearbyOperatorAuthorizationFailure.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationGrant.hpp"

#include <utility>
#include <variant>

namespace vesk {

// How one attempt ended: its grant or its failure.
template <typename Grant>
struct NearbyOperatorAuthorizationOutcome {
    std::variant<Grant, NearbyOperatorAuthorizationFailure> value;

    static NearbyOperatorAuthorizationOutcome granted(Grant grant) { return {std::move(grant)}; }
    static NearbyOperatorAuthorizationOutcome failed(NearbyOperatorAuthorizationFailure failure) {
        return {std::move(failure)};
    }

    // Points into this outcome, so the pointer must not outlive it or be kept across an assignment
    // to value.
    const Grant* grant() const { return std::get_if<Grant>(&value); }
    const NearbyOperatorAuthorizationFailure* failure() const {
        return std::get_if<NearbyOperatorAuthorizationFailure>(&value);
    }

    friend bool operator==(const NearbyOperatorAuthorizationOutcome&,
                           const NearbyOperatorAuthorizationOutcome&) = default;
};

using NearbyOperatorCommandAuthorizationOutcome =
    NearbyOperatorAuthorizationOutcome<NearbyOperatorCommandAuthorizationGrant>;
using NearbyOperatorVideoAuthorizationOutcome =
    NearbyOperatorAuthorizationOutcome<NearbyOperatorVideoAuthorizationGrant>;

// An attempt's one event: it finished. Each attempt delivers exactly one.
template <typename Outcome>
struct NearbyOperatorAuthorizationEvent {
    // Holds the failure as well as the grant: finished does not mean granted.
    Outcome finished;

    friend bool operator==(const NearbyOperatorAuthorizationEvent&, const NearbyOperatorAuthorizationEvent&) = default;
};

using NearbyOperatorCommandAuthorizationEvent =
    NearbyOperatorAuthorizationEvent<NearbyOperatorCommandAuthorizationOutcome>;
using NearbyOperatorVideoAuthorizationEvent = NearbyOperatorAuthorizationEvent<NearbyOperatorVideoAuthorizationOutcome>;

}  // namespace vesk
