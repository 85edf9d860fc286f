#include "VideoMonitor/RemotePhoneMonitorSessions.hpp"

namespace vesk {

std::shared_ptr<RemoteStreamSession> RemotePhoneMonitorSessions::session(const std::string& targetID,
                                                                         const SessionFactory& factory) {
    if (auto found = sessions_.find(targetID); found != sessions_.end()) return found->second;

    std::shared_ptr<RemoteStreamSession> made = factory();
    if (made->targetID() != targetID) {
        made->stop();
        made->setTargetID(targetID);
    }
    sessions_[targetID] = made;

    // Published notifies only on a change, so the value at subscription and
    // repeats of one state are never relayed.
    std::weak_ptr<RemotePhoneMonitorSessions*> weakRegistry = self_;
    sessionObservers_[targetID] = made->subscribeToState([weakRegistry](const RemoteStreamSession::State&) {
        if (auto registry = weakRegistry.lock()) (*registry)->notifyChange();
    });
    return made;
}

std::shared_ptr<RemoteStreamSession> RemotePhoneMonitorSessions::existingSession(const std::string& targetID) const {
    auto found = sessions_.find(targetID);
    return found == sessions_.end() ? nullptr : found->second;
}

std::set<std::string> RemotePhoneMonitorSessions::activeTargetIDs() const {
    std::set<std::string> active;
    for (const auto& [targetID, session] : sessions_) {
        if (session->state().value().isActive()) active.insert(targetID);
    }
    return active;
}

void RemotePhoneMonitorSessions::stopSession(const std::string& targetID) {
    if (auto session = existingSession(targetID)) session->stop();
}

void RemotePhoneMonitorSessions::removeSession(const std::string& targetID) {
    // Stopped while still observed, so its change to stopped is relayed as usual.
    if (auto session = existingSession(targetID)) session->stop();
    sessions_.erase(targetID);
    sessionObservers_.erase(targetID);
    notifyChange();
}

void RemotePhoneMonitorSessions::removeAll() {
    auto taken = std::move(sessions_);
    sessions_.clear();
    sessionObservers_.clear();
    for (const auto& entry : taken) entry.second->stop();
    notifyChange();
}

RemotePhoneMonitorSessions::ChangeSubscription RemotePhoneMonitorSessions::subscribeToChanges(
    std::function<void()> handler) {
    return changes_.subscribe([handler = std::move(handler)](const std::uint64_t&) { handler(); });
}

void RemotePhoneMonitorSessions::notifyChange() { changes_.set(changes_.value() + 1); }

}  // namespace vesk
