#pragma once

#include "ControllerCore/Relay/RelaySocketClose.hpp"

#include <QUrl>

#include <functional>
#include <memory>
#include <string>

namespace vesk {

// One room socket: a WebSocket that carries text messages. Made not started,
// never reopened; each connection attempt gets a new socket.
//
// What every socket promises its owner:
// - Everything is called on the Qt main thread, and the callbacks run there,
//   never on the caller's stack. The owner sets them before start.
// - The socket counts as open at its first received message: onOpen comes
//   once, just before that message is handled. A message that is not text is
//   dropped after that.
// - onClose comes at most once and is the last callback; it never follows the
//   owner's close, after which nothing more is delivered at all.
// - Letting go of the socket stops its callbacks, but owners close first.
class RelaySocket {
public:
    using OpenHandler = std::function<void()>;
    using TextHandler = std::function<void(const std::string&)>;
    using CloseHandler = std::function<void(const RelaySocketClose&)>;

    virtual ~RelaySocket() = default;

    virtual void setOnOpen(OpenHandler handler) = 0;
    virtual void setOnText(TextHandler handler) = 0;
    virtual void setOnClose(CloseHandler handler) = 0;

    virtual void start() = 0;
    // One text message. A send that fails closes the socket with a network
    // error; after a close, sends do nothing.
    virtual void send(std::string text) = 0;
    // Closes with the normal close code and no reason; no onClose follows.
    virtual void close() = 0;
};

// Makes the room sockets; the bearer token opens the room and is a secret.
class RelaySocketFactory {
public:
    virtual ~RelaySocketFactory() = default;

    virtual std::shared_ptr<RelaySocket> makeSocket(const QUrl& url, const std::string& token) = 0;
};

}  // namespace vesk
