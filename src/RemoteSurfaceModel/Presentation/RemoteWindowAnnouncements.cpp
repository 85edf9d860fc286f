#include "RemoteSurfaceModel/Presentation/RemoteWindowAnnouncements.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteSceneSafetyPresentation.hpp"

namespace vesk {

namespace {

bool remoteAnnouncedBlackOut(RemoteBooleanAggregate aggregate) {
    return aggregate == RemoteBooleanAggregate::on || aggregate == RemoteBooleanAggregate::mixed;
}

}  // namespace

std::optional<std::string> RemoteWindowAnnouncements::blackScreenChange(RemoteBooleanAggregate previous,
                                                                        RemoteBooleanAggregate current) {
    if (previous == current) return std::nullopt;
    if (remoteAnnouncedBlackOut(current)) return blackScreenStatusText(current);
    if (remoteAnnouncedBlackOut(previous)) return "Screen showing again";
    return std::nullopt;
}

std::optional<std::string> RemoteWindowAnnouncements::joinRequestChange(std::size_t previous, std::size_t current) {
    if (current <= previous) return std::nullopt;
    if (current == 1) return "A device is waiting for approval";
    return std::to_string(current) + " devices are waiting for approval";
}

std::vector<std::string> RemoteWindowAnnouncements::update(
    const RemoteWindowWatchedValues& values, const std::function<bool(const std::string&)>& isControlled) {
    std::vector<std::string> spoken;
    if (previous_) {
        const RemoteWindowWatchedValues& before = *previous_;
        if (auto text = blackScreenChange(before.blackScreen, values.blackScreen)) spoken.push_back(std::move(*text));
        if (auto text = joinRequestChange(before.pendingJoinRequests, values.pendingJoinRequests)) {
            spoken.push_back(std::move(*text));
        }
        if (values.lastError && values.lastError != before.lastError) spoken.push_back(*values.lastError);
        if (values.connectedChecked != before.connectedChecked) {
            if (auto text = RemoteRoster::disconnectedDevicesText(before.connectedChecked, values.connectedChecked,
                                                                  isControlled)) {
                spoken.push_back(std::move(*text));
            }
        }
        if (values.notRespondingChecked != before.notRespondingChecked) {
            if (auto text =
                    RemoteRoster::notRespondingDevicesText(before.notRespondingChecked, values.notRespondingChecked)) {
                spoken.push_back(std::move(*text));
            }
        }
    }
    previous_ = values;
    return spoken;
}

}  // namespace vesk
