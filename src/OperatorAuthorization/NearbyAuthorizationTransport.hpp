#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Uuid.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// What a transport says of a failure. The handshake keeps only the text: it is
// shown inside the failure it ends in, never parsed.
struct NearbyAuthorizationTransportError {
    std::string description;

    friend bool operator==(const NearbyAuthorizationTransportError&,
                           const NearbyAuthorizationTransportError&) = default;
};

// The byte stream under one authorization attempt, with no framing of its own.
// Implementations are shared objects with identity; completions may run on any
// thread and each runs exactly once.
class NearbyAuthorizationTransport {
public:
    using SendCompletion = std::function<void(std::optional<NearbyAuthorizationTransportError>)>;
    using ReceiveCompletion = std::function<void(std::optional<Bytes> bytes, bool endOfStream,
                                                 std::optional<NearbyAuthorizationTransportError>)>;

    virtual ~NearbyAuthorizationTransport() = default;

    // Fixed for the transport's life; distinct transports carry distinct ids.
    virtual Uuid id() const = 0;
    // Writes all the bytes after anything sent before; the completion has no
    // error once the connection took them.
    virtual void send(Bytes bytes, SendCompletion completion) = 0;
    // Delivers the next bytes that arrived; one read at a time.
    virtual void receive(ReceiveCompletion completion) = 0;
    // Ends the stream; a second call does nothing, later calls complete with an error.
    virtual void close() = 0;
};

}  // namespace vesk
