#pragma once

#include "ControllerCore/Nearby/LANEndpoint.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// Why a browser waits or failed. `localNetworkDenied` is the system refusing
// local-network access to the application; `serviceNotRunning` means the DNS-SD
// service of the system is not there (yet).
struct NetworkBrowserError {
    enum class Code { localNetworkDenied, serviceNotRunning, failure };

    Code code = Code::failure;
    std::string description;

    friend bool operator==(const NetworkBrowserError&, const NetworkBrowserError&) = default;
};

struct NetworkBrowserSetup {
    friend bool operator==(const NetworkBrowserSetup&, const NetworkBrowserSetup&) = default;
};
struct NetworkBrowserReady {
    friend bool operator==(const NetworkBrowserReady&, const NetworkBrowserReady&) = default;
};
// Browsing cannot go on until the condition in the error clears; the browser
// keeps trying by itself.
struct NetworkBrowserWaiting {
    NetworkBrowserError error;
    friend bool operator==(const NetworkBrowserWaiting&, const NetworkBrowserWaiting&) = default;
};
// The browser is finished and reports nothing more.
struct NetworkBrowserFailed {
    NetworkBrowserError error;
    friend bool operator==(const NetworkBrowserFailed&, const NetworkBrowserFailed&) = default;
};
struct NetworkBrowserCancelled {
    friend bool operator==(const NetworkBrowserCancelled&, const NetworkBrowserCancelled&) = default;
};

using NetworkBrowserState = std::variant<NetworkBrowserSetup, NetworkBrowserReady, NetworkBrowserWaiting,
                                         NetworkBrowserFailed, NetworkBrowserCancelled>;

// A TXT record as key/value text.
using TXTRecord = std::map<std::string, std::string>;

// One browse result: where the service is, and its TXT record when the result
// carries DNS-SD metadata.
struct NetworkBrowseResult {
    LANEndpoint endpoint;
    std::optional<TXTRecord> txtRecord;

    friend bool operator==(const NetworkBrowseResult&, const NetworkBrowseResult&) = default;
};

// What to browse for: a DNS-SD service type in a domain (none: the default
// browse domains).
struct NetworkBrowseDescriptor {
    std::string serviceType;
    std::optional<std::string> domain;
};

struct NetworkBrowserParameters {
    // Peer-to-peer Wi-Fi interfaces are browsed too.
    bool includePeerToPeer = false;
};

// One running DNS-SD browse. Handlers are set before start and may be called on
// any thread, one call at a time; after cancel (or destruction) returns they
// are never called again. The result list is the complete current set each time.
class NetworkBrowser {
public:
    using StateHandler = std::function<void(const NetworkBrowserState&)>;
    using ResultsHandler = std::function<void(const std::vector<NetworkBrowseResult>&)>;

    virtual ~NetworkBrowser() = default;
    virtual void setStateHandler(StateHandler handler) = 0;
    virtual void setResultsHandler(ResultsHandler handler) = 0;
    virtual void start() = 0;
    virtual void cancel() = 0;
};

class NetworkBrowserFactory {
public:
    virtual ~NetworkBrowserFactory() = default;
    virtual std::unique_ptr<NetworkBrowser> makeBrowser(const NetworkBrowseDescriptor& descriptor,
                                                        const NetworkBrowserParameters& parameters) = 0;
};

}  // namespace vesk
