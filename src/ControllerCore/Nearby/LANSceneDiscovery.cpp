#include "ControllerCore/Nearby/LANSceneDiscovery.hpp"

#include "ControllerCore/Nearby/NetworkBrowserFactoryImpl.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"

#include <QLoggingCategory>

namespace vesk {
namespace {

Q_LOGGING_CATEGORY(sceneDiscoveryLog, "com.trellimond.controllercore.SceneDiscovery")

constexpr double retryDelay = 2;

}  // namespace

LANSceneDiscovery::LANSceneDiscovery(std::shared_ptr<NetworkBrowserFactory> factory,
                                     std::shared_ptr<Scheduler> scheduler)
    : browser_(NearbyRouteLane::lanRestricted, std::string(LANServiceType::name),
               factory ? std::move(factory) : std::make_shared<NetworkBrowserFactoryImpl>()),
      scheduler_(scheduler ? std::move(scheduler) : std::make_shared<MainThreadScheduler>()) {
    browser_.setDelegate(this);
}

LANSceneDiscovery::~LANSceneDiscovery() {
    // A pending retry refers to this object; cancelled work never runs.
    cancelRetry();
    browser_.setDelegate(nullptr);
}

void LANSceneDiscovery::start() {
    stopped_ = false;
    browser_.start();
}

void LANSceneDiscovery::rescan() {
    cancelRetry();
    stopped_ = false;
    browser_.stop();
    browser_.start();
    publish();
}

void LANSceneDiscovery::stop() {
    cancelRetry();
    browser_.stop();
    stopped_ = true;
    status_.isBrowsing = false;
    publish();
}

void LANSceneDiscovery::laneStateChanged(NearbyRouteLane, const NetworkBrowserState& state) {
    status_.apply(state);
    publish();
}

void LANSceneDiscovery::laneResultsChanged(NearbyRouteLane, const std::vector<LANAdvertisement>&) {
    publish();
}

void LANSceneDiscovery::laneFailed(NearbyRouteLane, const NetworkBrowserFailed& failed) {
    qCCritical(sceneDiscoveryLog, "Phone search failed: %s", failed.error.description.c_str());
    status_.failure = std::string(failureText);

    cancelRetry();
    retry_ = scheduler_->schedule(retryDelay, [this] {
        if (stopped_) return;
        browser_.stop();
        browser_.start();
    });
    publish();
}

void LANSceneDiscovery::cancelRetry() {
    if (retry_) retry_->cancel();
    retry_.reset();
}

void LANSceneDiscovery::publish() {
    if (!onSnapshot_) return;
    std::vector<LANAdvertisement> advertisements;
    if (!stopped_) {
        for (const auto& advertisement : browser_.snapshot()) {
            if (advertisement.deviceID()) advertisements.push_back(advertisement);
        }
    }
    const LANDiscoverySnapshot snapshot = status_.snapshot(std::move(advertisements));
    auto handler = onSnapshot_;
    handler(snapshot);
}

}  // namespace vesk
