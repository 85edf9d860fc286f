// The half of PhonePreviews that opens, authorizes and closes a phone's video
// connection.

#include "ControllerCore/MainThread.hpp"
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "Foundation/Overloaded.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationRequest.hpp"
#include "VideoMonitor/PhonePreviews.hpp"
#include "VideoMonitor/TransportVideoStream.hpp"

#include <utility>
#include <variant>

namespace vesk {

std::shared_ptr<LANConnection> PhonePreviews::makeVideoConnection(const LANEndpoint& endpoint) {
    return NetworkLANConnection::make(endpoint);
}

// True means only that an attempt began; how it ends is reported later, through the receiver or
// failAttempt. A phone has at most one attempt, and none begins while its receiver still holds a
// stream.
bool PhonePreviews::connectVideo(const PhoneID& phone) {
    // The session retries later.
    if (attempts_.contains(phone)) return false;
    const auto receiverFound = receivers_.find(phone);
    if (receiverFound == receivers_.end() || receiverFound->second->authorizedStreamID()) return false;
    const auto& engine = engine_;
    if (!engine || !engine->videoAuthorizer()) return false;
    const auto route = engine->lanVideoRoute(phone);
    // Port 0 counts as no route.
    if (!route || route->port == 0) {
        requestRouteRefresh(phone);
        return false;
    }

    // One counter serves all phones, so numbers aren't reused: if a phone's attempt 5 is dropped
    // and another phone takes 6, the retry is 7, and late callbacks carrying 5 match nothing.
    const std::uint64_t generation = ++generation_;
    std::shared_ptr<LANConnection> connection =
        videoSocketFactory_(LANEndpoint{LANHostPortEndpoint{route->host, route->port}});
    if (!connection) return false;
    auto transport = LANAuthorizationTransport::make(connection);
    attempts_[phone] = Attempt{.connection = connection,
                               .transport = std::move(transport),
                               .generation = generation,
                               .session = route->session,
                               .prefaceStarted = false,
                               .adopted = false};

    // The connection holds its handler, so a strong pointer there would be a cycle. The posted
    // task does hold the connection, which keeps it alive until it is compared on the main thread.
    const std::weak_ptr<LANConnection> weakConnection = connection;
    const std::weak_ptr<PhonePreviews> weakPreviews = weak_from_this();
    connection->setStateUpdateHandler([weakConnection, weakPreviews, phone, generation](const LANConnectionState& state) {
        auto current = weakConnection.lock();
        if (!current) return;
        postToMainThread(weakPreviews, [phone, generation, current = std::move(current), state](PhonePreviews& self) {
            self.connectionStateChanged(phone, generation, current, state);
        });
    });
    // Started last, so the first state change finds both the handler and the entry in attempts_.
    connection->start();
    return true;
}

void PhonePreviews::connectionStateChanged(const PhoneID& phone, std::uint64_t generation,
                                           const std::shared_ptr<LANConnection>& connection,
                                           const LANConnectionState& state) {
    const auto found = attempts_.find(phone);
    if (found == attempts_.end() || found->second.generation != generation ||
        found->second.connection != connection) {
        return;
    }
    std::visit(Overloaded{
                   [&](const LANConnectionWaiting& waiting) {
                       // Waiting counts as a failure: the attempt is closed at once instead of
                       // being left until the network recovers.
                       failAttempt(phone, generation, unreachablePrefix + waiting.error.description);
                   },
                   [&](const LANConnectionFailed& failed) {
                       failAttempt(phone, generation, unreachablePrefix + failed.error.description);
                   },
                   [&](const LANConnectionReady&) {
                       Attempt& attempt = found->second;
                       // A connection that reports ready again must not ask for a second
                       // authorization.
                       if (attempt.prefaceStarted) return;
                       const auto& engine = engine_;
                       const auto authorizer = engine ? engine->videoAuthorizer() : nullptr;
                       if (!authorizer) return;
                       attempt.prefaceStarted = true;
                       // The grant has to repeat this session and generation;
                       // authorizationFinished compares them.
                       NearbyOperatorVideoAuthorizationRequest request{attempt.session, attempt.generation};
                       authorizer->authorizeVideo(
                           std::move(request), attempt.transport,
                           [weakPreviews = weak_from_this(), phone,
                            generation](const NearbyOperatorVideoAuthorizationEvent& event) {
                               postToMainThread(weakPreviews, [phone, generation, event](PhonePreviews& self) {
                                   self.authorizationFinished(phone, generation, event);
                               });
                           });
                   },
                   [&](const LANConnectionCancelled&) { endAttempt(phone); },
                   [](const LANConnectionSetup&) {},
                   [](const LANConnectionPreparing&) {},
               },
               state);
}

void PhonePreviews::authorizationFinished(const PhoneID& phone, std::uint64_t generation,
                                          const NearbyOperatorVideoAuthorizationEvent& event) {
    const auto found = attempts_.find(phone);
    if (found == attempts_.end() || found->second.generation != generation) return;
    Attempt& attempt = found->second;

    if (const auto* failure = event.finished.failure()) {
        return failAttempt(phone, generation, failureText_(*failure));
    }
    const NearbyOperatorVideoAuthorizationGrant& grant = *event.finished.grant();
    if (attempt.adopted) return;
    // The attempt's generation as well as the session: a grant issued for an
    // earlier attempt on the same session must not take over this connection.
    if (grant.commandSessionID != attempt.session.commandSessionID ||
        grant.commandSessionGeneration != attempt.session.commandSessionGeneration ||
        grant.routeAttemptGeneration != attempt.generation) {
        // With attempt 7 open, a grant that names attempt 5 ends here even if the session is the
        // same.
        return failAttempt(phone, generation, grantMismatchSentence);
    }
    const auto receiverFound = receivers_.find(phone);
    if (receiverFound == receivers_.end()) return failAttempt(phone, generation, grantMismatchSentence);

    // Set before adopt(), because closeAttempt and failAttempt go by it, and adopting may call
    // back before it returns.
    attempt.adopted = true;
    attempt.stream = std::make_shared<TransportVideoStream>(attempt.transport);
    // This shared_ptr keeps the receiver alive through adopt() even if a callback drops it from
    // receivers_.
    const auto receiver = receiverFound->second;
    receiver->adopt(attempt.stream, grant.unconsumedSuffix);
}

// Runs from the receiver's connected callback. Automatic resumes count from 0 again, and a later
// failure may have its one restart. The wish is dropped because the active session now stands for
// it; videoEnded puts it back if the phone is still active then.
void PhonePreviews::connectionSucceeded(const PhoneID& phone) {
    restartedAfterReresolve_.erase(phone);
    resumeOnReconnect_.erase(phone);
    automaticResumes_.erase(phone);
    clearPhoneError(phone);
}

void PhonePreviews::failAttempt(const PhoneID& phone, std::uint64_t generation, const std::string& message) {
    const auto found = attempts_.find(phone);
    if (found == attempts_.end() || found->second.generation != generation) return;
    // Taken out of the map before closing, so a callback that leads to endAttempt finds nothing to
    // close twice.
    const Attempt attempt = std::move(found->second);
    attempts_.erase(found);

    closeAttempt(phone, attempt, message);
    setPhoneError(phone, message);
    // An adopted stream was already let go of through the receiver, which does the reporting to
    // the session.
    if (attempt.adopted) return;
    // Has to come before the session is told: sessionStateChanged restarts a failed preview only
    // if a refresh was asked for in this start.
    requestRouteRefresh(phone);
    if (const auto session = sessions_.existingSession(phone.description())) session->receiverDidDisconnect(message);
}

// Ends the attempt quietly, with no error for the operator and no route refresh; without an open
// attempt it does nothing.
void PhonePreviews::endAttempt(const PhoneID& phone) {
    const auto found = attempts_.find(phone);
    if (found == attempts_.end()) return;
    const Attempt attempt = std::move(found->second);
    attempts_.erase(found);
    closeAttempt(phone, attempt, std::nullopt);
}

// The receiver lets go of its stream first; endAttempt then closes what is left, including an
// attempt not yet adopted.
void PhonePreviews::disconnectVideo(const PhoneID& phone) {
    if (const auto found = receivers_.find(phone); found != receivers_.end()) found->second->disconnect();
    endAttempt(phone);
}

// An adopted stream is let go of through the receiver, which reports the end
// to the session when it still holds that stream; anything else is closed.
void PhonePreviews::closeAttempt(const PhoneID& phone, const Attempt& attempt, std::optional<std::string> reason) {
    // Callers have already taken the attempt out of attempts_. The receiver should still be in
    // receivers_, or an adopted stream is closed without its reason being passed on.
    const auto found = receivers_.find(phone);
    if (attempt.adopted && attempt.stream && found != receivers_.end()) {
        const auto receiver = found->second;
        receiver->disconnectAuthorizedStream(*attempt.stream, std::move(reason));
        // A receiver that held another stream by then left this one open.
    }
    attempt.transport->close();
}

}  // namespace vesk
