#pragma once

#include "RemoteWireProtocol/WireOutcome.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"
#include "RemoteWireProtocol/WireRole.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// How long an extension command stays valid, and so how it is sent again.
enum class WireExtensionExpiry {
    // Tied to the operator's press: applied only within its cue window.
    cue,
    // Like cue, and never sent again once the link dropped while it was pending.
    tap,
    // Stays valid; no cue window.
    durable,
};

template <>
struct WireRawValues<WireExtensionExpiry> {
    static constexpr std::array<std::string_view, 3> names{"cue", "tap", "durable"};
};

// Seconds after the first send during which a pending command may be sent again.
double resendWindow(WireExtensionExpiry expiry);
// Seconds between two sends of a pending command.
double resendInterval(WireExtensionExpiry expiry);
bool resendsAfterLinkDrop(WireExtensionExpiry expiry);

// One extension command or state variant of a table.
struct WireVariantDescriptor {
    // The value of the payload's "kind" member.
    std::string kind;
    // The hello feature id that enables the variant's table.
    std::string requiresFeature;
    std::set<WireRole> allowedSenders;
    // Cap on the whole frame body that carries the variant.
    std::int64_t maxBytes = 0;
    // The closed schema of the payload besides "kind".
    WireSchema::Fields fields;
    bool carriesMedia = false;
    // Never sent over the relay.
    bool lanOnly = false;
    WireExtensionExpiry expiry = WireExtensionExpiry::durable;
    // Seconds the phone may take to answer.
    double answerLifetime = 0;
    std::set<WireOutcomeKind> permittedOutcomes;
    // An applied answer carries the resulting beat position.
    bool movesBeat = false;

    // The fields as given, except that a variant carrying media is always
    // nearby-only.
    static WireVariantDescriptor make(std::string kind, std::string requiresFeature, std::set<WireRole> allowedSenders,
                                      std::int64_t maxBytes, WireSchema::Fields fields, bool carriesMedia, bool lanOnly,
                                      WireExtensionExpiry expiry, double answerLifetime,
                                      std::set<WireOutcomeKind> permittedOutcomes, bool movesBeat);

    // Whether the outcome is an acceptable answer: its kind must be permitted,
    // and an applied answer must carry a position exactly when the variant
    // moves the beat.
    bool permits(const WireOutcome& outcome) const;

    friend bool operator==(const WireVariantDescriptor&, const WireVariantDescriptor&) = default;
};

// A named set of extension variants, all enabled by one hello feature.
struct WireExtensionTable {
    // The value of an extension frame's "table" member.
    std::string name;
    // Sent by the controller in "extCommandRequest" frames.
    std::vector<WireVariantDescriptor> commands;
    // Sent by the phone in "extState" frames.
    std::vector<WireVariantDescriptor> states;
    // Only its types and unions are read: the targets of the object and union
    // references in the variants' payload fields.
    WireSchema schema;

    friend bool operator==(const WireExtensionTable&, const WireExtensionTable&) = default;
};

}  // namespace vesk
