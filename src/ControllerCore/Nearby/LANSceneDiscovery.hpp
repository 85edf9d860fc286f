#pragma once

#include "ControllerCore/Nearby/LANDiscovery.hpp"
#include "ControllerCore/Nearby/LaneBrowser.hpp"
#include "Foundation/Scheduler.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vesk {

// Lists the nearby phones that can receive a scene file: one browse over
// ordinary networks, keeping the advertisements that carry a device id, retried
// 2 s after every failure. Lives on the Qt main thread.
class LANSceneDiscovery final : public LaneBrowserDelegate {
public:
    using SnapshotHandler = LANDiscovery::SnapshotHandler;

    // Without a factory the system's DNS-SD service is browsed; without a
    // scheduler retries are timed on the Qt main thread.
    explicit LANSceneDiscovery(std::shared_ptr<NetworkBrowserFactory> factory = nullptr,
                               std::shared_ptr<Scheduler> scheduler = nullptr);
    ~LANSceneDiscovery() override;

    void setOnSnapshot(SnapshotHandler handler) { onSnapshot_ = std::move(handler); }
    void start();
    void rescan();
    void stop();

    void laneStateChanged(NearbyRouteLane lane, const NetworkBrowserState& state) override;
    void laneResultsChanged(NearbyRouteLane lane, const std::vector<LANAdvertisement>& advertisements) override;
    void laneFailed(NearbyRouteLane lane, const NetworkBrowserFailed& failed) override;

    static constexpr std::string_view failureText = "Couldn't search for phones. Check that Wi-Fi is on, then rescan.";

private:
    void cancelRetry();
    void publish();

    SnapshotHandler onSnapshot_;
    LaneBrowser browser_;
    LaneBrowsingStatus status_;
    bool stopped_ = false;
    std::shared_ptr<Cancellable> retry_;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace vesk
