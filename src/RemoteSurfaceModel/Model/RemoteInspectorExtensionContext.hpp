#pragma once

#include "ControllerCore/Engine/PeerSession.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A device's take as an inspector extension reads it.
struct RemoteInspectorTakeReading {
    std::optional<WireTakeState> state;
    std::optional<std::string> takeID;
    friend bool operator==(const RemoteInspectorTakeReading&, const RemoteInspectorTakeReading&) = default;
};

// What an extension's inspector section or monitor overlay may do: command
// and read the devices checked as command targets, always through the
// controller, which itself refuses any other device. Every function holds the
// controller weakly: once it is gone, sending gives no command id (or 0) and
// reading gives none (the clock gives the instant 0).
struct RemoteInspectorExtensionContext {
    // The checked targets that are phone ids, in the controller's order.
    std::vector<PhoneID> checkedPhoneIDs;
    // An extension command to every checked target.
    std::function<std::optional<Uuid>(const std::string& table, const WireExtensionCommand& command)> sendCommand;
    // An extension command to one device, when it is a checked target.
    std::function<std::optional<Uuid>(const std::string& table, const WireExtensionCommand& command,
                                      const PhoneID& phone)>
        sendToChecked;
    std::function<std::optional<WireExtensionState>(const std::string& table, const PhoneID& phone)> readState;
    std::function<std::optional<PeerSession::ClockSample>(const PhoneID& phone)> readClockSample;
    std::function<ControllerInstant()> readControllerNow;
    // Record take (roll) or finish take (cut) on the checked devices; the
    // number of commands that went out.
    std::function<int(RemoteInspectorTakeIntent intent)> sendTakeCommand;
    std::function<int(RemoteInspectorTakeIntent intent, const PhoneID& phone)> sendTakeToChecked;
    // The take of a checked target; none for any other device.
    std::function<std::optional<RemoteInspectorTakeReading>(const PhoneID& phone)> readTake;

    static RemoteInspectorExtensionContext fromController(RemoteSurfaceControlling& controller);
};

}  // namespace vesk
