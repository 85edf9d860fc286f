/*
 * Passes the previews' calls on to the engine for as long as it exists. Each call locks the weak
 * pointer and holds the result until it returns, so the engine cannot be destroyed halfway
 * through. Once the engine is gone, queries give empty values and commands do nothing.
 */
#include "ControllerCore/Previews/ControllerCorePreviewsEngine.hpp"

#include <utility>

namespace vesk {

ControllerCorePreviewsEngine::ControllerCorePreviewsEngine(std::weak_ptr<ControllerCore> core)
    : core_(std::move(core)) {}

std::optional<PhoneSnapshot> ControllerCorePreviewsEngine::phoneSnapshot(const PhoneID& phone) const {
    const auto core = core_.lock();
    return core ? core->phoneSnapshot(phone) : std::nullopt;
}

std::optional<PreviewVideoRoute> ControllerCorePreviewsEngine::lanVideoRoute(const PhoneID& phone) const {
    const auto core = core_.lock();
    if (!core) return std::nullopt;
    auto route = core->lanVideoRoute(phone);
    if (!route) return std::nullopt;
    // The local route is given up here: its session and host are moved into the previews' own
    // type, so nothing may read them from it afterwards.
    return PreviewVideoRoute{std::move(route->session), std::move(route->host), route->port};
}

void ControllerCorePreviewsEngine::requestPreviewRouteRefresh() {
    if (const auto core = core_.lock()) core->requestPreviewRouteRefresh();
}

std::vector<PhoneID> ControllerCorePreviewsEngine::oneTargetPerDevice(const std::set<PhoneID>& phones) const {
    const auto core = core_.lock();
    // An empty list can also mean that the engine is gone; the caller cannot tell the two apart.
    return core ? core->oneTargetPerDevice(phones) : std::vector<PhoneID>{};
}

void ControllerCorePreviewsEngine::sendIntentToPhone(const OperatorIntent& intent, const PhoneID& phone,
                                                     const Uuid& pressID, ControllerInstant pressTime) {
    if (const auto core = core_.lock()) core->sendIntentToPhone(intent, phone, pressID, pressTime);
}

void ControllerCorePreviewsEngine::publish() {
    if (const auto core = core_.lock()) core->publish();
}

ControllerInstant ControllerCorePreviewsEngine::now() const {
    const auto core = core_.lock();
    // Without an engine there is no clock to ask, so this default value is no reading of the
    // current time.
    return core ? core->clock().now() : ControllerInstant();
}

std::shared_ptr<VideoAuthorizing> ControllerCorePreviewsEngine::videoAuthorizer() const {
    const auto core = core_.lock();
    return core ? core->videoAuthorizer() : nullptr;
}

void ControllerCorePreviewsEngine::setPreviewHooks(PhoneCallback ended, PhoneCallback routeReady,
                                                   PhoneCallback forgotten) {
    const auto core = core_.lock();
    if (!core) return;
    // The three hooks are set together or, without an engine, not at all.
    core->setVideoEnded(std::move(ended));
    core->setVideoRouteReady(std::move(routeReady));
    core->setVideoForgotten(std::move(forgotten));
}

}  // namespace vesk
