#pragma once

#include "ControllerCore/Nearby/LANConnection.hpp"
#include "ControllerCore/Nearby/LANDialer.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <functional>
#include <memory>

namespace vesk {

// The application's dialer: opens a TCP connection to the phone's advertised
// endpoint, runs the nearby command authorization over it as raw bytes, and on
// a grant hands over a framed channel on the same connection, starting with the
// bytes that came behind the phone's result.
//
// A connection that cannot reach the phone fails the dial at once. The dialer
// has no time-out of its own: the authorization's proof deadline runs on the
// client's scheduler, and the engine gives up on dials that take too long.
// Lives on the Qt main thread; the connection's and the client's callbacks are
// brought there and hold the attempt only weakly.
class NearbyLANDialer final : public LANDialer {
public:
    using ConnectionFactory = std::function<std::shared_ptr<LANConnection>(const LANEndpoint&)>;

    // `wireTables` go to every channel; `client` runs the authorizations.
    NearbyLANDialer(WireTableSet wireTables, std::shared_ptr<NearbyOperatorAuthorizationClient> client,
                    ConnectionFactory connectionFactory = makeDefaultConnection);

    // A live TCP connection with no-delay set, to whichever address answers.
    static std::shared_ptr<LANConnection> makeDefaultConnection(const LANEndpoint& endpoint);

    std::shared_ptr<LANDialAttempt> dial(LANDialRequest request, LANDialEventHandler onEvent) override;

private:
    const WireTableSet wireTables_;
    const std::shared_ptr<NearbyOperatorAuthorizationClient> client_;
    const ConnectionFactory connectionFactory_;
};

}  // namespace vesk
