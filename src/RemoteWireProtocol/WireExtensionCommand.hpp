#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// The JSON value an extension payload travels in between bytes and records.
// The wire's own value model already holds any JSON value and never takes a
// boolean for a number, so it serves as is.
using ExtensionJSON = WireJSONValue;

// Why an extension record could not be read: a member missing or of the wrong
// JSON type, or a command object with no canonical form (WireError nonCanonical).
using WireExtensionDecodingError = std::variant<WireDecodingError, WireError>;

// One extension command, or one extension state body.
struct WireExtensionCommand {
    // The variant's name, the object's "kind" member.
    std::string kind;
    // The canonical JSON text of the whole object, "kind" included.
    Bytes payload;

    // The object read back from the payload. A payload that is not JSON (only
    // a record built by hand can hold one) fails.
    Expected<ExtensionJSON, WireDecodingError> toJSON() const;
    // The command of an object with a string "kind". Anything else, or an
    // object with no canonical form, fails with nonCanonical.
    static Expected<WireExtensionCommand, WireError> fromJSON(const ExtensionJSON& value);

    friend bool operator==(const WireExtensionCommand&, const WireExtensionCommand&) = default;
};

// The payload of an "extCommandRequest" frame, whose codec writes these
// members flat beside "type".
struct WireExtensionCommandRequest {
    std::string table;
    // The command id, as for v1 requests.
    std::string id;
    WireExtensionCommand command;
    std::optional<WireCueTiming> cueTiming = std::nullopt;

    Expected<WireJSONObject, WireDecodingError> toJSON() const;
    // Reads the members of a body the extension check has accepted; other
    // members, such as "type", are left alone.
    static Expected<WireExtensionCommandRequest, WireExtensionDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireExtensionCommandRequest&, const WireExtensionCommandRequest&) = default;
};

// The payload of an "extState" frame, members flat beside "type" as well.
struct WireExtensionState {
    std::string table;
    // The phone's count of state reports for this table; a report whose
    // number is not above the last one taken is stale.
    std::int64_t seq = 0;
    // Its "kind" names a state variant of the table.
    WireExtensionCommand body;

    Expected<WireJSONObject, WireDecodingError> toJSON() const;
    static Expected<WireExtensionState, WireExtensionDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireExtensionState&, const WireExtensionState&) = default;
};

}  // namespace vesk
