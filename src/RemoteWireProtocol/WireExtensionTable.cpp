/*
 * Gives the resend timing of each expiry class, and builds and queries variant descriptors. The
 * timing functions depend on the expiry alone, so a cue and a tap share their window and interval
 * and differ only in what happens after a link drop.
 */
#include "RemoteWireProtocol/WireExtensionTable.hpp"

#include <utility>

namespace vesk {

double resendWindow(WireExtensionExpiry expiry) {
    return expiry == WireExtensionExpiry::durable ? 20.0 : 2.0;
}

// Spacing and window belong together: 4 s fits five times into the durable 20 s, and 0.5 s four
// times into the 2 s of the others.
double resendInterval(WireExtensionExpiry expiry) {
    return expiry == WireExtensionExpiry::durable ? 4.0 : 0.5;
}

bool resendsAfterLinkDrop(WireExtensionExpiry expiry) {
    return expiry != WireExtensionExpiry::tap;
}

WireVariantDescriptor WireVariantDescriptor::make(std::string kind, std::string requiresFeature,
                                                  std::set<WireRole> allowedSenders, std::int64_t maxBytes,
                                                  WireSchema::Fields fields, bool carriesMedia, bool lanOnly,
                                                  WireExtensionExpiry expiry, double answerLifetime,
                                                  std::set<WireOutcomeKind> permittedOutcomes, bool movesBeat) {
    return WireVariantDescriptor{
        .kind = std::move(kind),
        .requiresFeature = std::move(requiresFeature),
        .allowedSenders = std::move(allowedSenders),
        .maxBytes = maxBytes,
        .fields = std::move(fields),
        .carriesMedia = carriesMedia,
        .lanOnly = lanOnly || carriesMedia,
        .expiry = expiry,
        .answerLifetime = answerLifetime,
        .permittedOutcomes = std::move(permittedOutcomes),
        .movesBeat = movesBeat,
    };
}

bool WireVariantDescriptor::permits(const WireOutcome& outcome) const {
    return outcome.permittedBy(permittedOutcomes, movesBeat);
}

}  // namespace vesk
