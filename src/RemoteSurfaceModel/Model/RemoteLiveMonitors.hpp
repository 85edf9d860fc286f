#pragma once

#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Published.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace vesk {

// The video layer's session; only named here, never used.
class RemoteStreamSession;

// A phone's live picture as the model hands it to the monitor pane. The model
// only passes it on: the pane shows the stream session behind it.
class RemoteLiveMonitorSession {
public:
    virtual ~RemoteLiveMonitorSession() = default;
    // The session the pane shows; none for a handle with no picture behind it.
    virtual std::shared_ptr<RemoteStreamSession> streamSession() const { return nullptr; }
};

// The engine's phone previews as the surface model uses them, by phone id.
// The live form wraps the previews, which live in the video layer with its
// pictures; the model needs none of that to decide which phones stream.
// Main thread only.
class RemoteLiveMonitors {
public:
    using Subscription = Published<std::uint64_t>::Subscription;

    virtual ~RemoteLiveMonitors() = default;

    // Phones whose stream is starting, awaiting its first frame, streaming or stalled.
    virtual std::set<PhoneID> activePhones() const = 0;
    // Active phones and those waiting to resume after a reconnect: what is saved.
    virtual std::set<PhoneID> monitoredPhones() const = 0;
    virtual void startPreview(const PhoneID& phone) = 0;
    virtual void stopPreview(const PhoneID& phone) = 0;
    virtual void stopAll() = 0;
    // The nearby ones of these start once the monitor panel is shown.
    virtual void queueResume(const std::set<PhoneID>& phones) = 0;
    virtual void suspendForHiddenMonitor() = 0;
    virtual void resumeAfterMonitorShown() = 0;
    // The phone's session, made on first use.
    virtual std::shared_ptr<RemoteLiveMonitorSession> session(const PhoneID& phone) = 0;
    // A session of no phone, which stays idle.
    virtual std::shared_ptr<RemoteLiveMonitorSession> detachedSession() = 0;
    // Called after every change of which phones stream or of a stream's state.
    [[nodiscard]] virtual Subscription subscribeToChanges(std::function<void()> handler) = 0;
};

}  // namespace vesk
