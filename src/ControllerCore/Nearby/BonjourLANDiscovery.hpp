#pragma once

#include "ControllerCore/Nearby/LANDiscovery.hpp"
#include "ControllerCore/Nearby/LaneBrowser.hpp"
#include "Foundation/Scheduler.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// The two browse lanes of nearby discovery.
class LaneLifecycle {
public:
    LaneLifecycle(const std::string& serviceType, const std::shared_ptr<NetworkBrowserFactory>& factory);

    LaneBrowser& operator[](NearbyRouteLane lane) {
        return lane == NearbyRouteLane::lanRestricted ? lanRestricted : peerCapable;
    }

    LaneBrowser lanRestricted;
    LaneBrowser peerCapable;
};

// Browses both lanes, restarts a failed lane after a growing delay, and hands
// its owner a snapshot after every change. Lives on the Qt main thread.
class BonjourLANDiscovery final : public LANDiscovery, public LaneBrowserDelegate {
public:
    // Without a factory the system's DNS-SD service is browsed; without a
    // scheduler restarts are timed on the Qt main thread.
    explicit BonjourLANDiscovery(std::string serviceType = std::string(LANServiceType::name),
                                 std::shared_ptr<NetworkBrowserFactory> factory = nullptr,
                                 std::shared_ptr<Scheduler> scheduler = nullptr);
    ~BonjourLANDiscovery() override;

    const SnapshotHandler& onSnapshot() const override { return onSnapshot_; }
    void setOnSnapshot(SnapshotHandler handler) override { onSnapshot_ = std::move(handler); }
    void start() override;
    void restart() override;
    void stop() override;

    void laneStateChanged(NearbyRouteLane lane, const NetworkBrowserState& state) override;
    void laneResultsChanged(NearbyRouteLane lane, const std::vector<LANAdvertisement>& advertisements) override;
    void laneFailed(NearbyRouteLane lane, const NetworkBrowserFailed& failed) override;

private:
    void cancelRestarts();
    void publish();

    SnapshotHandler onSnapshot_;
    LaneLifecycle lanes_;
    LaneBrowsingStatus status_;
    std::map<NearbyRouteLane, int> restartAttempt_;
    std::map<NearbyRouteLane, std::shared_ptr<Cancellable>> restartWork_;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace vesk
