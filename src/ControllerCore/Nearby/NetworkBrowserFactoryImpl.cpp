/*
 * Runs a DNS-SD browse through Avahi and turns its callbacks into state and result reports.
 * Starting creates a poll thread and a client; once the client reaches the daemon, one service
 * browser is opened on it. Each instance the table accepts gets a resolver, whose answers update
 * the table, and the table's full list then goes to the results handler if it changed. The
 * cancelled and failed flags gate each report, so whichever is set first silences what would
 * follow. Handlers have to be set before start, and cancelling stops the thread before it frees
 * anything.
 */
#include "ControllerCore/Nearby/NetworkBrowserFactoryImpl.hpp"

#include "ControllerCore/Nearby/AvahiServiceTable.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Only a missing daemon gets its own code; AVAHI_ERR_NO_MEMORY, for example, becomes failure with
// Avahi's text for it. localNetworkDenied is not produced here.
NetworkBrowserError errorFromAvahi(int code) {
    return {
        code == AVAHI_ERR_NO_DAEMON ? NetworkBrowserError::Code::serviceNotRunning : NetworkBrowserError::Code::failure,
        avahi_strerror(code)};
}

// One browse over one Avahi client. Avahi objects and the table are touched
// only on the Avahi thread, or on the caller's thread while that thread is not
// running (inside start, and after cancel stopped it).
class AvahiNetworkBrowser final : public NetworkBrowser {
public:
    AvahiNetworkBrowser(NetworkBrowseDescriptor descriptor, NetworkBrowserParameters parameters)
        : descriptor_(std::move(descriptor)), table_(parameters.includePeerToPeer) {}

    // After an explicit cancel this second call returns at once on the cancelled flag.
    ~AvahiNetworkBrowser() override { cancel(); }

    // Stored without a lock and read on the Avahi thread, which is why it has to be set before
    // start.
    void setStateHandler(StateHandler handler) override { stateHandler_ = std::move(handler); }
    void setResultsHandler(ResultsHandler handler) override { resultsHandler_ = std::move(handler); }

    void start() override {
        if (started_) return;
        started_ = true;
        poll_ = avahi_threaded_poll_new();
        if (!poll_) {
            reportFailed(AVAHI_ERR_NO_MEMORY);
            return;
        }
        int error = AVAHI_OK;
        // Without the daemon the client waits for it instead of failing.
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &clientChanged, this, &error);
        if (!client_) {
            reportFailed(error);
            return;
        }
        // The thread starts last, so the setup above needs no poll lock. A failure up to here is
        // reported on the caller's thread.
        if (avahi_threaded_poll_start(poll_) < 0) reportFailed(AVAHI_ERR_FAILURE);
    }

    void cancel() override {
        if (cancelled_.exchange(true)) return;
        // Stopping waits for the Avahi thread to end, so no callback can run during the frees
        // below. It must not be called from that thread itself, so a handler running there cannot
        // cancel.
        if (poll_) avahi_threaded_poll_stop(poll_);
        // Freeing the client frees its browser and resolvers.
        if (client_) avahi_client_free(client_);
        client_ = nullptr;
        serviceBrowser_ = nullptr;
        // The client already freed these resolvers; freeing them here again would be a double
        // free.
        resolvers_.clear();
        // The poll goes last because the client uses it until it is freed.
        if (poll_) avahi_threaded_poll_free(poll_);
        poll_ = nullptr;
    }

private:
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto& self = *static_cast<AvahiNetworkBrowser*>(userdata);
        switch (state) {
            // In all three states the daemon is reachable. Registering and collision concern its
            // host name, which browsing does not depend on.
            case AVAHI_CLIENT_S_RUNNING:
            case AVAHI_CLIENT_S_REGISTERING:
            case AVAHI_CLIENT_S_COLLISION:
                self.startBrowsing(client);
                break;
            case AVAHI_CLIENT_CONNECTING:
                self.reportState(NetworkBrowserWaiting{errorFromAvahi(AVAHI_ERR_NO_DAEMON)});
                break;
            case AVAHI_CLIENT_FAILURE:
                self.reportFailed(avahi_client_errno(client));
                break;
        }
    }

    // Takes the client as an argument because Avahi can call back from inside avahi_client_new,
    // before client_ is assigned.
    void startBrowsing(AvahiClient* client) {
        // The client may pass through several running states; only the first opens a browser.
        if (serviceBrowser_) return;
        const char* domain = descriptor_.domain ? descriptor_.domain->c_str() : nullptr;
        serviceBrowser_ =
            avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, descriptor_.serviceType.c_str(),
                                      domain, AvahiLookupFlags(0), &browseChanged, this);
        if (!serviceBrowser_) {
            reportFailed(avahi_client_errno(client));
            return;
        }
        reportState(NetworkBrowserReady{});
    }

    // Builds the key shared by the table and the resolver map, so add, resolve and remove must all
    // use it. Interface and family are part of it: one service seen on two interfaces over both
    // IPv4 and IPv6 makes four instances.
    static AvahiServiceTable::Instance instanceOf(AvahiIfIndex interface, AvahiProtocol protocol, const char* name,
                                                  const char* type, const char* domain) {
        return {interface,
                protocol == AVAHI_PROTO_INET6 ? AvahiServiceTable::Family::ipv6 : AvahiServiceTable::Family::ipv4,
                name ? name : "", type ? type : "", domain ? domain : ""};
    }

    static void browseChanged(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                              AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                              AvahiLookupResultFlags, void* userdata) {
        auto& self = *static_cast<AvahiNetworkBrowser*>(userdata);
        switch (event) {
            case AVAHI_BROWSER_NEW: {
                const auto instance = instanceOf(interface, protocol, name, type, domain);
                // A refused instance gets no resolver. An accepted one is not reported yet either;
                // that waits for the resolver's answer.
                if (!self.table_.add(instance, interfaceName(interface))) return;
                // The protocol is passed twice: for the query and for the address wanted, so an
                // instance found over IPv6 resolves to an IPv6 address.
                AvahiServiceResolver* resolver =
                    avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name,
                                               type, domain, protocol, AvahiLookupFlags(0), &resolveChanged, &self);
                if (resolver) self.resolvers_[instance] = resolver;
                break;
            }
            case AVAHI_BROWSER_REMOVE: {
                const auto instance = instanceOf(interface, protocol, name, type, domain);
                // The resolver is freed first, so it cannot answer for an instance the table has
                // dropped.
                if (const auto found = self.resolvers_.find(instance); found != self.resolvers_.end()) {
                    avahi_service_resolver_free(found->second);
                    self.resolvers_.erase(found);
                }
                self.table_.remove(instance);
                self.reportResults();
                break;
            }
            case AVAHI_BROWSER_ALL_FOR_NOW:
                // The first complete look is reported even when it found nothing,
                // so that a restarted lane drops what it reported before.
                if (!self.reported_) self.reportResults(true);
                break;
            case AVAHI_BROWSER_CACHE_EXHAUSTED:
                break;
            case AVAHI_BROWSER_FAILURE:
                self.reportFailed(avahi_client_errno(avahi_service_browser_get_client(browser)));
                break;
        }
    }

    // Can run repeatedly for one instance, since a resolver stays active until freed and reports
    // later address or TXT changes.
    static void resolveChanged(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                               const char*, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                               AvahiLookupResultFlags, void* userdata) {
        auto& self = *static_cast<AvahiNetworkBrowser*>(userdata);
        const auto instance = instanceOf(interface, protocol, name, type, domain);
        if (event == AVAHI_RESOLVER_FOUND && address) {
            self.table_.resolved(instance, {{avahiAddressText(*address, interface), port}, txtRecordFromStringList(txt)});
        } else {
            self.table_.unresolved(instance);
        }
        self.reportResults();
    }

    void reportState(const NetworkBrowserState& state) {
        if (cancelled_ || failed_) return;
        if (stateHandler_) stateHandler_(state);
    }

    // Only the first failure is reported, and setting the flag silences later states and results.
    // The Avahi objects stay until cancel frees them.
    void reportFailed(int code) {
        if (cancelled_ || failed_) return;
        failed_ = true;
        if (stateHandler_) stateHandler_(NetworkBrowserFailed{errorFromAvahi(code)});
    }

    // Reports only news. Before the first report an empty list is held back unless evenUnchanged
    // is set; then one resolved service is reported, the same answer again is not, and its removal
    // reports an empty list.
    void reportResults(bool evenUnchanged = false) {
        if (cancelled_ || failed_) return;
        auto results = table_.results();
        if (reported_ && !evenUnchanged && results == lastResults_) return;
        if (!reported_ && !evenUnchanged && results.empty()) return;
        reported_ = true;
        lastResults_ = std::move(results);
        if (resultsHandler_) resultsHandler_(lastResults_);
    }

    NetworkBrowseDescriptor descriptor_;
    AvahiServiceTable table_;
    StateHandler stateHandler_;
    ResultsHandler resultsHandler_;
    bool started_ = false;
    // Atomic because cancel sets it on the caller's thread while callbacks read it on Avahi's.
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> failed_{false};
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* serviceBrowser_ = nullptr;
    // Not owning: a resolver is freed when its instance is removed, or else along with the client.
    std::map<AvahiServiceTable::Instance, AvahiServiceResolver*> resolvers_;
    bool reported_ = false;
    std::vector<NetworkBrowseResult> lastResults_;
};

}  // namespace

// The browser returned is idle until start is called, and keeps its own copy of the descriptor.
std::unique_ptr<NetworkBrowser> NetworkBrowserFactoryImpl::makeBrowser(const NetworkBrowseDescriptor& descriptor,
                                                                       const NetworkBrowserParameters& parameters) {
    return std::make_unique<AvahiNetworkBrowser>(descriptor, parameters);
}

}  // namespace vesk
