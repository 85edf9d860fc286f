#pragma once

#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "Foundation/Bytes.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// A failure of the connection as the system described it ("Connection
// refused"). Callers show the text inside a sentence of their own, never parse it.
struct LANConnectionError {
    std::string description;

    friend bool operator==(const LANConnectionError&, const LANConnectionError&) = default;
};

// Where a connection starts; never reported.
struct LANConnectionSetup {
    friend bool operator==(const LANConnectionSetup&, const LANConnectionSetup&) = default;
};
struct LANConnectionPreparing {
    friend bool operator==(const LANConnectionPreparing&, const LANConnectionPreparing&) = default;
};
// The peer could not be reached (refused, or no route to it). The connection
// does not try again by itself; what it was asked to do completes with the error.
struct LANConnectionWaiting {
    LANConnectionError error;
    friend bool operator==(const LANConnectionWaiting&, const LANConnectionWaiting&) = default;
};
struct LANConnectionReady {
    friend bool operator==(const LANConnectionReady&, const LANConnectionReady&) = default;
};
struct LANConnectionFailed {
    LANConnectionError error;
    friend bool operator==(const LANConnectionFailed&, const LANConnectionFailed&) = default;
};
struct LANConnectionCancelled {
    friend bool operator==(const LANConnectionCancelled&, const LANConnectionCancelled&) = default;
};

using LANConnectionState = std::variant<LANConnectionSetup, LANConnectionPreparing, LANConnectionWaiting,
                                        LANConnectionReady, LANConnectionFailed, LANConnectionCancelled>;

// The network path a connection runs on. The remote endpoint is the address
// the connection reached, which for a service is one of its addresses.
struct LANConnectionPath {
    std::optional<LANHostPortEndpoint> remoteEndpoint;

    friend bool operator==(const LANConnectionPath&, const LANConnectionPath&) = default;
};

// One TCP connection to a phone. Implementations are shared objects with
// identity (owners compare them by address). Every operation may be called
// from any thread. Handlers and completions run on the connection's own thread,
// never inside the call that asked for them. Each completion runs exactly once,
// unless the connection is destroyed first: what is pending then is dropped.
class LANConnection {
public:
    using StateUpdateHandler = std::function<void(const LANConnectionState&)>;
    using SendCompletion = std::function<void(std::optional<LANConnectionError>)>;
    // Content (absent or non-empty), whether the peer ended the stream with it
    // (no more content follows) and the error that ended the read, if any.
    using ReceiveCompletion =
        std::function<void(std::optional<Bytes> content, bool isComplete, std::optional<LANConnectionError>)>;

    virtual ~LANConnection() = default;

    // Where the connection was asked to go.
    virtual const LANEndpoint& endpoint() const = 0;
    // Present while the connection is established.
    virtual std::optional<LANConnectionPath> currentPath() const = 0;
    // Receives every later change of state; an empty handler removes it. Once
    // this returns on the connection's thread, the one replaced is not called again.
    virtual void setStateUpdateHandler(StateUpdateHandler handler) = 0;

    // Connects; a second start does nothing.
    virtual void start() = 0;
    // Writes the bytes after everything sent before. The completion has no
    // error once the system took all of them.
    virtual void send(Bytes content, SendCompletion completion) = 0;
    // Completes once at least `minimumLength` bytes are there (fewer when the
    // stream ends) with at most `maximumLength` of them. Reads are served in
    // the order they were asked for.
    virtual void receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion completion) = 0;
    // Ends the connection at once; what is still pending completes with an
    // error. Later calls do nothing.
    virtual void cancel() = 0;
    // Whether bytes from the peer reached this end and wait unread (in the
    // connection or in the system's socket): the peer spoke, even when the
    // reader is late. Main thread only.
    virtual bool hasUnreadInput() const { return false; }
};

}  // namespace vesk
