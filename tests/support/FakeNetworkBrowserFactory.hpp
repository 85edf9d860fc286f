#pragma once

#include "ControllerCore/Nearby/NetworkBrowser.hpp"

#include <memory>
#include <vector>

namespace vesk {

// Browsers driven by the test. Every browser a factory made stays reachable
// through `browsers` (in order of making), also after its owner dropped it, so
// a test can see what was cancelled and can play a callback that was already
// on its way. Reports call the owner's handlers at once, as the browser's own
// thread would; an owner that hops to the main thread sees them only once the
// test delivers the posted events (deliverPostedEvents).
class FakeNetworkBrowserFactory final : public NetworkBrowserFactory {
public:
    struct Browser {
        NetworkBrowseDescriptor descriptor;
        NetworkBrowserParameters parameters;
        NetworkBrowser::StateHandler stateHandler;
        NetworkBrowser::ResultsHandler resultsHandler;
        bool started = false;
        bool cancelled = false;

        void report(const NetworkBrowserState& state) const;
        void report(const std::vector<NetworkBrowseResult>& results) const;
    };

    std::unique_ptr<NetworkBrowser> makeBrowser(const NetworkBrowseDescriptor& descriptor,
                                                const NetworkBrowserParameters& parameters) override;

    // The browser made last for a lane that does (not) include peer-to-peer.
    std::shared_ptr<Browser> latest(bool includePeerToPeer) const;
    // How many browsers were made for that lane.
    int count(bool includePeerToPeer) const;

    std::vector<std::shared_ptr<Browser>> browsers;
};

// Runs the calls that other threads (or fakes standing in for them) posted to
// the main thread.
void deliverPostedEvents();

// A resolved service result as the live browser reports one.
NetworkBrowseResult serviceResult(const std::string& instanceName, TXTRecord txtRecord,
                                  LANHostPortEndpoint address = {"127.0.0.1", 4000});

}  // namespace vesk
