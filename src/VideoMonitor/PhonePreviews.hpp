#pragma once

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Link/ControllerClock.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "ControllerCore/Nearby/LANAuthorizationTransport.hpp"
#include "ControllerCore/Nearby/LANConnection.hpp"
#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "ControllerCore/Previews/PhonePreviewsEngine.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Scheduler.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationEvent.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationFailure.hpp"
#include "OperatorAuthorization/NearbyOperatorCommandSession.hpp"
#include "VideoMonitor/RemotePhoneMonitorSessions.hpp"
#include "VideoMonitor/RemoteStreamSession.hpp"
#include "VideoMonitor/RemoteVideoReceiver.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vesk {

// Which nearby phones stream their screen to the live monitor, and their video
// connections. Per monitored phone it keeps a receiver and a stream session
// (registered in `sessions()`), asks the phone to start and stop streaming over
// its command link, and opens, authorizes and closes the phone's second TCP
// connection, the video one. The wish to see a phone outlives its link, the
// hidden monitor panel and a restart (`resumeOnReconnect`); automatic resumes
// are limited to three in a row without a successful connection between them.
// Relay phones never stream.
//
// A video connection is trusted only once the phone's grant names the very
// command session and the very attempt it was asked for: a grant from an
// earlier attempt is never adopted. Every callback from another thread is
// brought to the main thread and matched against the phone's current attempt
// by its generation (and connection object) first. Main thread only.
class PhonePreviews final : public ControllerPreviews, public std::enable_shared_from_this<PhonePreviews> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    static constexpr const char* needsLocalNetworkSentence = "A preview needs a connected device on the local network.";
    static constexpr const char* unreachablePrefix = "The device's preview could not be reached: ";
    static constexpr const char* grantMismatchSentence =
        "The device's preview grant did not match its command session.";
    // Automatic resumes in a row before a preview is given up.
    static constexpr int automaticResumeLimit = 3;
    // Showing the monitor panel resumes at most this many previews, and for
    // at most this long, in one turn of the event loop.
    static constexpr std::size_t resumesPerTurn = 16;
    static constexpr double resumeSliceSeconds = 0.010;

    // Makes a connection that is not started yet.
    using VideoSocketFactory = std::function<std::shared_ptr<LANConnection>(const LANEndpoint&)>;
    // The operator's sentence for an authorization that failed.
    using FailureText = std::function<std::string(const NearbyOperatorAuthorizationFailure&)>;

    struct Parts {
        std::shared_ptr<PhonePreviewsEngine> engine;
        VideoSocketFactory videoSocketFactory;
        FailureText failureText;
        // The stream sessions' clock and timers.
        std::shared_ptr<ControllerClock> clock;
        std::shared_ptr<Scheduler> scheduler;
        RemoteStreamSession::DecoderFactory decoderFactory;
    };

    // One video connection attempt, from its connection to the adopted stream.
    struct Attempt {
        std::shared_ptr<LANConnection> connection;
        std::shared_ptr<LANAuthorizationTransport> transport;
        std::uint64_t generation = 0;
        // The phone's command session when the attempt began.
        NearbyOperatorCommandSession session;
        bool prefaceStarted = false;
        bool adopted = false;
        // The transport as the receiver holds it, once adopted.
        std::shared_ptr<RemoteVideoAuthorizedStream> stream = nullptr;
    };

    // Installs the engine's preview hooks, each holding the previews weakly.
    static std::shared_ptr<PhonePreviews> make(Parts parts);
    // The previews of the running application's engine: live video connections,
    // the operator's failure sentences, the monotonic clock and the main thread's
    // timers. The live engine's previews factory.
    static std::shared_ptr<PhonePreviews> makeLive(const std::shared_ptr<ControllerCore>& core);
    // The default video socket factory: a live TCP connection, not started.
    static std::shared_ptr<LANConnection> makeVideoConnection(const LANEndpoint& endpoint);

    PhonePreviews(MadeByMake, Parts parts);
    ~PhonePreviews() override;
    PhonePreviews(const PhonePreviews&) = delete;
    PhonePreviews& operator=(const PhonePreviews&) = delete;

    // The phone's session, made on first use; not started.
    std::shared_ptr<RemoteStreamSession> streamSession(const PhoneID& phone);
    void startPreview(const PhoneID& phone);
    void stopPreview(const PhoneID& phone);
    void stopAll();
    std::set<PhoneID> activePhones() const;
    // Active phones and those waiting to resume: what is saved as monitored.
    std::set<PhoneID> monitoredPhones() const;
    // The nearby ones of these start once the monitor panel is shown.
    void queueResume(const std::set<PhoneID>& phones);
    void suspendForHiddenMonitor();
    void resumeAfterMonitorShown();

    const Published<std::optional<std::string>>& lastError() const { return lastError_; }
    const Published<std::map<PhoneID, std::string>>& errorsByPhone() const { return errorsByPhone_; }
    RemotePhoneMonitorSessions& sessions() { return sessions_; }
    // Every change of any session's state.
    [[nodiscard]] Published<std::uint64_t>::Subscription subscribeToChanges(std::function<void()> handler);

    // The engine's hooks.
    void videoEnded(const PhoneID& phone);
    void videoRouteReady(const PhoneID& phone);
    void videoForgotten(const PhoneID& phone);

    // The video connection, driven by the phone's session.
    bool connectVideo(const PhoneID& phone);
    void disconnectVideo(const PhoneID& phone);
    void endAttempt(const PhoneID& phone);
    void failAttempt(const PhoneID& phone, std::uint64_t generation, const std::string& message);

    // For tests and diagnostics.
    const Attempt* attempt(const PhoneID& phone) const;
    std::shared_ptr<RemoteVideoReceiver> receiver(const PhoneID& phone) const;
    bool isWaitingToResume(const PhoneID& phone) const { return resumeOnReconnect_.contains(phone); }
    int automaticResumes(const PhoneID& phone) const;

private:
    class StreamLink;

    std::shared_ptr<RemoteStreamSession> makeSession(const PhoneID& phone);
    bool isActive(const PhoneID& phone) const;
    bool canBegin(const PhoneID& phone, const PhonePreviewsEngine& engine) const;
    void beginPreview(const PhoneID& phone);
    void resumeAutomatically(const PhoneID& phone);
    // Resumes the next slice of `pendingResumes_` begun under `generation`.
    void resumePending(std::uint64_t generation);
    void tearDown();
    void requestStreamCommand(const PhoneID& phone, bool start);
    // Has the engine publish at the end of this turn of the event loop.
    void publishSoon();
    void requestRouteRefresh(const PhoneID& phone);
    void sessionStateChanged(const PhoneID& phone, const RemoteStreamSession::State& state);
    void setPhoneError(const PhoneID& phone, const std::string& message);
    void clearPhoneError(const PhoneID& phone);

    void connectionStateChanged(const PhoneID& phone, std::uint64_t generation,
                                const std::shared_ptr<LANConnection>& connection, const LANConnectionState& state);
    void authorizationFinished(const PhoneID& phone, std::uint64_t generation,
                               const NearbyOperatorVideoAuthorizationEvent& event);
    void connectionSucceeded(const PhoneID& phone);
    void closeAttempt(const PhoneID& phone, const Attempt& attempt, std::optional<std::string> reason);

    const std::shared_ptr<PhonePreviewsEngine> engine_;
    const VideoSocketFactory videoSocketFactory_;
    const FailureText failureText_;
    const std::shared_ptr<ControllerClock> clock_;
    const std::shared_ptr<Scheduler> scheduler_;
    const RemoteStreamSession::DecoderFactory decoderFactory_;

    RemotePhoneMonitorSessions sessions_;
    Published<std::optional<std::string>> lastError_;
    Published<std::map<PhoneID, std::string>> errorsByPhone_;
    Published<std::uint64_t> changes_;
    RemotePhoneMonitorSessions::ChangeSubscription observer_;
    std::map<PhoneID, std::shared_ptr<RemoteVideoReceiver>> receivers_;
    std::map<PhoneID, Attempt> attempts_;
    std::uint64_t generation_ = 0;
    std::set<PhoneID> resumeOnReconnect_;
    std::map<PhoneID, int> automaticResumes_;
    std::set<PhoneID> reresolvedThisStart_;
    std::set<PhoneID> restartedAfterReresolve_;
    std::map<PhoneID, Published<RemoteStreamSession::State>::Subscription> stateObservers_;
    bool suspendedForHiddenMonitor_ = false;
    // What showing the panel has yet to resume, and which showing that was.
    std::deque<PhoneID> pendingResumes_;
    std::uint64_t resumeGeneration_ = 0;
    bool publishPending_ = false;
};

}  // namespace vesk
