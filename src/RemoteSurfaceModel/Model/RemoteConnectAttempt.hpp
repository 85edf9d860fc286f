#pragma once

#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteReconnectAttempt.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// A rescan or a nearby reconnect followed to a result the operator can read,
// or settled when nothing happened in time. A plain value: the owner passes
// the peers in, keeps the time-out and shows the outcomes it returns.
class RemoteConnectAttempt {
public:
    using Outcome = RemoteReconnectAttempt::Outcome;

    static constexpr const char* reconnectingLabel = "Reconnecting\u2026";
    static constexpr const char* rescanningLabel = "Rescanning\u2026";
    static constexpr const char* deviceDidNotAnswerReason = "the device did not answer";
    static constexpr const char* noDeviceConnectedReason = "no device connected";

    struct Pending {
        Uuid id;
        // The device reconnected; none for a rescan.
        std::optional<std::string> target;
        std::set<std::string> connectedAtStart;
        bool targetWentDown = false;
        friend bool operator==(const Pending&, const Pending&) = default;
    };

    // Starts attempt `id` over the peers as they are now, replacing any open
    // one; returns the in-progress outcome.
    Outcome begin(const Uuid& id, std::optional<std::string> target, const std::vector<RemotePeer>& peers);
    // The outcome once the peers settle the open attempt: a new device for a
    // rescan; for a reconnect, the target failing, or connecting after it went down.
    std::optional<Outcome> check(const std::vector<RemotePeer>& peers);
    // The outcome of attempt `id` when its time is up; none when another replaced it.
    std::optional<Outcome> timeOut(const Uuid& id, const std::vector<RemotePeer>& peers);
    const std::optional<Pending>& pending() const { return pending_; }

private:
    std::optional<Outcome> finish(Outcome outcome);

    std::optional<Pending> pending_;
};

}  // namespace vesk
