#pragma once

#include "ControllerCore/Link/ControllerClock.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Relay/RelayClaim.hpp"
#include "ControllerCore/Relay/RelayClientMessage.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayHTTPClient.hpp"
#include "ControllerCore/Relay/RelayReconnectSpacing.hpp"
#include "ControllerCore/Relay/RelayRoomEvent.hpp"
#include "ControllerCore/Relay/RelayRoomStatus.hpp"
#include "ControllerCore/Relay/RelaySeat.hpp"
#include "ControllerCore/Relay/RelayServerMessage.hpp"
#include "ControllerCore/Relay/RelaySocket.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireFrame.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace vesk {

// The controller's side of one internet relay room: it claims a room (or
// resumes a saved claim), keeps one socket to it open while the room lives,
// reconnects with spacing when that socket drops, proves liveness with
// heartbeats, and ends the room on request. Inside the room it keeps the
// phones' seats, join requests, the operator's decisions and the releases in
// step with the relay, and relays wire frames to approved phones within the
// relay's per-minute budget.
//
// Commands come in through the operations below, events go out through
// onEvent; the client persists nothing. Everything runs on the Qt main thread.
// Time is the owner's ControllerClock, read at every step; the owner calls tick
// every 0.5 s. The HTTP and socket completions hold the client weakly and carry
// the claim or socket generation they were started under, so an answer that
// belongs to an older claim or socket never touches a newer one.
//
// Events are delivered synchronously. A handler may call back into the client,
// and may let go of it: the client keeps itself alive until the step returns.
class RelayRoomClient final : public std::enable_shared_from_this<RelayRoomClient> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    using Status = RelayRoomStatus;
    using EventHandler = std::function<void(const RelayRoomEvent&)>;
    // Random extra seconds for a rate-limited reconnect.
    using Jitter = std::function<double()>;
    // Called once with whether the room is gone on the relay.
    using Retirement = std::function<void(bool)>;

    // The operator's decision on one join request.
    struct JoinDecision {
        // Approved at that time; the relay has not confirmed the phone yet.
        struct Approving {
            ControllerInstant at;
            friend bool operator==(const Approving&, const Approving&) = default;
        };
        // The relay confirmed the phone.
        struct Approved {
            friend bool operator==(const Approved&, const Approved&) = default;
        };
        // Denied by the operator, or the request or approval ran out.
        struct Denied {
            friend bool operator==(const Denied&, const Denied&) = default;
        };
        std::variant<Approving, Approved, Denied> value;
        friend bool operator==(const JoinDecision&, const JoinDecision&) = default;
    };

    // A seat being released. The relay handles a socket's messages in order, so
    // the acknowledgement of the heartbeat sent after the release (the barrier)
    // proves it processed the release.
    struct Release {
        bool sent = false;
        std::optional<std::int64_t> barrier;
        friend bool operator==(const Release&, const Release&) = default;
    };

    // Seconds of the controller clock.
    static constexpr double heartbeatInterval = 15;
    static constexpr double fastHeartbeatInterval = 6;
    static constexpr double silenceLimit = 40;
    static constexpr double endRepeatInterval = 15;
    static constexpr double reconnectDelays[] = {2, 5, 10, 15};
    static constexpr double rateLimitedReconnect = 60;
    // The longest wait a relay's Retry-After can ask for. A larger one would
    // park the room for days on one answer; an hour is past any rate limit the
    // relay means, and the wait goes on after it as any rate-limited one does.
    static constexpr double maximumRetryAfter = 3600;
    static constexpr double maximumJitter = 5;
    static constexpr double pathProbeWindow = 5;
    static constexpr double quietAfter = 20;
    static constexpr double joinRequestLifetime = 120;
    static constexpr double approvalWindow = 10;
    static constexpr double sendWindow = 60;
    static constexpr int sendsPerMinutePerSeat = 120;
    static constexpr double settingsHoldAfterRateLimit = 60;

    // Operator sentences carried in `failed`.
    static constexpr const char* unreachablePrefix = "Could not reach the relay: ";
    static constexpr const char* busySentence = "The relay is busy. Try again in a minute.";
    static constexpr const char* unreadableRoomSentence = "The relay answered with an unreadable room.";
    static constexpr const char* roomEndedSentence =
        "The relay room has ended. Create a new room and have the devices join it.";
    // "The relay refused the room (" + the relay's "error" text or "HTTP <status>" + ")."
    static std::string refusedSentence(const std::string& detail);

    static std::shared_ptr<RelayRoomClient> make(RelayEndpoint endpoint, std::shared_ptr<RelayHTTPClient> http,
                                                 std::shared_ptr<RelaySocketFactory> sockets,
                                                 std::shared_ptr<ControllerClock> clock, Jitter jitter);
    RelayRoomClient(MadeByMake, RelayEndpoint endpoint, std::shared_ptr<RelayHTTPClient> http,
                    std::shared_ptr<RelaySocketFactory> sockets, std::shared_ptr<ControllerClock> clock,
                    Jitter jitter);
    // Closes the socket, as the socket's owner must; a pending end's
    // completion is dropped uncalled.
    ~RelayRoomClient();
    RelayRoomClient(const RelayRoomClient&) = delete;
    RelayRoomClient& operator=(const RelayRoomClient&) = delete;

    // A uniformly random number of seconds from 0 to 5, both included.
    static double randomJitter();

    // Drops any current room and claims a new one.
    void claimRoom();
    // Drops any current room and reconnects to the given one.
    void resumeClaim(RelayClaim claim);
    // Ends the room on the relay. The completion gets true once the room is
    // gone, false when another end is already running or the room is dropped
    // locally first.
    void endRoom(Retirement completion);
    // Drops the room locally without telling the relay.
    void shutDown();
    // The periodic step: expiries, the path probe, reconnects, silence, the
    // repeated end and heartbeats.
    void tick();
    void networkPathChanged();

    // Operator decisions; each is false, changing nothing, while an end is
    // pending, when the room is not open or when its message cannot be sent.
    bool approveJoin(const std::string& peerId);
    bool denyJoin(const std::string& peerId);
    bool releaseSeat(const std::string& peerId);

    // Relays one frame to an approved, unreleased phone; setting-type frames
    // only while the budget leaves room for them.
    bool sendFrame(const WireFrame& frame, const std::string& peerId, const WireTableSet& tables);
    // The same with the base protocol's codec only.
    bool sendFrameV1(const WireFrame& frame, const std::string& peerId);

    // Whether a setting-type frame may go out now: not while settings are held
    // after the relay's rate limit, and only while the sends of the last
    // minute are fewer than three quarters of the budget.
    bool maySendSettings();
    // 120 × (approved seats + 1).
    int sendBudgetPerMinute() const;
    // Forgets the sends at least a minute old.
    void pruneSentTimes(ControllerInstant now);
    static bool isSettingKind(WireCommandKind kind);
    // Every extension command request, and a command request of a setting kind.
    static bool isSettingsFrame(const WireFrame& frame);

    const Status& status() const { return status_; }
    const std::optional<RelayClaim>& claim() const { return claim_; }
    const std::map<std::string, RelaySeat>& seats() const { return seats_; }
    const std::map<std::string, ControllerInstant>& pendingJoins() const { return pendingJoins_; }
    const RelayEndpoint& endpoint() const { return endpoint_; }
    EventHandler onEvent() const { return onEvent_; }
    void setOnEvent(EventHandler handler) { onEvent_ = std::move(handler); }

    std::optional<std::string> roomCode() const;
    bool isOpen() const { return status_.is<Status::Open>(); }
    // Open, and nothing heard from the relay for 20 s.
    bool isQuiet() const;
    bool isEnding() const { return static_cast<bool>(retirement_); }
    std::set<std::string> releasingPeerIds() const;

private:
    friend struct RelayRoomClientTestAccess;

    void setStatus(Status status);
    void report(RelayRoomEvent event);
    void handleClaimResponse(const RelayHTTPResult& result, std::uint64_t generation);
    void openSocket();
    void closeSocket();
    bool sendMessage(const RelayClientMessage& message);
    void socketClosed(const RelaySocketClose& close, std::uint64_t generation);
    void roomEndedOnRelay();
    void sendEnd();
    void completeEnd();
    void scheduleReconnect(double delay);
    void sendHeartbeatIfDue(ControllerInstant now);
    void handleText(const std::string& text, std::uint64_t generation);
    void handleConnected(const RelayServerMessage::Connected& message, ControllerInstant now);
    void handleHeartbeatAck();
    void expireJoins(ControllerInstant now);
    void removeSeat(const std::string& peerId);
    bool sendRelayMessage(const WireFrame& frame, const std::string& peerId,
                          const std::function<Expected<RelayClientMessage, WireFrameEncodingError>()>& build);
    bool hasUnbarrieredRelease() const;
    bool hasDecision(const std::string& peerId) const { return joinDecisions_.count(peerId) != 0; }
    bool isDenied(const std::string& peerId) const;
    ControllerInstant now() const { return clock_->now(); }

    Status status_ = Status::Idle{};
    std::optional<RelayClaim> claim_;
    std::map<std::string, RelaySeat> seats_;
    std::map<std::string, ControllerInstant> pendingJoins_;
    EventHandler onEvent_;
    const RelayEndpoint endpoint_;
    const std::shared_ptr<RelayHTTPClient> http_;
    const std::shared_ptr<RelaySocketFactory> sockets_;
    const std::shared_ptr<ControllerClock> clock_;
    const Jitter jitter_;
    std::shared_ptr<RelaySocket> socket_;
    std::uint64_t socketGeneration_ = 0;
    int reconnectAttempt_ = 0;
    RelayReconnectSpacing spacing_;
    ControllerInstant lastInboundAt_;
    ControllerInstant lastHeartbeatAt_;
    std::uint64_t claimGeneration_ = 0;
    Retirement retirement_;
    ControllerInstant lastEndSentAt_;
    std::map<std::string, Release> releases_;
    std::map<std::string, JoinDecision> joinDecisions_;
    std::int64_t heartbeatsSent_ = 0;
    std::int64_t heartbeatsAcked_ = 0;
    // In time order: the clock never runs backwards.
    std::deque<ControllerInstant> sentAt_;
    std::optional<ControllerInstant> withholdSettingsUntil_;
    bool reconnectIsRateLimited_ = false;
    std::optional<ControllerInstant> pathProbeDeadline_;
};

}  // namespace vesk
