/*
 * Each browser handed to an owner is a thin handle over a shared record. The owner's handlers,
 * start and cancel are written into that record, and a test reads it or calls report on it to play
 * an answer back. The factory keeps the same record in `browsers`, so it outlives the handle.
 */
#include "support/FakeNetworkBrowserFactory.hpp"

#include "ControllerCore/Nearby/LANAdvertisement.hpp"

#include <QCoreApplication>

#include <algorithm>

namespace vesk {
namespace {

class FakeNetworkBrowser final : public NetworkBrowser {
public:
    explicit FakeNetworkBrowser(std::shared_ptr<FakeNetworkBrowserFactory::Browser> browser)
        : browser_(std::move(browser)) {}
    // Dropping the handle marks the record cancelled too, so a test cannot tell an explicit cancel
    // from a release. The stored handlers stay in place.
    ~FakeNetworkBrowser() override { cancel(); }

    void setStateHandler(StateHandler handler) override { browser_->stateHandler = std::move(handler); }
    void setResultsHandler(ResultsHandler handler) override { browser_->resultsHandler = std::move(handler); }
    void start() override { browser_->started = true; }
    void cancel() override { browser_->cancelled = true; }

private:
    std::shared_ptr<FakeNetworkBrowserFactory::Browser> browser_;
};

}  // namespace

// Looks at neither `started` nor `cancelled`; an owner that set no handler simply hears nothing.
void FakeNetworkBrowserFactory::Browser::report(const NetworkBrowserState& state) const {
    if (stateHandler) stateHandler(state);
}

void FakeNetworkBrowserFactory::Browser::report(const std::vector<NetworkBrowseResult>& results) const {
    if (resultsHandler) resultsHandler(results);
}

std::unique_ptr<NetworkBrowser> FakeNetworkBrowserFactory::makeBrowser(const NetworkBrowseDescriptor& descriptor,
                                                                       const NetworkBrowserParameters& parameters) {
    auto browser = std::make_shared<Browser>();
    browser->descriptor = descriptor;
    browser->parameters = parameters;
    browsers.push_back(browser);
    return std::make_unique<FakeNetworkBrowser>(browser);
}

std::shared_ptr<FakeNetworkBrowserFactory::Browser> FakeNetworkBrowserFactory::latest(bool includePeerToPeer) const {
    // Searched from the back so that the newest wins: after lanes false, true, false,
    // latest(false) is the third record.
    const auto found = std::find_if(browsers.rbegin(), browsers.rend(), [&](const auto& browser) {
        return browser->parameters.includePeerToPeer == includePeerToPeer;
    });
    return found == browsers.rend() ? nullptr : *found;
}

int FakeNetworkBrowserFactory::count(bool includePeerToPeer) const {
    return static_cast<int>(std::count_if(browsers.begin(), browsers.end(), [&](const auto& browser) {
        return browser->parameters.includePeerToPeer == includePeerToPeer;
    }));
}

void deliverPostedEvents() {
    // Delivers what is already posted without running an event loop, so timers and sockets get no
    // turn.
    QCoreApplication::sendPostedEvents();
}

NetworkBrowseResult serviceResult(const std::string& instanceName, TXTRecord txtRecord, LANHostPortEndpoint address) {
    return {LANServiceEndpoint{instanceName, std::string(LANServiceType::name), "local", {std::move(address)}},
            std::move(txtRecord)};
}

}  // namespace vesk
