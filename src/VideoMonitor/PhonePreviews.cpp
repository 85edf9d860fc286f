/*
 * Decides which phones have a running preview and when a lost or postponed one starts again.
 * startPreview, resumeAutomatically and the restart after a failure all meet in beginPreview,
 * which starts the phone's session; the session calls back through StreamLink, which sends the
 * stream commands and opens the video connection. Packets then go from the receiver straight to
 * the session. resumeOnReconnect_ carries the wish for a preview from its start until it connects
 * and across a teardown, and the resume paths check it before they act. Work put off to the
 * scheduler checks the state again when it runs.
 */
#include "VideoMonitor/PhonePreviews.hpp"

#include "ControllerCore/Engine/NearbyAuthorizationControllerMessage.hpp"
#include "ControllerCore/Previews/ControllerCorePreviewsEngine.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"
#include "RemoteWireProtocol/WireStreamSettings.hpp"
#include "VideoMonitor/RemoteVideoAuthorizedStream.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk {

// The session's hooks, holding the previews weakly: the previews keep the
// session that keeps this.
class PhonePreviews::StreamLink final : public RemoteStreamSessionLink {
public:
    StreamLink(std::weak_ptr<PhonePreviews> previews, PhoneID phone)
        : previews_(std::move(previews)), phone_(std::move(phone)) {}

    void requestStart() override {
        if (const auto previews = previews_.lock()) previews->requestStreamCommand(phone_, true);
    }
    void requestStop() override {
        if (const auto previews = previews_.lock()) previews->requestStreamCommand(phone_, false);
    }
    // False both when the previews are gone and when connectVideo began no attempt, so the session
    // sees the two alike.
    bool connectReceiver() override {
        const auto previews = previews_.lock();
        return previews && previews->connectVideo(phone_);
    }
    void disconnectReceiver() override {
        if (const auto previews = previews_.lock()) previews->disconnectVideo(phone_);
    }

private:
    const std::weak_ptr<PhonePreviews> previews_;
    const PhoneID phone_;
};

// The hooks are set here and not in the constructor, because a weak pointer to the previews works
// only once a shared_ptr owns them. Without an engine no hooks are installed.
std::shared_ptr<PhonePreviews> PhonePreviews::make(Parts parts) {
    auto previews = std::make_shared<PhonePreviews>(MadeByMake{}, std::move(parts));
    const std::weak_ptr<PhonePreviews> weakPreviews = previews;
    previews->observer_ = previews->sessions_.subscribeToChanges([weakPreviews] {
        if (const auto self = weakPreviews.lock()) self->changes_.set(self->changes_.value() + 1);
    });
    if (const auto& engine = previews->engine_) {
        // Turns a member function into a callback that does nothing once the previews are gone.
        // The previews own the engine, so a strong pointer in its hooks could keep both alive.
        const auto hook = [weakPreviews](void (PhonePreviews::*handler)(const PhoneID&)) {
            return [weakPreviews, handler](const PhoneID& phone) {
                if (const auto self = weakPreviews.lock()) ((*self).*handler)(phone);
            };
        };
        engine->setPreviewHooks(hook(&PhonePreviews::videoEnded), hook(&PhonePreviews::videoRouteReady),
                                hook(&PhonePreviews::videoForgotten));
    }
    return previews;
}

std::shared_ptr<PhonePreviews> PhonePreviews::makeLive(const std::shared_ptr<ControllerCore>& core) {
    return make({
        .engine = std::make_shared<ControllerCorePreviewsEngine>(core),
        .videoSocketFactory = makeVideoConnection,
        .failureText = [](const NearbyOperatorAuthorizationFailure& failure) { return controllerMessage(failure); },
        .clock = std::make_shared<MonotonicControllerClock>(),
        .scheduler = std::make_shared<MainThreadScheduler>(),
        .decoderFactory = [] { return std::make_unique<VideoStreamDecoder>(); },
    });
}

PhonePreviews::PhonePreviews(MadeByMake, Parts parts)
    : engine_(std::move(parts.engine)),
      videoSocketFactory_(std::move(parts.videoSocketFactory)),
      failureText_(std::move(parts.failureText)),
      clock_(std::move(parts.clock)),
      scheduler_(std::move(parts.scheduler)),
      decoderFactory_(std::move(parts.decoderFactory)) {}

// Closes the connections of open attempts directly. No stop command goes out from here, since
// StreamLink can no longer lock its weak pointer.
PhonePreviews::~PhonePreviews() {
    // Sessions may outlive the previews in a viewer's hands; their hooks then do nothing.
    for (auto& [phone, attempt] : attempts_) attempt.transport->close();
}

Published<std::uint64_t>::Subscription PhonePreviews::subscribeToChanges(std::function<void()> handler) {
    return changes_.subscribe([handler = std::move(handler)](const std::uint64_t&) { handler(); });
}

// The maker captures the phone by reference, so it may run only within this call.
std::shared_ptr<RemoteStreamSession> PhonePreviews::streamSession(const PhoneID& phone) {
    return sessions_.session(phone.description(), [this, &phone] { return makeSession(phone); });
}

// Makes the receiver and the session as a pair. The receiver has to be in receivers_ before the
// session starts, as connectVideo refuses a phone without one.
std::shared_ptr<RemoteStreamSession> PhonePreviews::makeSession(const PhoneID& phone) {
    auto receiver = RemoteVideoReceiver::make();
    receivers_[phone] = receiver;
    auto session = RemoteStreamSession::make(std::make_shared<StreamLink>(weak_from_this(), phone), clock_, scheduler_,
                                             decoderFactory_);

    const std::weak_ptr<RemoteStreamSession> weakSession = session;
    const std::weak_ptr<PhonePreviews> weakPreviews = weak_from_this();
    // The session hears of the connection first, then connectionSucceeded drops the resume wish
    // and the phone's error. The weak pointers keep the receiver from holding on to a removed
    // session.
    receiver->setOnConnected([weakSession, weakPreviews, phone] {
        if (const auto current = weakSession.lock()) current->receiverDidConnect();
        if (const auto self = weakPreviews.lock()) self->connectionSucceeded(phone);
    });
    receiver->setOnDisconnected([weakSession](std::optional<std::string> reason) {
        if (const auto current = weakSession.lock()) current->receiverDidDisconnect(std::move(reason));
    });
    receiver->setOnPacket([weakSession](const VideoPacket& packet) {
        if (const auto current = weakSession.lock()) current->handlePacket(packet);
    });

    // A new session is stopped, never failed, so its current value needs no look.
    stateObservers_[phone] = session->subscribeToState([weakPreviews, phone](const RemoteStreamSession::State& state) {
        if (const auto self = weakPreviews.lock()) self->sessionStateChanged(phone, state);
    });
    return session;
}

bool PhonePreviews::isActive(const PhoneID& phone) const {
    const auto session = sessions_.existingSession(phone.description());
    return session && session->state().value().isActive();
}

std::set<PhoneID> PhonePreviews::activePhones() const {
    std::set<PhoneID> phones;
    for (const std::string& targetID : sessions_.activeTargetIDs()) {
        if (auto phone = PhoneID::fromDescription(targetID)) phones.insert(std::move(*phone));
    }
    return phones;
}

// Both sets are needed: connectionSucceeded takes a connected phone out of resumeOnReconnect_, and
// a phone still waiting for its route has no active session.
std::set<PhoneID> PhonePreviews::monitoredPhones() const {
    std::set<PhoneID> phones = activePhones();
    phones.insert(resumeOnReconnect_.begin(), resumeOnReconnect_.end());
    return phones;
}

int PhonePreviews::automaticResumes(const PhoneID& phone) const {
    const auto found = automaticResumes_.find(phone);
    return found == automaticResumes_.end() ? 0 : found->second;
}

// A route with port 0 passes here, but connectVideo refuses it and asks for a fresh one.
bool PhonePreviews::canBegin(const PhoneID& phone, const PhonePreviewsEngine& engine) const {
    const auto row = engine.phoneSnapshot(phone);
    return row && row->supportsPreview && engine.lanVideoRoute(phone).has_value();
}

// Gives back what earlier failures used up: the one restart and the count of automatic resumes. If
// the phone can't begin, no new wish is recorded, so a route that turns up later doesn't start it
// through this call.
void PhonePreviews::startPreview(const PhoneID& phone) {
    const auto& engine = engine_;
    if (engine) engine->requestPreviewRouteRefresh();
    restartedAfterReresolve_.erase(phone);
    if (engine && canBegin(phone, *engine)) {
        resumeOnReconnect_.insert(phone);
        automaticResumes_.erase(phone);
        beginPreview(phone);
        return;
    }
    setPhoneError(phone, needsLocalNetworkSentence);
}

// Forgetting the phone in reresolvedThisStart_ allows this start one route refresh of its own.
// Errors are cleared before start(), so one raised while starting stays visible.
void PhonePreviews::beginPreview(const PhoneID& phone) {
    reresolvedThisStart_.erase(phone);
    auto errors = errorsByPhone_.value();
    errors.erase(phone);
    errorsByPhone_.set(std::move(errors));
    lastError_.set(std::nullopt);
    streamSession(phone)->start();
}

// The wish goes first, so that neither a ready route nor a restart already scheduled brings the
// preview back.
void PhonePreviews::stopPreview(const PhoneID& phone) {
    resumeOnReconnect_.erase(phone);
    automaticResumes_.erase(phone);
    sessions_.stopSession(phone.description());
    auto errors = errorsByPhone_.value();
    errors.erase(phone);
    errorsByPhone_.set(std::move(errors));
    lastError_.set(std::nullopt);
}

// pendingResumes_ may still hold phones here. Slices left over run through them without starting
// any that are no longer in resumeOnReconnect_.
void PhonePreviews::stopAll() {
    resumeOnReconnect_.clear();
    automaticResumes_.clear();
    suspendedForHiddenMonitor_ = false;
    tearDown();
}

// Keeps resumeOnReconnect_ and automaticResumes_, which lets suspendForHiddenMonitor bring the
// previews back later.
void PhonePreviews::tearDown() {
    sessions_.removeAll();
    stateObservers_.clear();
    // The attempts move to a local map, so a call back into endAttempt can't change the map being
    // walked. receivers_ is cleared only after the loop, because closeAttempt looks the receiver
    // up there.
    auto attempts = std::move(attempts_);
    attempts_.clear();
    for (const auto& [phone, attempt] : attempts) closeAttempt(phone, attempt, std::nullopt);
    receivers_.clear();
    errorsByPhone_.set({});
    lastError_.set(std::nullopt);
}

// Nothing starts here: the flag makes the next resumeAfterMonitorShown pick the phones up. With no
// LAN phone among them the flag stays as it was.
void PhonePreviews::queueResume(const std::set<PhoneID>& phones) {
    bool any = false;
    for (const PhoneID& phone : phones) {
        if (phone.route != PhoneID::Route::lan) continue;
        resumeOnReconnect_.insert(phone);
        any = true;
    }
    if (any) suspendedForHiddenMonitor_ = true;
}

// The active phones are read before tearDown removes their sessions.
void PhonePreviews::suspendForHiddenMonitor() {
    for (const PhoneID& phone : activePhones()) resumeOnReconnect_.insert(phone);
    suspendedForHiddenMonitor_ = true;
    tearDown();
}

// Does nothing unless a suspension or queueResume set the flag. It is cleared first, since
// resumePending drops the whole list while it is set.
void PhonePreviews::resumeAfterMonitorShown() {
    if (!suspendedForHiddenMonitor_) return;
    suspendedForHiddenMonitor_ = false;
    pendingResumes_.assign(resumeOnReconnect_.begin(), resumeOnReconnect_.end());
    // The tiles on screen come back first: their views already told their
    // sessions whether they are seen, and a session without a view counts as seen.
    std::stable_partition(pendingResumes_.begin(), pendingResumes_.end(), [this](const PhoneID& phone) {
        const auto session = sessions_.existingSession(phone.description());
        return !session || session->isShown();
    });
    // The new generation makes a slice still scheduled from an earlier showing return without
    // touching the new list.
    resumePending(++resumeGeneration_);
}

void PhonePreviews::resumePending(std::uint64_t generation) {
    // Each resume asks the phone to stream and opens its connection: two
    // hundred in one go held the window for seconds. They go in slices, an
    // event-loop turn apart, and stop once the panel is hidden again.
    const ControllerInstant sliceStart = clock_->now();
    // Forty waiting phones take three turns, of 16, 16 and 8, if none reaches the time limit; a
    // slower turn ends after the phone that used up the time.
    for (std::size_t resumed = 0; !pendingResumes_.empty(); ++resumed) {
        // A later showing of the panel took over the list.
        if (generation != resumeGeneration_) return;
        if (suspendedForHiddenMonitor_) {
            pendingResumes_.clear();
            return;
        }
        if (resumed == resumesPerTurn || clock_->now().difference(sliceStart) >= resumeSliceSeconds) {
            scheduler_->schedule(0, [weakSelf = weak_from_this(), generation] {
                if (const auto self = weakSelf.lock()) self->resumePending(generation);
            });
            return;
        }
        const PhoneID phone = std::move(pendingResumes_.front());
        pendingResumes_.pop_front();
        resumeAutomatically(phone);
    }
}

// A missing route costs no attempt. Starts with the count at 0, 1 and 2 go ahead; the next finds 3
// and drops the wish, so later ready routes do nothing until the wish is set anew.
void PhonePreviews::resumeAutomatically(const PhoneID& phone) {
    // pendingResumes_ is a snapshot, so the phone may have been stopped or started since it was
    // taken.
    if (!resumeOnReconnect_.contains(phone) || isActive(phone)) return;
    const auto& engine = engine_;
    // Without a route yet a later route-ready call tries again.
    if (!engine || !canBegin(phone, *engine)) return;
    const int made = automaticResumes(phone);
    if (made >= automaticResumeLimit) {
        resumeOnReconnect_.erase(phone);
        automaticResumes_.erase(phone);
        return;
    }
    automaticResumes_[phone] = made + 1;
    beginPreview(phone);
}

// isActive is asked first, because removing the session loses the answer. The receiver is erased
// after endAttempt, which may still need it to let go of an adopted stream.
void PhonePreviews::videoEnded(const PhoneID& phone) {
    if (isActive(phone)) resumeOnReconnect_.insert(phone);
    sessions_.removeSession(phone.description());
    stateObservers_.erase(phone);
    endAttempt(phone);
    receivers_.erase(phone);
    auto errors = errorsByPhone_.value();
    errors.erase(phone);
    errorsByPhone_.set(std::move(errors));
}

void PhonePreviews::videoRouteReady(const PhoneID& phone) {
    if (suspendedForHiddenMonitor_) return;
    resumeAutomatically(phone);
}

void PhonePreviews::videoForgotten(const PhoneID& phone) {
    resumeOnReconnect_.erase(phone);
    automaticResumes_.erase(phone);
}

// The quality goes out ahead of the start command. A start sends two intents, yet publishSoon
// joins them into one publish.
void PhonePreviews::requestStreamCommand(const PhoneID& phone, bool start) {
    const auto& engine = engine_;
    if (!engine) return;
    const auto send = [&](const OperatorIntent& intent) {
        for (const PhoneID& target : engine->oneTargetPerDevice({phone})) {
            engine->sendIntentToPhone(intent, target, Uuid::random(), engine->now());
        }
        publishSoon();
    };
    if (!start) return send(OperatorIntent{OperatorIntent::StreamStop{}});
    const WireStreamSettings& settings = WireStreamSettings::defaultSettings;
    send(OperatorIntent::streamQuality(settings.width, settings.fps, settings.quality));
    send(OperatorIntent{OperatorIntent::StreamStart{}});
}

void PhonePreviews::publishSoon() {
    // The commands went out as they were sent; what the engine publishes is
    // its rows for the window, which two hundred streams starting had it
    // rebuild twice each. Once for every command sent in this turn.
    if (publishPending_) return;
    publishPending_ = true;
    (void)scheduler_->schedule(0, [weakSelf = weak_from_this()] {
        const auto self = weakSelf.lock();
        if (!self) return;
        // Reset before publish(), so a command sent while publishing gets a publish of its own.
        self->publishPending_ = false;
        if (self->engine_) self->engine_->publish();
    });
}

// The insert fails for a phone already marked, so a session that keeps retrying without a route
// asks the engine once per start. beginPreview removes the mark.
void PhonePreviews::requestRouteRefresh(const PhoneID& phone) {
    if (!reresolvedThisStart_.insert(phone).second) return;
    if (engine_) engine_->requestPreviewRouteRefresh();
}

// Gives a failed preview one more start if a route refresh was asked for meanwhile. The restart
// goes straight to beginPreview, so it isn't counted as an automatic resume. The mark in
// restartedAfterReresolve_ stays until a connection succeeds or startPreview is called, so a
// second failure before that is not restarted here.
void PhonePreviews::sessionStateChanged(const PhoneID& phone, const RemoteStreamSession::State& state) {
    if (state.kind != RemoteStreamSession::State::Kind::failed) return;
    if (!reresolvedThisStart_.contains(phone) || restartedAfterReresolve_.contains(phone) ||
        !resumeOnReconnect_.contains(phone)) {
        return;
    }
    restartedAfterReresolve_.insert(phone);
    // Not inside the session's own failure: it is still publishing.
    (void)scheduler_->schedule(0, [weakPreviews = weak_from_this(), phone] {
        // The preview may have been stopped, connected or started again since this was scheduled.
        const auto self = weakPreviews.lock();
        if (!self || !self->resumeOnReconnect_.contains(phone) || self->isActive(phone)) return;
        const auto& engine = self->engine_;
        if (engine && engine->lanVideoRoute(phone)) self->beginPreview(phone);
    });
}

void PhonePreviews::setPhoneError(const PhoneID& phone, const std::string& message) {
    auto errors = errorsByPhone_.value();
    errors[phone] = message;
    errorsByPhone_.set(std::move(errors));
    lastError_.set(message);
}

// lastError_ is shared by the phones, so it is cleared only while it still shows this phone's
// sentence; a different one set later stays.
void PhonePreviews::clearPhoneError(const PhoneID& phone) {
    auto errors = errorsByPhone_.value();
    const auto found = errors.find(phone);
    if (found == errors.end()) return;
    const std::string removed = std::move(found->second);
    errors.erase(found);
    errorsByPhone_.set(std::move(errors));
    if (lastError_.value() == removed) lastError_.set(std::nullopt);
}

// The pointer leads into attempts_ and must not be used after that attempt is removed.
const PhonePreviews::Attempt* PhonePreviews::attempt(const PhoneID& phone) const {
    const auto found = attempts_.find(phone);
    return found == attempts_.end() ? nullptr : &found->second;
}

std::shared_ptr<RemoteVideoReceiver> PhonePreviews::receiver(const PhoneID& phone) const {
    const auto found = receivers_.find(phone);
    return found == receivers_.end() ? nullptr : found->second;
}

}  // namespace vesk
