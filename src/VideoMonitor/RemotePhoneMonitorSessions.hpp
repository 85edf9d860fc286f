#pragma once

#include "Foundation/Published.hpp"
#include "VideoMonitor/RemoteStreamSession.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vesk {

// The stream sessions of the live monitor, one per monitored phone, keyed by
// the phone's target id ("lan:…" or "relay:…"). A session is kept across starts
// and stops, so its generations keep counting, until it is removed. Every
// change of any session's state becomes one change notification here. Main
// thread only.
class RemotePhoneMonitorSessions {
public:
    using SessionFactory = std::function<std::shared_ptr<RemoteStreamSession>()>;
    using ChangeSubscription = Published<std::uint64_t>::Subscription;

    RemotePhoneMonitorSessions() = default;
    RemotePhoneMonitorSessions(const RemotePhoneMonitorSessions&) = delete;
    RemotePhoneMonitorSessions& operator=(const RemotePhoneMonitorSessions&) = delete;

    // The session registered under the id, made with the factory on first use
    // and aimed at the id.
    std::shared_ptr<RemoteStreamSession> session(const std::string& targetID, const SessionFactory& factory);
    std::shared_ptr<RemoteStreamSession> existingSession(const std::string& targetID) const;
    // The ids whose session is starting, waiting for pictures, streaming or stalled.
    std::set<std::string> activeTargetIDs() const;
    // Stops the session; it stays registered.
    void stopSession(const std::string& targetID);
    void removeSession(const std::string& targetID);
    void removeAll();

    [[nodiscard]] ChangeSubscription subscribeToChanges(std::function<void()> handler);

private:
    void notifyChange();

    std::map<std::string, std::shared_ptr<RemoteStreamSession>> sessions_;
    std::map<std::string, Published<RemoteStreamSession::State>::Subscription> sessionObservers_;
    Published<std::uint64_t> changes_;
    // Lets session observers find out whether the registry is still there.
    std::shared_ptr<RemotePhoneMonitorSessions*> self_ = std::make_shared<RemotePhoneMonitorSessions*>(this);
};

}  // namespace vesk
