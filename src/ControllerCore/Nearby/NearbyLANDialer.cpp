/*
 * Carries one dial from a new connection through authorization to a single event for the caller.
 * dial() wraps the connection in an attempt and starts it; the first ready state begins the
 * authorization, and a grant turns the same connection into a framed channel. report_ steers all
 * of this: while it holds the handler the dial is open and the attempt answers for the connection,
 * and once it is empty, late states, late outcomes and cancel() do nothing.
 */
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"

#include "ControllerCore/Nearby/LANAuthorizationTransport.hpp"
#include "ControllerCore/Nearby/LANFramedChannel.hpp"
#include "ControllerCore/MainThread.hpp"
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "Foundation/Overloaded.hpp"

#include <optional>
#include <utility>
#include <variant>

namespace vesk {

namespace {

constexpr const char* connectionClosedText = "The connection closed.";
constexpr auto operatorCancelled = NearbyAuthorizationCancellationReason::operatorCancelled;

// One dial: connecting, then authorizing, then reported. Every connection
// state and every authorization event is posted to the main thread, also when
// it arrives there, so that the report never comes inside the call that
// started the work and events keep the order they came in.
class NearbyLANDialAttempt final : public LANDialAttempt, public std::enable_shared_from_this<NearbyLANDialAttempt> {
public:
    NearbyLANDialAttempt(WireTableSet wireTables, LANDialRequest request,
                         std::shared_ptr<NearbyOperatorAuthorizationClient> client,
                         std::shared_ptr<LANConnection> connection, LANDialEventHandler report)
        : wireTables_(std::move(wireTables)),
          request_(std::move(request)),
          client_(std::move(client)),
          connection_(std::move(connection)),
          report_(std::move(report)) {}

    // An attempt let go of before it reported takes its connection down, and
    // reports nothing.
    ~NearbyLANDialAttempt() override {
        // With report_ empty the dial has ended. After a grant the connection belongs to the
        // channel and must stay up, so nothing here may touch it.
        if (!report_) return;
        if (authorizationAttempt_) authorizationAttempt_->cancel(operatorCancelled);
        connection_->setStateUpdateHandler({});
        connection_->cancel();
    }

    NearbyLANDialAttempt(const NearbyLANDialAttempt&) = delete;
    NearbyLANDialAttempt& operator=(const NearbyLANDialAttempt&) = delete;

    // Kept out of the constructor because weak_from_this() yields nothing until a shared_ptr owns
    // the attempt. The handler goes in before the connection starts, so that the first state is
    // not missed.
    void start() {
        connection_->setStateUpdateHandler([weak = weak_from_this()](const LANConnectionState& state) {
            postToMainThread(weak, [state](NearbyLANDialAttempt& self) { self.connectionStateChanged(state); });
        });
        connection_->start();
    }

    // Unlike the posted events, this failure is reported inside the call. The authorization is
    // cancelled first; an outcome it posts in response finds report_ empty and is dropped.
    void cancel() override {
        if (!report_) return;
        // The report may let go of this attempt.
        const auto self = shared_from_this();
        if (authorizationAttempt_) authorizationAttempt_->cancel(operatorCancelled);
        report(LANDialEvent::failed(
            LANDialFailure::authorization(NearbyOperatorAuthorizationFailure::cancelled(operatorCancelled))));
        connection_->cancel();
    }

private:
    void connectionStateChanged(const LANConnectionState& state) {
        if (!report_) return;
        std::visit(Overloaded{
                       [](const LANConnectionSetup&) {},
                       [](const LANConnectionPreparing&) {},
                       [this](const LANConnectionWaiting& waiting) {
                           // Not reachable now: fail at once instead of waiting for the network.
                           if (!prefaceStarted_) fail(LANDialFailure::transport(waiting.error.description));
                       },
                       [this](const LANConnectionReady&) {
                           // A second ready must not open a second authorization on the same
                           // connection. Once the flag is set, a waiting state no longer fails the
                           // dial either, while a failed or cancelled one still does.
                           if (prefaceStarted_) return;
                           prefaceStarted_ = true;
                           startAuthorization();
                       },
                       [this](const LANConnectionFailed& failed) {
                           fail(LANDialFailure::transport(failed.error.description));
                       },
                       [this](const LANConnectionCancelled&) {
                           report(LANDialEvent::failed(LANDialFailure::transport(connectionClosedText)));
                       },
                   },
                   state);
    }

    void startAuthorization() {
        auto transport = LANAuthorizationTransport::make(connection_);
        NearbyOperatorCommandAuthorizationRequest request{request_.deviceID, request_.generation,
                                                          request_.knownTargetPublicKey};
        authorizationAttempt_ = client_->authorizeCommand(
            std::move(request), std::move(transport),
            [weak = weak_from_this()](const NearbyOperatorCommandAuthorizationEvent& event) {
                // The outcome is copied into the posted task, which runs after this callback has
                // returned, when the event reference may no longer be valid.
                postToMainThread(weak, [outcome = event.finished](NearbyLANDialAttempt& self) {
                    self.authorizationFinished(outcome);
                });
            });
    }

    // Relies on an outcome without a failure holding a grant, which is dereferenced unchecked
    // below.
    void authorizationFinished(const NearbyOperatorCommandAuthorizationOutcome& outcome) {
        if (!report_) return;
        if (const auto* failure = outcome.failure()) return fail(LANDialFailure::authorization(*failure));
        const auto& grant = *outcome.grant();

        // The channel watches the connection from now on. The transport is not
        // closed: that would cancel the connection the channel now owns.
        connection_->setStateUpdateHandler({});
        // The path's remote endpoint comes first because it names the peer actually connected; the
        // dialled endpoint serves only when it is itself a host and port. With neither, host and
        // commandPort stay empty and the link is still reported.
        std::optional<LANHostPortEndpoint> peer;
        if (const auto path = connection_->currentPath(); path && path->remoteEndpoint) {
            peer = path->remoteEndpoint;
        } else if (const auto* hostPort = std::get_if<LANHostPortEndpoint>(&connection_->endpoint())) {
            peer = *hostPort;
        }
        // Bytes read past the phone's result already belong to the framed stream. Without the
        // suffix the channel would lose them and start in the wrong place.
        LANAuthorizedLink link{LANFramedChannel::make(connection_, wireTables_, grant.unconsumedSuffix), grant.session,
                               std::nullopt, std::nullopt};
        if (peer) {
            link.host = peer->host;
            link.commandPort = peer->port;
        }
        authorizationAttempt_.reset();
        report(LANDialEvent::authorized(std::move(link)));
    }

    // Reports the failure and lets the connection go.
    void fail(LANDialFailure failure) {
        // The report goes out before the connection is cancelled, so the cancelled state this
        // causes finds the dial over and cannot hide the real reason.
        if (!report_) return;
        report(LANDialEvent::failed(std::move(failure)));
        connection_->cancel();
    }

    // The handler is swapped out before it runs. If it calls cancel() or lets go of the attempt,
    // report_ is already empty and neither a second event nor a teardown follows.
    void report(LANDialEvent event) {
        if (!report_) return;
        auto handler = std::exchange(report_, {});
        handler(std::move(event));
    }

    const WireTableSet wireTables_;
    const LANDialRequest request_;
    const std::shared_ptr<NearbyOperatorAuthorizationClient> client_;
    const std::shared_ptr<LANConnection> connection_;
    // Cleared before its one call.
    LANDialEventHandler report_;
    bool prefaceStarted_ = false;
    std::optional<NearbyOperatorCommandAuthorizationAttempt> authorizationAttempt_;
};

}  // namespace

NearbyLANDialer::NearbyLANDialer(WireTableSet wireTables, std::shared_ptr<NearbyOperatorAuthorizationClient> client,
                                 ConnectionFactory connectionFactory)
    : wireTables_(std::move(wireTables)),
      client_(std::move(client)),
      connectionFactory_(std::move(connectionFactory)) {}

std::shared_ptr<LANConnection> NearbyLANDialer::makeDefaultConnection(const LANEndpoint& endpoint) {
    return NetworkLANConnection::make(endpoint);
}

// The caller has to keep the returned attempt: the callbacks hold it weakly, and dropping it early
// ends the dial without an event. The connection is made first because the next statement moves
// the request away.
std::shared_ptr<LANDialAttempt> NearbyLANDialer::dial(LANDialRequest request, LANDialEventHandler onEvent) {
    auto connection = connectionFactory_(request.advertisement.endpoint);
    auto attempt = std::make_shared<NearbyLANDialAttempt>(wireTables_, std::move(request), client_,
                                                          std::move(connection), std::move(onEvent));
    attempt->start();
    return attempt;
}

}  // namespace vesk
