#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireClockProbe.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireFrameType.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"
#include "RemoteWireProtocol/WireReceipt.hpp"
#include "RemoteWireProtocol/WireRundownPage.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <variant>

namespace vesk {

// Why a frame's JSON object gave no frame: a refusal of the codec, or a member
// that the frame's record could not read.
using WireFrameDecodingError = std::variant<WireError, WireDecodingError>;

// One frame of the operator wire. Its JSON form is one flat object: "type"
// beside the payload's own members, absent optional members left out.
struct WireFrame {
    // The keys the frame itself writes and reads; the other frames' payloads
    // write their own members.
    enum class Key { type, id, command, outcome, cueTiming, mapsTarget, sentAt, receivedAt, repliedAt };

    struct Hello {
        static constexpr WireFrameType type = WireFrameType::hello;
        WireHello hello;
        friend bool operator==(const Hello&, const Hello&) = default;
    };
    struct CommandRequest {
        static constexpr WireFrameType type = WireFrameType::commandRequest;
        WireCommandRequest request;
        friend bool operator==(const CommandRequest&, const CommandRequest&) = default;
    };
    struct CommandReceipt {
        static constexpr WireFrameType type = WireFrameType::commandReceipt;
        WireReceipt receipt;
        friend bool operator==(const CommandReceipt&, const CommandReceipt&) = default;
    };
    struct State {
        static constexpr WireFrameType type = WireFrameType::state;
        WireState state;
        friend bool operator==(const State&, const State&) = default;
    };
    struct Rundown {
        static constexpr WireFrameType type = WireFrameType::rundown;
        WireRundownPage page;
        friend bool operator==(const Rundown&, const Rundown&) = default;
    };
    // A bare liveness ping has no probe.
    struct Ping {
        static constexpr WireFrameType type = WireFrameType::ping;
        std::optional<WireClockPing> probe;
        friend bool operator==(const Ping&, const Ping&) = default;
    };
    struct Pong {
        static constexpr WireFrameType type = WireFrameType::pong;
        std::optional<WireClockPong> answer;
        friend bool operator==(const Pong&, const Pong&) = default;
    };
    struct ExtCommandRequest {
        static constexpr WireFrameType type = WireFrameType::extCommandRequest;
        WireExtensionCommandRequest request;
        friend bool operator==(const ExtCommandRequest&, const ExtCommandRequest&) = default;
    };
    struct ExtState {
        static constexpr WireFrameType type = WireFrameType::extState;
        WireExtensionState state;
        friend bool operator==(const ExtState&, const ExtState&) = default;
    };

    using Case =
        std::variant<Hello, CommandRequest, CommandReceipt, State, Rundown, Ping, Pong, ExtCommandRequest, ExtState>;

    Case value;

    WireFrameType type() const;

    // The frame's JSON object. Only an extension frame can fail: its payload
    // bytes must read back as JSON.
    Expected<WireJSONObject, WireDecodingError> toJSON() const;
    // The frame named by the object's "type", read from the same object. It
    // checks nothing the schema or the extension tables check; a pong counts
    // as answering a probe only when all three readings are there.
    static Expected<WireFrame, WireFrameDecodingError> fromJSON(const WireJSONValue& value);
    // As above, for an object whose "type" the caller has already read as this type.
    static Expected<WireFrame, WireFrameDecodingError> fromJSON(const WireJSONValue& value, WireFrameType type);

    friend bool operator==(const WireFrame&, const WireFrame&) = default;
};

template <>
struct WireRawValues<WireFrame::Key> {
    static constexpr std::array<std::string_view, 9> names{
        "type", "id", "command", "outcome", "cueTiming", "mapsTarget", "sentAt", "receivedAt", "repliedAt",
    };
};

}  // namespace vesk
