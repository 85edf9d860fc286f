#pragma once

#include "ControllerCore/Nearby/LANAdvertisement.hpp"
#include "ControllerCore/Nearby/LANDiscovery.hpp"
#include "ControllerCore/Nearby/NetworkBrowser.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

#include <QObject>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What a discovery shows of its browsing: whether it runs, whether the
// local-network permission blocks it, and the last failure text (which only
// a ready browser clears).
struct LaneBrowsingStatus {
    bool isBrowsing = false;
    bool isBlocked = false;
    std::optional<std::string> failure;

    void apply(const NetworkBrowserState& state);
    // What a discovery publishes: these advertisements with this status.
    LANDiscoverySnapshot snapshot(std::vector<LANAdvertisement> advertisements) const;
};

// Hears what one lane browser finds. Every call comes on the Qt main thread.
class LaneBrowserDelegate {
public:
    virtual ~LaneBrowserDelegate() = default;
    virtual void laneStateChanged(NearbyRouteLane lane, const NetworkBrowserState& state) = 0;
    virtual void laneResultsChanged(NearbyRouteLane lane, const std::vector<LANAdvertisement>& advertisements) = 0;
    virtual void laneFailed(NearbyRouteLane lane, const NetworkBrowserFailed& failed) = 0;
};

// One browse lane. Lives on the Qt main thread; its browser's callbacks are
// carried there and dropped when they belong to a browser the lane has since
// stopped or replaced.
class LaneBrowser {
public:
    LaneBrowser(NearbyRouteLane lane, std::string serviceType, std::shared_ptr<NetworkBrowserFactory> factory);
    ~LaneBrowser();
    LaneBrowser(const LaneBrowser&) = delete;
    LaneBrowser& operator=(const LaneBrowser&) = delete;

    void start();
    void stop();

    NearbyRouteLane lane() const { return lane_; }
    // The delegate is not owned and must outlive the lane or be cleared first.
    void setDelegate(LaneBrowserDelegate* delegate) { delegate_ = delegate; }
    const std::vector<LANAdvertisement>& snapshot() const { return snapshot_; }
    bool hasBrowser() const { return browser_ != nullptr; }

private:
    // The newest report of a browser that the main thread has not taken yet.
    struct PendingResults {
        std::mutex lock;
        std::optional<std::vector<NetworkBrowseResult>> results;
    };

    bool isCurrent(std::uint64_t instance) const { return browserInstance_ == instance && browser_ != nullptr; }
    void handleState(std::uint64_t instance, const NetworkBrowserState& state);
    void handleResults(std::uint64_t instance, const std::vector<NetworkBrowseResult>& results);

    NearbyRouteLane lane_;
    NetworkBrowserParameters parameters_;
    NetworkBrowseDescriptor descriptor_;
    LaneBrowserDelegate* delegate_ = nullptr;
    std::vector<LANAdvertisement> snapshot_;
    std::unique_ptr<NetworkBrowser> browser_;
    std::uint64_t browserInstance_ = 0;
    bool failedSinceReport_ = false;
    std::shared_ptr<NetworkBrowserFactory> factory_;
    // Receiver of the hops to the main thread; calls still queued when the lane
    // goes away are dropped with it.
    QObject mainThreadContext_;
};

}  // namespace vesk
