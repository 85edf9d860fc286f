#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireFrame.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <string>
#include <variant>

namespace vesk {

// One message from the controller to the relay on the room socket.
struct RelayClientMessage {
    // Admits a phone that asked to join.
    struct Approve {
        std::string peerId;
        friend bool operator==(const Approve&, const Approve&) = default;
    };
    // Refuses a phone's join request.
    struct Reject {
        std::string peerId;
        friend bool operator==(const Reject&, const Reject&) = default;
    };
    // Removes an admitted phone from the room.
    struct Release {
        std::string peerId;
        friend bool operator==(const Release&, const Release&) = default;
    };
    // One operator frame for one phone: the frame's canonical JSON body as text.
    struct Relay {
        std::string to;
        std::string message;
        friend bool operator==(const Relay&, const Relay&) = default;
    };
    // Ends the room for everybody.
    struct End {
        friend bool operator==(const End&, const End&) = default;
    };
    struct Leave {
        friend bool operator==(const Leave&, const Leave&) = default;
    };
    // Keep-alive; the relay answers with heartbeatAck.
    struct Heartbeat {
        friend bool operator==(const Heartbeat&, const Heartbeat&) = default;
    };

    using Case = std::variant<Approve, Reject, Release, Relay, End, Leave, Heartbeat>;

    template <typename C>
        requires std::is_constructible_v<Case, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, RelayClientMessage>)
    RelayClientMessage(C&& message) : value(std::forward<C>(message)) {}

    Case value;

    // One WebSocket text message: a JSON object of strings, "type" and the
    // case's members, sorted by name, without whitespace and with slashes left
    // unescaped: {"peerId":"P1","type":"approve"}. Cannot fail.
    std::string encodedText() const;

    // The relay case carrying the frame's canonical body, encoded with the
    // extension tables (or, for relayFrameV1, the base protocol only). A frame
    // the codec refuses gives the codec's error and no message.
    static Expected<RelayClientMessage, WireFrameEncodingError> relayFrame(std::string peerId, const WireFrame& frame,
                                                                           const WireTableSet& tables);
    static Expected<RelayClientMessage, WireFrameEncodingError> relayFrameV1(std::string peerId,
                                                                             const WireFrame& frame);

    friend bool operator==(const RelayClientMessage&, const RelayClientMessage&) = default;
};

}  // namespace vesk
