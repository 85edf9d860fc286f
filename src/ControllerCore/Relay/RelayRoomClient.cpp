#include "ControllerCore/Relay/RelayRoomClient.hpp"

#include "Foundation/Overloaded.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// The close reason with which the relay ends a room.
constexpr const char* relayRoomEndReason = "room_end";

std::vector<std::string> relayRoomClientKeys(const auto& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

}  // namespace

std::string RelayRoomClient::refusedSentence(const std::string& detail) {
    return "The relay refused the room (" + detail + ").";
}

std::shared_ptr<RelayRoomClient> RelayRoomClient::make(RelayEndpoint endpoint, std::shared_ptr<RelayHTTPClient> http,
                                                       std::shared_ptr<RelaySocketFactory> sockets,
                                                       std::shared_ptr<ControllerClock> clock, Jitter jitter) {
    return std::make_shared<RelayRoomClient>(MadeByMake(), std::move(endpoint), std::move(http), std::move(sockets),
                                             std::move(clock), std::move(jitter));
}

RelayRoomClient::RelayRoomClient(MadeByMake, RelayEndpoint endpoint, std::shared_ptr<RelayHTTPClient> http,
                                 std::shared_ptr<RelaySocketFactory> sockets, std::shared_ptr<ControllerClock> clock,
                                 Jitter jitter)
    : endpoint_(std::move(endpoint)),
      http_(std::move(http)),
      sockets_(std::move(sockets)),
      clock_(std::move(clock)),
      jitter_(std::move(jitter)) {}

RelayRoomClient::~RelayRoomClient() {
    if (socket_) {
        const auto socket = std::move(socket_);
        socket->setOnOpen({});
        socket->setOnText({});
        socket->setOnClose({});
        socket->close();
    }
}

double RelayRoomClient::randomJitter() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    // The closed range: nextafter lets the upper end itself be drawn.
    std::uniform_real_distribution<double> seconds(0, std::nextafter(maximumJitter, maximumJitter + 1));
    return std::min(seconds(engine), maximumJitter);
}

// MARK: Status and events

void RelayRoomClient::setStatus(Status status) {
    if (status == status_) return;
    status_ = std::move(status);
    report(RelayRoomEvent::StatusChanged{status_});
}

void RelayRoomClient::report(RelayRoomEvent event) {
    // A copy, so that a handler that replaces itself runs to its end.
    if (const EventHandler handler = onEvent_) handler(event);
}

std::optional<std::string> RelayRoomClient::roomCode() const {
    if (!claim_) return std::nullopt;
    return claim_->code;
}

bool RelayRoomClient::isQuiet() const {
    return isOpen() && now().difference(lastInboundAt_) >= quietAfter;
}

std::set<std::string> RelayRoomClient::releasingPeerIds() const {
    std::set<std::string> ids;
    for (const auto& [peerId, release] : releases_) ids.insert(peerId);
    return ids;
}

bool RelayRoomClient::isDenied(const std::string& peerId) const {
    const auto found = joinDecisions_.find(peerId);
    return found != joinDecisions_.end() && std::holds_alternative<JoinDecision::Denied>(found->second.value);
}

// MARK: Claim, resume, end, shut down

void RelayRoomClient::claimRoom() {
    const auto keepAlive = shared_from_this();
    shutDown();
    sentAt_.clear();
    withholdSettingsUntil_.reset();
    setStatus(Status::Claiming{});
    const std::uint64_t generation = ++claimGeneration_;
    http_->post(endpoint_.claimURL(), RelayClaim::requestBody(),
                [weak = weak_from_this(), generation](RelayHTTPResult result) {
                    if (const auto self = weak.lock()) self->handleClaimResponse(result, generation);
                });
}

void RelayRoomClient::handleClaimResponse(const RelayHTTPResult& result, std::uint64_t generation) {
    if (generation != claimGeneration_ || !status_.is<Status::Claiming>()) return;
    std::visit(Overloaded{
                   [&](const RelayHTTPResult::Failure& failure) {
                       setStatus(Status::Failed{unreachablePrefix + failure.text});
                   },
                   [&](const RelayHTTPResult::Response& response) {
                       if (response.status == 429 || response.status == 409) {
                           setStatus(Status::Failed{busySentence});
                           return;
                       }
                       if (response.status == 201) {
                           if (auto claim = RelayClaim::fromJSON(response.body)) {
                               claim_ = std::move(*claim);
                               openSocket();
                           } else {
                               setStatus(Status::Failed{unreadableRoomSentence});
                           }
                           return;
                       }
                       std::string detail = "HTTP " + std::to_string(response.status);
                       const auto body =
                           nlohmann::json::parse(response.body.begin(), response.body.end(), nullptr, false);
                       if (body.is_object()) {
                           if (const auto error = body.find("error"); error != body.end() && error->is_string()) {
                               // The relay's words are outside text like a phone's.
                               std::string cleaned =
                                   WireText::cleanedOutsideText(error->get<std::string>(), WireText::reasonMaxBytes);
                               if (!cleaned.empty()) detail = std::move(cleaned);
                           }
                       }
                       setStatus(Status::Failed{refusedSentence(detail)});
                   },
               },
               result.value);
}

void RelayRoomClient::resumeClaim(RelayClaim claim) {
    const auto keepAlive = shared_from_this();
    shutDown();
    ++claimGeneration_;
    claim_ = std::move(claim);
    openSocket();
}

void RelayRoomClient::endRoom(Retirement completion) {
    const auto keepAlive = shared_from_this();
    if (!claim_) {
        if (retirement_) {
            if (completion) completion(false);
            return;
        }
        shutDown();
        if (completion) completion(true);
        return;
    }
    if (retirement_) {
        if (completion) completion(false);
        return;
    }
    ++claimGeneration_;
    // An empty completion would read as no end pending.
    retirement_ = completion ? std::move(completion) : Retirement([](bool) {});
    pendingJoins_.clear();
    joinDecisions_.clear();
    releases_.clear();
    if (socket_ && status_.is<Status::Connecting>()) return;  // "end" follows the relay's "connected"
    if (socket_ && status_.is<Status::Open>()) {
        sendEnd();
        return;
    }
    reconnectAttempt_ = 0;
    openSocket();
}

void RelayRoomClient::sendEnd() {
    lastEndSentAt_ = now();
    sendMessage(RelayClientMessage::End{});
    // Releasing every approved phone as well ends their seats even on a relay
    // that lost the end itself.
    for (const std::string& peerId : relayRoomClientKeys(seats_)) {
        const auto seat = seats_.find(peerId);
        if (seat == seats_.end() || !seat->second.approved) continue;
        if (socket_ && (status_.is<Status::Connecting>() || status_.is<Status::Open>())) {
            sendMessage(RelayClientMessage::Release{peerId});
        }
    }
}

void RelayRoomClient::completeEnd() {
    Retirement completion = std::move(retirement_);
    retirement_ = nullptr;
    shutDown();
    if (completion) completion(true);
}

void RelayRoomClient::shutDown() {
    const auto keepAlive = shared_from_this();
    if (retirement_) {
        Retirement completion = std::move(retirement_);
        retirement_ = nullptr;
        completion(false);
    }
    ++claimGeneration_;
    closeSocket();
    claim_.reset();
    seats_.clear();
    pendingJoins_.clear();
    joinDecisions_.clear();
    releases_.clear();
    reconnectAttempt_ = 0;
    spacing_ = RelayReconnectSpacing();
    if (!status_.is<Status::Idle>()) setStatus(Status::Ended{});
}

// MARK: The socket

void RelayRoomClient::openSocket() {
    if (!claim_) return;
    closeSocket();
    const std::uint64_t generation = ++socketGeneration_;
    const std::shared_ptr<RelaySocket> socket =
        sockets_->makeSocket(endpoint_.socketURL(claim_->code), claim_->token);
    socket_ = socket;
    setStatus(Status::Connecting{});
    // The status handler may have dropped the room or opened another socket.
    if (generation != socketGeneration_ || !socket) return;
    lastInboundAt_ = now();
    lastHeartbeatAt_ = lastInboundAt_;
    heartbeatsSent_ = 0;
    heartbeatsAcked_ = 0;
    const std::weak_ptr<RelayRoomClient> weak = weak_from_this();
    socket->setOnOpen([weak, generation] {
        const auto self = weak.lock();
        if (self && generation == self->socketGeneration_) self->lastInboundAt_ = self->now();
    });
    socket->setOnText([weak, generation](const std::string& text) {
        if (const auto self = weak.lock()) self->handleText(text, generation);
    });
    socket->setOnClose([weak, generation](const RelaySocketClose& close) {
        if (const auto self = weak.lock()) self->socketClosed(close, generation);
    });
    socket->start();
}

void RelayRoomClient::closeSocket() {
    ++socketGeneration_;
    if (!socket_) return;
    const std::shared_ptr<RelaySocket> socket = std::move(socket_);
    socket_.reset();
    socket->setOnOpen({});
    socket->setOnText({});
    socket->setOnClose({});
    socket->close();
}

bool RelayRoomClient::sendMessage(const RelayClientMessage& message) {
    if (!socket_ || !(status_.is<Status::Connecting>() || status_.is<Status::Open>())) return false;
    socket_->send(message.encodedText());
    if (!std::holds_alternative<RelayClientMessage::Heartbeat>(message.value)) {
        const ControllerInstant sent = now();
        pruneSentTimes(sent);
        sentAt_.push_back(sent);
    }
    return true;
}

void RelayRoomClient::socketClosed(const RelaySocketClose& close, std::uint64_t generation) {
    if (generation != socketGeneration_ || !claim_) return;
    const auto keepAlive = shared_from_this();
    socket_.reset();

    const bool roomGone =
        std::holds_alternative<RelaySocketClose::Unauthorized>(close.value) ||
        std::holds_alternative<RelaySocketClose::NotFound>(close.value);
    if (retirement_) {
        const auto* server = std::get_if<RelaySocketClose::ClosedByServer>(&close.value);
        if (roomGone || (server != nullptr && server->reason == relayRoomEndReason)) {
            completeEnd();
            return;
        }
    }

    if (spacing_.settleIfStable(now())) reconnectAttempt_ = 0;
    spacing_.markDropped(now());

    if (roomGone && !retirement_) {
        roomEndedOnRelay();
        return;
    }
    std::visit(Overloaded{
                   [&](const RelaySocketClose::RateLimited& limited) {
                       reconnectIsRateLimited_ = true;
                       // A Retry-After shorter than the floor does not shorten it, and one
                       // longer than the cap does not lengthen it past the cap.
                       const double retryAfter = std::min(limited.retryAfter.value_or(0), maximumRetryAfter);
                       const double base = std::max(rateLimitedReconnect, retryAfter);
                       scheduleReconnect(base + (jitter_ ? jitter_() : 0));
                   },
                   [&](const auto&) {
                       reconnectIsRateLimited_ = false;
                       for (auto& [peerId, seat] : seats_) {
                           if (seat.approved && seat.connected) seat.connected = false;
                       }
                       const auto last = std::size(reconnectDelays) - 1;
                       const auto index = std::min(static_cast<std::size_t>(std::max(reconnectAttempt_, 0)), last);
                       scheduleReconnect(reconnectDelays[index]);
                   },
               },
               close.value);
}

void RelayRoomClient::roomEndedOnRelay() {
    const std::vector<std::string> seatIds = relayRoomClientKeys(seats_);
    claim_.reset();
    seats_.clear();
    pendingJoins_.clear();
    joinDecisions_.clear();
    releases_.clear();
    for (const std::string& peerId : seatIds) report(RelayRoomEvent::SeatRemoved{peerId});
    setStatus(Status::Failed{roomEndedSentence});
}

void RelayRoomClient::scheduleReconnect(double delay) {
    const int attempt = ++reconnectAttempt_;
    // ControllerInstant turns a sum that is not finite into 0.
    const ControllerInstant retryAt(now().seconds() + spacing_.floored(delay));
    setStatus(Status::Reconnecting{attempt, retryAt});
}

// MARK: Liveness

void RelayRoomClient::tick() {
    const auto keepAlive = shared_from_this();
    const ControllerInstant at = now();
    if (spacing_.settleIfStable(at)) reconnectAttempt_ = 0;

    expireJoins(at);

    bool probePending = false;
    if (pathProbeDeadline_ && isOpen() && lastInboundAt_ <= pathProbeDeadline_->minus(pathProbeWindow)) {
        probePending = true;
    } else {
        pathProbeDeadline_.reset();
    }

    std::visit(Overloaded{
                   [&](const Status::Reconnecting& reconnecting) {
                       if (at >= reconnecting.retryAt) openSocket();
                   },
                   [&](const Status::Connecting&) {
                       if (at.difference(lastInboundAt_) >= silenceLimit) {
                           closeSocket();
                           socketClosed(RelaySocketClose::Network{"The relay did not answer"}, socketGeneration_);
                       }
                   },
                   [&](const Status::Open&) {
                       if (probePending && at >= *pathProbeDeadline_) {
                           pathProbeDeadline_.reset();
                           closeSocket();
                           socketClosed(
                               RelaySocketClose::Network{"The relay stopped answering after a network change"},
                               socketGeneration_);
                       } else if (at.difference(lastInboundAt_) >= silenceLimit) {
                           closeSocket();
                           socketClosed(RelaySocketClose::Network{"The relay stopped answering"}, socketGeneration_);
                       } else if (retirement_) {
                           if (at.difference(lastEndSentAt_) >= endRepeatInterval) sendEnd();
                       } else {
                           sendHeartbeatIfDue(at);
                       }
                   },
                   [](const auto&) {},
               },
               Status(status_).value);
}

bool RelayRoomClient::hasUnbarrieredRelease() const {
    return std::any_of(releases_.begin(), releases_.end(),
                       [](const auto& entry) { return !entry.second.barrier.has_value(); });
}

void RelayRoomClient::sendHeartbeatIfDue(ControllerInstant at) {
    const double interval = hasUnbarrieredRelease() ? fastHeartbeatInterval : heartbeatInterval;
    if (!isOpen() || at.difference(lastHeartbeatAt_) < interval) return;
    for (auto& [peerId, release] : releases_) {
        if (release.sent) continue;
        sendMessage(RelayClientMessage::Release{peerId});
        release.sent = true;
    }
    lastHeartbeatAt_ = at;
    if (!sendMessage(RelayClientMessage::Heartbeat{})) return;
    ++heartbeatsSent_;
    for (auto& [peerId, release] : releases_) {
        if (release.sent && !release.barrier) release.barrier = heartbeatsSent_;
    }
}

void RelayRoomClient::networkPathChanged() {
    if (!claim_) return;
    const auto keepAlive = shared_from_this();
    if (status_.is<Status::Reconnecting>()) {
        if (!reconnectIsRateLimited_) openSocket();
        return;
    }
    if (!isOpen()) return;
    const ControllerInstant at = now();
    pathProbeDeadline_ = at.advanced(pathProbeWindow);
    lastHeartbeatAt_ = at.minus(heartbeatInterval);
    sendHeartbeatIfDue(at);
}

// MARK: Server messages

void RelayRoomClient::handleText(const std::string& text, std::uint64_t generation) {
    if (generation != socketGeneration_) return;
    const auto keepAlive = shared_from_this();
    const ControllerInstant at = now();
    lastInboundAt_ = at;
    const std::optional<RelayServerMessage> message = RelayServerMessage::fromText(text);
    if (!message) return;

    if (retirement_) {
        if (const auto* connected = std::get_if<RelayServerMessage::Connected>(&message->value)) {
            spacing_.markLive(at);
            setStatus(Status::Open{});
            seats_.clear();
            for (const RelaySeat& seat : connected->phones) seats_.emplace(seat.peerId, seat);
            sendEnd();
        } else if (std::holds_alternative<RelayServerMessage::Ended>(message->value)) {
            completeEnd();
        }
        return;
    }

    std::visit(
        Overloaded{
            [&](const RelayServerMessage::Connected& m) { handleConnected(m, at); },
            [&](const RelayServerMessage::JoinRequested& m) {
                const auto seat = seats_.find(m.peerId);
                if (hasDecision(m.peerId) || (seat != seats_.end() && seat->second.approved)) return;
                seats_[m.peerId] = RelaySeat{.peerId = m.peerId, .approved = false, .connected = true};
                // A repeated request keeps its first time: the lifetime runs from it.
                if (pendingJoins_.emplace(m.peerId, at).second) report(RelayRoomEvent::JoinRequested{m.peerId});
            },
            [&](const RelayServerMessage::PhoneConnected& m) {
                if (isDenied(m.peerId)) return;
                // The relay's confirmation of this controller's own approval: the seat
                // was reported available when it was approved (or re-approved) and
                // has been connected since, so its link is open already. Reporting
                // it again would open the seat a second time.
                const auto decision = joinDecisions_.find(m.peerId);
                const auto seat = seats_.find(m.peerId);
                const bool confirmsOpenSeat =
                    decision != joinDecisions_.end() &&
                    std::holds_alternative<JoinDecision::Approving>(decision->second.value) &&
                    seat != seats_.end() && seat->second.approved && seat->second.connected;
                joinDecisions_[m.peerId] = JoinDecision{JoinDecision::Approved{}};
                pendingJoins_.erase(m.peerId);
                seats_[m.peerId] = RelaySeat{.peerId = m.peerId, .approved = true, .connected = true};
                if (!releases_.count(m.peerId) && !confirmsOpenSeat) report(RelayRoomEvent::PhoneAvailable{m.peerId});
            },
            [&](const RelayServerMessage::PhoneDisconnected& m) {
                const auto seat = seats_.find(m.peerId);
                if (isDenied(m.peerId) || seat == seats_.end()) return;
                seat->second.connected = false;
                if (seat->second.approved && !releases_.count(m.peerId)) {
                    report(RelayRoomEvent::PhoneDisconnected{m.peerId});
                }
            },
            [&](const RelayServerMessage::Relay& m) {
                const auto seat = seats_.find(m.from);
                if (isDenied(m.from) || seat == seats_.end() || !seat->second.approved || releases_.count(m.from)) {
                    return;
                }
                const auto decision = joinDecisions_.find(m.from);
                if (decision != joinDecisions_.end() &&
                    std::holds_alternative<JoinDecision::Approving>(decision->second.value)) {
                    decision->second = JoinDecision{JoinDecision::Approved{}};
                    pendingJoins_.erase(m.from);
                }
                report(RelayRoomEvent::Frame{m.from, m.message});
            },
            [&](const RelayServerMessage::RecipientOffline& m) { report(RelayRoomEvent::RecipientOffline{m.peerId}); },
            [&](const RelayServerMessage::PhoneLeft& m) {
                releases_.erase(m.peerId);
                pendingJoins_.erase(m.peerId);
                const auto decision = joinDecisions_.find(m.peerId);
                if (decision != joinDecisions_.end() &&
                    std::holds_alternative<JoinDecision::Approving>(decision->second.value)) {
                    joinDecisions_.erase(decision);
                }
                removeSeat(m.peerId);
            },
            [&](const RelayServerMessage::RateLimited&) {
                for (auto& [peerId, release] : releases_) release = Release{};
                withholdSettingsUntil_ = at.advanced(settingsHoldAfterRateLimit);
                report(RelayRoomEvent::RateLimited{});
            },
            [&](const RelayServerMessage::HeartbeatAck&) { handleHeartbeatAck(); },
            [](const RelayServerMessage::Ended&) {},
        },
        message->value);
}

void RelayRoomClient::removeSeat(const std::string& peerId) {
    if (seats_.erase(peerId) != 0) report(RelayRoomEvent::SeatRemoved{peerId});
}

void RelayRoomClient::handleConnected(const RelayServerMessage::Connected& message, ControllerInstant at) {
    spacing_.markLive(at);
    setStatus(Status::Open{});
    const std::map<std::string, RelaySeat> oldSeats = std::move(seats_);
    // The relay's list as it was sent: the first entry of a peer listed twice wins.
    std::map<std::string, RelaySeat> listed;
    for (const RelaySeat& seat : message.phones) listed.emplace(seat.peerId, seat);
    seats_ = listed;

    for (auto& [peerId, decision] : joinDecisions_) {
        const auto seat = seats_.find(peerId);
        if (std::holds_alternative<JoinDecision::Denied>(decision.value)) {
            if (seat != seats_.end()) {
                sendMessage(RelayClientMessage::Reject{peerId});
                seats_.erase(seat);
            }
        } else if (const auto* approving = std::get_if<JoinDecision::Approving>(&decision.value)) {
            if (seat != seats_.end() && seat->second.approved) {
                decision = JoinDecision{JoinDecision::Approved{}};
                pendingJoins_.erase(peerId);
            } else if (seat != seats_.end() && at.difference(approving->at) < approvalWindow) {
                if (sendMessage(RelayClientMessage::Approve{peerId})) seat->second.approved = true;
            }
        }
    }
    std::erase_if(pendingJoins_, [&](const auto& entry) { return !seats_.count(entry.first); });
    std::erase_if(joinDecisions_, [&](const auto& entry) {
        return std::holds_alternative<JoinDecision::Approving>(entry.second.value) && !seats_.count(entry.first) &&
               !pendingJoins_.count(entry.first);
    });
    std::erase_if(releases_, [&](const auto& entry) { return !seats_.count(entry.first); });
    for (auto& [peerId, release] : releases_) release = Release{};

    std::vector<RelayRoomEvent> events;
    for (const auto& [peerId, seat] : oldSeats) {
        if (!listed.count(peerId)) events.push_back(RelayRoomEvent::SeatRemoved{peerId});
    }
    // A seat approved again above is still the phone's: it is neither removed
    // nor, for the operator, gone and back.
    for (const auto& [peerId, seat] : oldSeats) {
        const auto relisted = seats_.find(peerId);
        if (seat.approved && relisted != seats_.end() && !relisted->second.approved) {
            releases_.erase(peerId);
            events.push_back(RelayRoomEvent::SeatRemoved{peerId});
        }
    }
    for (const auto& [peerId, seat] : seats_) {
        if (!seat.approved || releases_.count(peerId)) continue;
        if (seat.connected) {
            events.push_back(RelayRoomEvent::PhoneAvailable{peerId});
        } else {
            events.push_back(RelayRoomEvent::PhoneDisconnected{peerId});
        }
    }
    // A handler that drops the room or its socket ends the list: the rest
    // would speak of seats that are gone.
    const std::uint64_t generation = socketGeneration_;
    for (RelayRoomEvent& event : events) {
        if (generation != socketGeneration_) break;
        report(std::move(event));
    }
}

void RelayRoomClient::handleHeartbeatAck() {
    heartbeatsAcked_ = std::min(heartbeatsAcked_ + 1, heartbeatsSent_);
    std::vector<std::string> complete;
    for (const auto& [peerId, release] : releases_) {
        if (release.barrier && *release.barrier <= heartbeatsAcked_) complete.push_back(peerId);
    }
    for (const std::string& peerId : complete) {
        releases_.erase(peerId);
        pendingJoins_.erase(peerId);
        const auto decision = joinDecisions_.find(peerId);
        if (decision != joinDecisions_.end() &&
            std::holds_alternative<JoinDecision::Approving>(decision->second.value)) {
            joinDecisions_.erase(decision);
        }
        removeSeat(peerId);
    }
}

// MARK: Joins and seats

void RelayRoomClient::expireJoins(ControllerInstant at) {
    std::vector<std::string> expired;
    for (const auto& [peerId, heardAt] : pendingJoins_) {
        if (at.difference(heardAt) >= joinRequestLifetime) expired.push_back(peerId);
    }
    for (const auto& [peerId, decision] : joinDecisions_) {
        const auto* approving = std::get_if<JoinDecision::Approving>(&decision.value);
        if (approving && at.difference(approving->at) >= approvalWindow) expired.push_back(peerId);
    }
    for (const std::string& peerId : expired) {
        joinDecisions_[peerId] = JoinDecision{JoinDecision::Denied{}};
        pendingJoins_.erase(peerId);
        if (isOpen() && socket_) sendMessage(RelayClientMessage::Reject{peerId});
        removeSeat(peerId);
        report(RelayRoomEvent::JoinExpired{peerId});
    }
}

bool RelayRoomClient::approveJoin(const std::string& peerId) {
    if (retirement_ || !pendingJoins_.count(peerId) || hasDecision(peerId) || !isOpen()) return false;
    const auto keepAlive = shared_from_this();
    if (!sendMessage(RelayClientMessage::Approve{peerId})) return false;
    joinDecisions_[peerId] = JoinDecision{JoinDecision::Approving{now()}};
    pendingJoins_.erase(peerId);
    seats_[peerId] = RelaySeat{.peerId = peerId, .approved = true, .connected = true};
    report(RelayRoomEvent::PhoneAvailable{peerId});
    return true;
}

bool RelayRoomClient::denyJoin(const std::string& peerId) {
    if (retirement_ || !pendingJoins_.count(peerId) || !isOpen()) return false;
    const auto keepAlive = shared_from_this();
    if (!sendMessage(RelayClientMessage::Reject{peerId})) return false;
    joinDecisions_[peerId] = JoinDecision{JoinDecision::Denied{}};
    pendingJoins_.erase(peerId);
    removeSeat(peerId);
    return true;
}

bool RelayRoomClient::releaseSeat(const std::string& peerId) {
    if (retirement_ || !isOpen() || !seats_.count(peerId)) return false;
    if (!sendMessage(RelayClientMessage::Release{peerId})) return false;
    pendingJoins_.erase(peerId);
    releases_[peerId] = Release{.sent = true, .barrier = std::nullopt};
    sendHeartbeatIfDue(now());
    return true;
}

// MARK: Frames and the send budget

bool RelayRoomClient::sendFrame(const WireFrame& frame, const std::string& peerId, const WireTableSet& tables) {
    return sendRelayMessage(frame, peerId, [&] { return RelayClientMessage::relayFrame(peerId, frame, tables); });
}

bool RelayRoomClient::sendFrameV1(const WireFrame& frame, const std::string& peerId) {
    return sendRelayMessage(frame, peerId, [&] { return RelayClientMessage::relayFrameV1(peerId, frame); });
}

bool RelayRoomClient::sendRelayMessage(
    const WireFrame& frame, const std::string& peerId,
    const std::function<Expected<RelayClientMessage, WireFrameEncodingError>()>& build) {
    if (!isOpen()) return false;
    const auto seat = seats_.find(peerId);
    if (seat == seats_.end() || !seat->second.approved || releases_.count(peerId)) return false;
    if (isSettingsFrame(frame) && !maySendSettings()) return false;
    const auto message = build();
    if (!message) return false;
    return sendMessage(*message);
}

bool RelayRoomClient::maySendSettings() {
    const ControllerInstant at = now();
    if (withholdSettingsUntil_) {
        if (at < *withholdSettingsUntil_) return false;
        withholdSettingsUntil_.reset();
    }
    pruneSentTimes(at);
    const auto limit = static_cast<std::size_t>(std::floor(0.75 * sendBudgetPerMinute()));
    return sentAt_.size() < limit;
}

int RelayRoomClient::sendBudgetPerMinute() const {
    const auto approved = std::count_if(seats_.begin(), seats_.end(), [](const auto& e) { return e.second.approved; });
    return sendsPerMinutePerSeat * (static_cast<int>(approved) + 1);
}

void RelayRoomClient::pruneSentTimes(ControllerInstant at) {
    while (!sentAt_.empty() && at.difference(sentAt_.front()) >= sendWindow) sentAt_.pop_front();
}

bool RelayRoomClient::isSettingKind(WireCommandKind kind) {
    switch (kind) {
        case WireCommandKind::setRecordFrameRate:
        case WireCommandKind::setBrightness:
        case WireCommandKind::setMute:
        case WireCommandKind::setKeyboardClicks:
        case WireCommandKind::setColorGrading:
        case WireCommandKind::adjustTextScale:
        case WireCommandKind::setVFXMode:
        case WireCommandKind::setVFXSettings:
        case WireCommandKind::keyboard:
        case WireCommandKind::touch:
        case WireCommandKind::streamStart:
        case WireCommandKind::streamStop:
        case WireCommandKind::streamQuality:
        case WireCommandKind::mapsSeek:
        case WireCommandKind::setDisplayName:
            return true;
        case WireCommandKind::go:
        case WireCommandKind::stepBack:
        case WireCommandKind::reset:
        case WireCommandKind::jump:
        case WireCommandKind::skip:
        case WireCommandKind::resync:
        case WireCommandKind::recordTake:
        case WireCommandKind::finishTake:
        case WireCommandKind::blackScreen:
        case WireCommandKind::mapsPause:
        case WireCommandKind::mapsResume:
        case WireCommandKind::mapsSpeed:
        case WireCommandKind::setControlled:
            return false;
    }
    return false;
}

bool RelayRoomClient::isSettingsFrame(const WireFrame& frame) {
    if (std::holds_alternative<WireFrame::ExtCommandRequest>(frame.value)) return true;
    const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
    return request != nullptr && isSettingKind(request->request.command.kind());
}

}  // namespace vesk
