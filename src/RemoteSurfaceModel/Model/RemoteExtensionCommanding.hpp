#pragma once

#include "ControllerCore/Engine/PeerSession.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"

#include <optional>
#include <string>

namespace vesk {

// The take command an inspector extension asks one device for.
enum class RemoteInspectorTakeIntent { roll, cut };

// What an inspector extension may command and read, and only on the command
// targets: the controller refuses any other device. Main thread only.
class RemoteExtensionCommanding {
public:
    virtual ~RemoteExtensionCommanding() = default;

    // An extension command to every command target; none without a target.
    virtual std::optional<Uuid> sendToChecked(const std::string& table, const WireExtensionCommand& command) = 0;
    // An extension command to one device, when it is a command target.
    virtual std::optional<Uuid> sendCommand(const PhoneID& phone, const std::string& table,
                                            const WireExtensionCommand& command) = 0;
    // A command target's extension state, else none.
    virtual std::optional<WireExtensionState> readState(const PhoneID& phone, const std::string& table) const = 0;
    // A command target's phone clock, else none.
    virtual std::optional<PeerSession::ClockSample> readClockSample(const PhoneID& phone) const = 0;
    // The engine clock's reading, in seconds.
    virtual double controllerNow() const = 0;
    // Record take (roll) or finish take (cut) to one command target; the
    // number of commands that went out.
    virtual int sendTakeCommand(RemoteInspectorTakeIntent intent, const PhoneID& phone) = 0;
};

}  // namespace vesk
