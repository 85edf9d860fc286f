/*
 * Forwards live monitor calls to a shared PhonePreviews, and stands in for it when there is none:
 * queries give empty sets, commands do nothing, and sessions come from a link that connects to
 * nothing. The two factories from liveParts share a weak slot, through which the monitors find the
 * previews made for the engine.
 */
#include "RemoteSurfaceKit/Monitor/PhonePreviewsLiveMonitors.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"
#include "VideoMonitor/VideoStreamDecoder.hpp"

namespace vesk {
namespace {

// The link of a session that belongs to no phone: it asks nothing of anyone.
class DetachedStreamLink final : public RemoteStreamSessionLink {
public:
    void requestStart() override {}
    void requestStop() override {}
    // False reports that no receiver was connected.
    bool connectReceiver() override { return false; }
    void disconnectReceiver() override {}
};

}  // namespace

PhonePreviewsLiveMonitors::PhonePreviewsLiveMonitors(std::shared_ptr<PhonePreviews> previews)
    : previews_(std::move(previews)) {}

// Both factories must come from the same call, since each call makes its own slot. The slot
// remembers only the previews made last, so one set of parts serves one engine.
PhonePreviewsLiveMonitors::LiveParts PhonePreviewsLiveMonitors::liveParts() {
    // The engine owns the previews; the pair only remembers which it made.
    auto made = std::make_shared<std::weak_ptr<PhonePreviews>>();
    return {
        .makePreviews = [made](const std::shared_ptr<ControllerCore>& core) -> std::shared_ptr<ControllerPreviews> {
            // Stored weakly, because a strong pointer in the slot would keep the previews alive
            // for as long as either factory exists.
            std::shared_ptr<PhonePreviews> previews = PhonePreviews::makeLive(core);
            *made = previews;
            return previews;
        },
        .makeLiveMonitors = [made](const std::shared_ptr<ControllerCore>& core) -> std::shared_ptr<RemoteLiveMonitors> {
            // The engine makes its previews on first use.
            (void)core->previews();
            // The call above has to come first, as it is what fills the slot. If the slot is still
            // empty or its previews are gone, lock gives null and the monitors take their empty
            // paths.
            return std::make_shared<PhonePreviewsLiveMonitors>(made->lock());
        },
    };
}

std::set<PhoneID> PhonePreviewsLiveMonitors::activePhones() const {
    return previews_ ? previews_->activePhones() : std::set<PhoneID>();
}

std::set<PhoneID> PhonePreviewsLiveMonitors::monitoredPhones() const {
    return previews_ ? previews_->monitoredPhones() : std::set<PhoneID>();
}

void PhonePreviewsLiveMonitors::startPreview(const PhoneID& phone) {
    if (previews_) previews_->startPreview(phone);
}

void PhonePreviewsLiveMonitors::stopPreview(const PhoneID& phone) {
    if (previews_) previews_->stopPreview(phone);
}

void PhonePreviewsLiveMonitors::stopAll() {
    if (previews_) previews_->stopAll();
}

void PhonePreviewsLiveMonitors::queueResume(const std::set<PhoneID>& phones) {
    if (previews_) previews_->queueResume(phones);
}

void PhonePreviewsLiveMonitors::suspendForHiddenMonitor() {
    if (previews_) previews_->suspendForHiddenMonitor();
}

void PhonePreviewsLiveMonitors::resumeAfterMonitorShown() {
    if (previews_) previews_->resumeAfterMonitorShown();
}

// Each call wraps the stream session in a new object, so callers should not compare the returned
// pointers to tell phones apart.
std::shared_ptr<RemoteLiveMonitorSession> PhonePreviewsLiveMonitors::session(const PhoneID& phone) {
    if (!previews_) return detachedSession();
    return std::make_shared<PhonePreviewsMonitorSession>(previews_->streamSession(phone));
}

// The decoder is passed as a factory, so none is built here.
std::shared_ptr<RemoteLiveMonitorSession> PhonePreviewsLiveMonitors::detachedSession() {
    return std::make_shared<PhonePreviewsMonitorSession>(RemoteStreamSession::make(
        std::make_shared<DetachedStreamLink>(), std::make_shared<MonotonicControllerClock>(),
        std::make_shared<MainThreadScheduler>(), [] { return std::make_unique<VideoStreamDecoder>(); }));
}

RemoteLiveMonitors::Subscription PhonePreviewsLiveMonitors::subscribeToChanges(std::function<void()> handler) {
    // The handler is dropped, but the caller still gets a Subscription to hold as in the normal
    // case.
    if (!previews_) return never_.subscribe([](const std::uint64_t&) {});
    return previews_->subscribeToChanges(std::move(handler));
}

}  // namespace vesk
