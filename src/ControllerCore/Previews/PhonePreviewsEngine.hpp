#pragma once

#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Uuid.hpp"
#include "OperatorAuthorization/NearbyOperatorCommandSession.hpp"
#include "OperatorAuthorization/VideoAuthorizing.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// Where a nearby phone's video connection goes and the command session it is
// bound to. A port of 0 is no port.
struct PreviewVideoRoute {
    NearbyOperatorCommandSession session;
    std::string host;
    std::uint16_t port = 0;

    friend bool operator==(const PreviewVideoRoute&, const PreviewVideoRoute&) = default;
};

// What the phone previews use of the engine, and the three calls the engine
// makes back into them. The previews live in the video layer, above the
// engine, so the engine is reached only through this. Main thread only.
//
// An implementation holds the engine weakly: once the engine is gone it
// reports no rows, routes, targets or authorizer, and sends nothing.
class PhonePreviewsEngine {
public:
    using PhoneCallback = std::function<void(const PhoneID&)>;

    virtual ~PhonePreviewsEngine() = default;

    // The phone's row, or none.
    virtual std::optional<PhoneSnapshot> phoneSnapshot(const PhoneID& phone) const = 0;
    // Present for a linked, live nearby phone that holds a command session and
    // a host and advertises a video port.
    virtual std::optional<PreviewVideoRoute> lanVideoRoute(const PhoneID& phone) const = 0;
    // Looks the advertisements up again, at most once every 3 s.
    virtual void requestPreviewRouteRefresh() = 0;
    virtual std::vector<PhoneID> oneTargetPerDevice(const std::set<PhoneID>& phones) const = 0;
    // Evaluated, recorded and sent like any operator command; the outcome is
    // not the previews' concern.
    virtual void sendIntentToPhone(const OperatorIntent& intent, const PhoneID& phone, const Uuid& pressID,
                                   ControllerInstant pressTime) = 0;
    virtual void publish() = 0;
    virtual ControllerInstant now() const = 0;
    // None: no video connection is attempted.
    virtual std::shared_ptr<VideoAuthorizing> videoAuthorizer() const = 0;

    // The engine calls `ended` whenever it drops a phone's link, `routeReady`
    // each time a nearby phone's session becomes operable, and `forgotten` when a
    // nearby phone is removed from the list.
    virtual void setPreviewHooks(PhoneCallback ended, PhoneCallback routeReady, PhoneCallback forgotten) = 0;
};

}  // namespace vesk
