#include "ControllerCore/Nearby/BonjourLANDiscovery.hpp"

#include "ControllerCore/Nearby/NetworkBrowserFactoryImpl.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"

namespace vesk {
namespace {

double restartDelay(int attempt) {
    switch (attempt) {
        case 0:
            return 2;
        case 1:
            return 5;
        case 2:
            return 15;
        default:
            return 30;
    }
}

}  // namespace

LaneLifecycle::LaneLifecycle(const std::string& serviceType, const std::shared_ptr<NetworkBrowserFactory>& factory)
    : lanRestricted(NearbyRouteLane::lanRestricted, serviceType, factory),
      peerCapable(NearbyRouteLane::peerCapable, serviceType, factory) {}

BonjourLANDiscovery::BonjourLANDiscovery(std::string serviceType, std::shared_ptr<NetworkBrowserFactory> factory,
                                         std::shared_ptr<Scheduler> scheduler)
    : lanes_(serviceType, factory ? factory : std::make_shared<NetworkBrowserFactoryImpl>()),
      scheduler_(scheduler ? std::move(scheduler) : std::make_shared<MainThreadScheduler>()) {}

BonjourLANDiscovery::~BonjourLANDiscovery() {
    // Pending restarts refer to this object; cancelled work never runs.
    cancelRestarts();
    lanes_.lanRestricted.setDelegate(nullptr);
    lanes_.peerCapable.setDelegate(nullptr);
}

void BonjourLANDiscovery::start() {
    lanes_.lanRestricted.setDelegate(this);
    lanes_.peerCapable.setDelegate(this);
    if (lanes_.lanRestricted.hasBrowser() || lanes_.peerCapable.hasBrowser()) return;
    lanes_.lanRestricted.start();
    lanes_.peerCapable.start();
}

void BonjourLANDiscovery::restart() {
    cancelRestarts();
    restartAttempt_.clear();
    lanes_.lanRestricted.stop();
    lanes_.peerCapable.stop();
    lanes_.lanRestricted.setDelegate(this);
    lanes_.peerCapable.setDelegate(this);
    lanes_.lanRestricted.start();
    lanes_.peerCapable.start();
}

void BonjourLANDiscovery::stop() {
    cancelRestarts();
    lanes_.lanRestricted.stop();
    lanes_.peerCapable.stop();
    status_.isBrowsing = false;
    status_.isBlocked = false;
    publish();
}

void BonjourLANDiscovery::laneStateChanged(NearbyRouteLane lane, const NetworkBrowserState& state) {
    if (std::holds_alternative<NetworkBrowserReady>(state)) restartAttempt_[lane] = 0;
    if (lane != NearbyRouteLane::lanRestricted) return;

    status_.apply(state);
    publish();
}

void BonjourLANDiscovery::laneResultsChanged(NearbyRouteLane, const std::vector<LANAdvertisement>&) {
    publish();
}

void BonjourLANDiscovery::laneFailed(NearbyRouteLane lane, const NetworkBrowserFailed& failed) {
    if (lane == NearbyRouteLane::lanRestricted)
        status_.failure = "Device discovery failed: " + failed.error.description;

    int& attempt = restartAttempt_[lane];
    const double delay = restartDelay(attempt);
    ++attempt;

    if (auto pending = restartWork_.find(lane); pending != restartWork_.end() && pending->second) {
        pending->second->cancel();
    }
    restartWork_[lane] = scheduler_->schedule(delay, [this, lane] {
        lanes_[lane].stop();
        lanes_[lane].start();
    });
    publish();
}

void BonjourLANDiscovery::cancelRestarts() {
    for (auto& [lane, work] : restartWork_) {
        if (work) work->cancel();
    }
    restartWork_.clear();
}

void BonjourLANDiscovery::publish() {
    if (!onSnapshot_) return;
    const auto& restricted = lanes_.lanRestricted.snapshot();
    const auto& peer = lanes_.peerCapable.snapshot();
    std::vector<LANAdvertisement> advertisements;
    advertisements.reserve(restricted.size() + peer.size());
    advertisements.insert(advertisements.end(), restricted.begin(), restricted.end());
    advertisements.insert(advertisements.end(), peer.begin(), peer.end());
    const LANDiscoverySnapshot snapshot = status_.snapshot(std::move(advertisements));
    // A copy, so that the handler may replace itself.
    auto handler = onSnapshot_;
    handler(snapshot);
}

}  // namespace vesk
