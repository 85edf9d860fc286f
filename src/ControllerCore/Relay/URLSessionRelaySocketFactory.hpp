#pragma once

#include "ControllerCore/Relay/RelaySocket.hpp"

#include <memory>
#include <string>

namespace vesk {

class RelayNetworkThread;

// The live RelaySocketFactory: its sockets are WebSockets (Boost.Beast over
// Asio and OpenSSL) that share one network thread, which the factory starts
// and which stops once the factory and its last socket are gone.
//
// TLS verifies the relay's certificate chain against the system's CA store
// (and the certificates of extraCAFile, a PEM file, when one is given: tests
// trust their own CA that way) and its host name, and names the host (SNI).
// Plain ws is refused but towards a loopback address.
class URLSessionRelaySocketFactory final : public RelaySocketFactory {
public:
    explicit URLSessionRelaySocketFactory(const std::string& extraCAFile = {});
    ~URLSessionRelaySocketFactory() override;
    URLSessionRelaySocketFactory(const URLSessionRelaySocketFactory&) = delete;
    URLSessionRelaySocketFactory& operator=(const URLSessionRelaySocketFactory&) = delete;

    // A socket for the room URL whose upgrade request carries the header
    // "Authorization: Bearer <token>"; not started.
    std::shared_ptr<RelaySocket> makeSocket(const QUrl& url, const std::string& token) override;

private:
    std::shared_ptr<RelayNetworkThread> network_;
};

}  // namespace vesk
