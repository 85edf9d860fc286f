/*
 * Composes the hello features from the wire tables before constructing anything, so a mismatch
 * yields an error and no object; the shared standard composition takes the same path.
 */
#include "ControllerCore/Engine/ControllerComposition.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vesk {

Expected<ControllerComposition, WireSchemaParseError> ControllerComposition::make(
    std::vector<std::string> extraFeatures, WireTableSet wireTables,
    std::shared_ptr<ControllerLinkExtension> controllerExtension) {
    auto features = WireTableSet::composeHelloFeatures(std::move(extraFeatures), wireTables);
    if (!features) return Unexpected(std::move(features).error());
    // The tables went into the feature check above unmoved, so they are still whole to hand over
    // here.
    return ControllerComposition(std::move(*features), std::move(controllerExtension), std::move(wireTables));
}

const ControllerComposition& ControllerComposition::standard() {
    static const ControllerComposition composition = [] {
        auto made = make({}, WireTableSet::baseline());
        if (!made) {
            std::fprintf(stderr, "The standard controller composition does not build: %s\n",
                         made.error().description.c_str());
            // The function returns a reference, so it has no way to pass the error on to its
            // caller.
            std::abort();
        }
        return std::move(*made);
    }();
    return composition;
}

}  // namespace vesk
