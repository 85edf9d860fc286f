#include "RemoteSurfaceModel/Model/RemoteInspectorExtensionContext.hpp"

#include <QPointer>

#include <algorithm>

namespace vesk {

RemoteInspectorExtensionContext RemoteInspectorExtensionContext::fromController(RemoteSurfaceControlling& controller) {
    using Controller = QPointer<RemoteSurfaceControlling>;
    const Controller weak(&controller);
    RemoteInspectorExtensionContext context;
    for (const std::string& id : controller.checkedTargetIDs()) {
        if (auto phone = PhoneID::fromDescription(id)) context.checkedPhoneIDs.push_back(std::move(*phone));
    }
    context.sendCommand = [weak](const std::string& table, const WireExtensionCommand& command) -> std::optional<Uuid> {
        if (!weak) return std::nullopt;
        return weak->sendToChecked(table, command);
    };
    context.sendToChecked = [weak](const std::string& table, const WireExtensionCommand& command,
                                   const PhoneID& phone) -> std::optional<Uuid> {
        if (!weak) return std::nullopt;
        return weak->sendCommand(phone, table, command);
    };
    context.readState = [weak](const std::string& table, const PhoneID& phone) -> std::optional<WireExtensionState> {
        if (!weak) return std::nullopt;
        return weak->readState(phone, table);
    };
    context.readClockSample = [weak](const PhoneID& phone) -> std::optional<PeerSession::ClockSample> {
        if (!weak) return std::nullopt;
        return weak->readClockSample(phone);
    };
    context.readControllerNow = [weak] {
        if (!weak) return ControllerInstant();
        return ControllerInstant(weak->controllerNow());
    };
    context.sendTakeCommand = [weak](RemoteInspectorTakeIntent intent) {
        if (!weak) return 0;
        return weak->perform(intent == RemoteInspectorTakeIntent::roll ? OperatorIntent::recordTake()
                                                                       : OperatorIntent::finishTake());
    };
    context.sendTakeToChecked = [weak](RemoteInspectorTakeIntent intent, const PhoneID& phone) {
        if (!weak) return 0;
        return weak->sendTakeCommand(intent, phone);
    };
    context.readTake = [weak](const PhoneID& phone) -> std::optional<RemoteInspectorTakeReading> {
        if (!weak) return std::nullopt;
        const std::string id = phone.description();
        const std::vector<std::string> targets = weak->checkedTargetIDs();
        if (std::find(targets.begin(), targets.end(), id) == targets.end()) return std::nullopt;
        for (const RemotePeer& peer : weak->peers().value()) {
            if (peer.id != id) continue;
            if (!peer.state) return RemoteInspectorTakeReading{};
            return RemoteInspectorTakeReading{peer.state->takeState, peer.state->takeID};
        }
        return std::nullopt;
    };
    return context;
}

}  // namespace vesk
