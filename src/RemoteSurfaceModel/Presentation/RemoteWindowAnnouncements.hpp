#pragma once

#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What the main window watches to speak to the operator, read afresh each
// time the surface changes.
struct RemoteWindowWatchedValues {
    RemoteBooleanAggregate blackScreen = RemoteBooleanAggregate::unavailable;
    std::size_t pendingJoinRequests = 0;
    std::optional<std::string> lastError;
    // Device id to display name: the connected checked devices, and the
    // checked devices that stopped answering.
    RemoteRoster::RemoteAnnouncedDevices connectedChecked;
    RemoteRoster::RemoteAnnouncedDevices notRespondingChecked;
};

// The window's spoken announcements: each watched value is compared with the
// one before, and only changes speak, never the first values (the window
// opening). A count that shrinks, an error cleared and devices that reconnect
// or recover say nothing.
class RemoteWindowAnnouncements {
public:
    // The sentences to speak for this change, in watch order. `isControlled`
    // tells which departed devices are still checked (an unchecked one is not
    // announced as disconnected).
    std::vector<std::string> update(const RemoteWindowWatchedValues& values,
                                    const std::function<bool(const std::string&)>& isControlled);

    static std::optional<std::string> blackScreenChange(RemoteBooleanAggregate previous,
                                                        RemoteBooleanAggregate current);
    static std::optional<std::string> joinRequestChange(std::size_t previous, std::size_t current);

private:
    std::optional<RemoteWindowWatchedValues> previous_;
};

}  // namespace vesk
