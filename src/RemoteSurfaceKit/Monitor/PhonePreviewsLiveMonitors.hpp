#pragma once

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteSurfaceModel/Model/RemoteLiveMonitors.hpp"
#include "VideoMonitor/PhonePreviews.hpp"
#include "VideoMonitor/RemoteStreamSession.hpp"

#include <functional>
#include <memory>

namespace vesk {

// The pane's side of a live monitor handle: the stream session it shows.
class PhonePreviewsMonitorSession final : public RemoteLiveMonitorSession {
public:
    explicit PhonePreviewsMonitorSession(std::shared_ptr<RemoteStreamSession> session) : session_(std::move(session)) {}
    std::shared_ptr<RemoteStreamSession> streamSession() const override { return session_; }

private:
    std::shared_ptr<RemoteStreamSession> session_;
};

// The model's live monitors over the engine's phone previews. Without
// previews (an engine built without their factory) nothing streams and every
// session is detached.
class PhonePreviewsLiveMonitors final : public RemoteLiveMonitors {
public:
    explicit PhonePreviewsLiveMonitors(std::shared_ptr<PhonePreviews> previews);

    using MakeLiveMonitors = std::function<std::shared_ptr<RemoteLiveMonitors>(const std::shared_ptr<ControllerCore>&)>;
    // The live engine's previews factory and the model's monitors over the
    // previews that factory made. Made as a pair: the monitors take the
    // previews as made, not as the engine hands them back.
    struct LiveParts {
        ControllerCore::MakePreviews makePreviews;
        MakeLiveMonitors makeLiveMonitors;
    };
    static LiveParts liveParts();

    std::set<PhoneID> activePhones() const override;
    std::set<PhoneID> monitoredPhones() const override;
    void startPreview(const PhoneID& phone) override;
    void stopPreview(const PhoneID& phone) override;
    void stopAll() override;
    void queueResume(const std::set<PhoneID>& phones) override;
    void suspendForHiddenMonitor() override;
    void resumeAfterMonitorShown() override;
    std::shared_ptr<RemoteLiveMonitorSession> session(const PhoneID& phone) override;
    std::shared_ptr<RemoteLiveMonitorSession> detachedSession() override;
    Subscription subscribeToChanges(std::function<void()> handler) override;

private:
    const std::shared_ptr<PhonePreviews> previews_;
    // Tells of no change when there are no previews.
    Published<std::uint64_t> never_{0};
};

}  // namespace vesk
