#include "ControllerCore/Nearby/LaneBrowser.hpp"

#include "ControllerCore/MainThread.hpp"

#include <memory>
#include <mutex>

namespace vesk {

LaneBrowser::LaneBrowser(NearbyRouteLane lane, std::string serviceType, std::shared_ptr<NetworkBrowserFactory> factory)
    : lane_(lane),
      parameters_{.includePeerToPeer = lane == NearbyRouteLane::peerCapable},
      descriptor_{.serviceType = std::move(serviceType), .domain = std::nullopt},
      factory_(std::move(factory)) {}

LaneBrowser::~LaneBrowser() {
    stop();
}

void LaneBrowser::start() {
    if (browser_) return;
    auto browser = factory_->makeBrowser(descriptor_, parameters_);
    const std::uint64_t instance = ++browserInstance_;
    browser_ = std::move(browser);
    // The browser may call from any thread; everything else happens on the main
    // thread, where the instance check drops calls of an older browser.
    browser_->setStateHandler([this, instance](const NetworkBrowserState& state) {
        postQueued(&mainThreadContext_, [this, instance, state] { handleState(instance, state); });
    });
    // Each report carries the browser's whole list, so of the reports not yet handled only the newest matters:
    // it waits in one slot, where a newer one replaces it on the browser's thread, and the main thread is woken
    // once for however many came in between. A crowd arriving at once costs the main thread one pass per turn it
    // gets to, and no copy of a list that was already out of date. One slot per browser, so that a late report
    // of a replaced browser never hides one of its successor.
    auto pending = std::make_shared<PendingResults>();
    browser_->setResultsHandler([this, instance, pending](const std::vector<NetworkBrowseResult>& results) {
        std::optional<std::vector<NetworkBrowseResult>> replaced;
        bool wake = false;
        {
            const std::lock_guard<std::mutex> guard(pending->lock);
            wake = !pending->results.has_value();
            replaced.swap(pending->results);
            pending->results = results;
        }
        if (!wake) return;
        postQueued(&mainThreadContext_, [this, instance, pending] {
            std::optional<std::vector<NetworkBrowseResult>> newest;
            {
                const std::lock_guard<std::mutex> guard(pending->lock);
                newest.swap(pending->results);
            }
            if (newest) handleResults(instance, *newest);
        });
    });
    browser_->start();
}

void LaneBrowser::stop() {
    ++browserInstance_;
    if (auto browser = std::move(browser_)) browser->cancel();
}

void LaneBrowser::handleState(std::uint64_t instance, const NetworkBrowserState& state) {
    if (!isCurrent(instance)) return;
    if (delegate_) delegate_->laneStateChanged(lane_, state);
    // The delegate may have stopped or restarted this lane.
    if (!isCurrent(instance)) return;

    if (const auto* failed = std::get_if<NetworkBrowserFailed>(&state)) {
        browser_.reset();
        // The first failure after a results report keeps those results; a second
        // one without new results in between clears them.
        if (failedSinceReport_ && !snapshot_.empty()) {
            snapshot_.clear();
            if (delegate_) delegate_->laneResultsChanged(lane_, snapshot_);
            if (browserInstance_ != instance) return;
        }
        failedSinceReport_ = true;
        if (delegate_) delegate_->laneFailed(lane_, *failed);
    } else if (std::holds_alternative<NetworkBrowserCancelled>(state)) {
        browser_.reset();
    }
}

void LaneBrowser::handleResults(std::uint64_t instance, const std::vector<NetworkBrowseResult>& results) {
    if (!isCurrent(instance)) return;
    std::vector<LANAdvertisement> advertisements;
    advertisements.reserve(results.size());
    for (const auto& result : results) advertisements.push_back(LANAdvertisement::fromBrowseResult(result, lane_));
    failedSinceReport_ = false;
    snapshot_ = std::move(advertisements);
    if (delegate_) delegate_->laneResultsChanged(lane_, snapshot_);
}

void LaneBrowsingStatus::apply(const NetworkBrowserState& state) {
    struct Apply {
        LaneBrowsingStatus& status;
        void operator()(const NetworkBrowserReady&) const {
            status.isBrowsing = true;
            status.isBlocked = false;
            status.failure.reset();
        }
        void operator()(const NetworkBrowserWaiting& waiting) const {
            status.isBrowsing = false;
            status.isBlocked = waiting.error.code == NetworkBrowserError::Code::localNetworkDenied;
        }
        void operator()(const NetworkBrowserFailed&) const { status.isBrowsing = false; }
        void operator()(const NetworkBrowserCancelled&) const { status.isBrowsing = false; }
        void operator()(const NetworkBrowserSetup&) const {}
    };
    std::visit(Apply{*this}, state);
}

LANDiscoverySnapshot LaneBrowsingStatus::snapshot(std::vector<LANAdvertisement> advertisements) const {
    return {std::move(advertisements), isBrowsing, failure, isBlocked};
}

}  // namespace vesk
