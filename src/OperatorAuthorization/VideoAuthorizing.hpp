#pragma once

#include "OperatorAuthorization/NearbyAuthorizationTransport.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationEvent.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationRequest.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace vesk {

// How the phone previews authorize a phone's video connection: they keep no
// handle of the attempt and learn its end from the one finished event.
class VideoAuthorizing {
public:
    using EventHandler = std::function<void(const NearbyOperatorVideoAuthorizationEvent&)>;

    virtual ~VideoAuthorizing() = default;

    void authorizeVideo(NearbyOperatorVideoAuthorizationRequest request,
                        std::shared_ptr<NearbyAuthorizationTransport> transport, EventHandler onEvent) {
        startVideoAuthorization(std::move(request), std::move(transport), std::move(onEvent));
    }

private:
    // Separate from authorizeVideo so that an implementation may offer an
    // authorizeVideo of its own that hands back the attempt.
    virtual void startVideoAuthorization(NearbyOperatorVideoAuthorizationRequest request,
                                         std::shared_ptr<NearbyAuthorizationTransport> transport,
                                         EventHandler onEvent) = 0;
};

}  // namespace vesk
