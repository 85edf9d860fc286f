#pragma once

#include "ControllerCore/Relay/RelaySocket.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

class RelayNetworkThread;
class RelaySocketConnection;

// The live RelaySocket, made by URLSessionRelaySocketFactory. The WebSocket
// itself runs on the factory's network thread; this object lives on the Qt
// main thread, where every call is made and every callback runs.
//
// Opening (resolving, connecting, TLS and the upgrade) must finish within 30
// seconds. An upgrade refused with 429, 404 or 401 closes the socket as
// rateLimited, notFound or unauthorized. A received message over 1 MiB closes
// it with a network error. The next message is read only once the main thread
// has handled the last, so a relay that floods the socket holds at most two
// messages in this process (one read, one handed over). No pings are sent and an open socket has no idle
// limit: the room's heartbeat keeps it alive. The token is never logged.
class URLSessionRelaySocket final : public RelaySocket, public std::enable_shared_from_this<URLSessionRelaySocket> {
    struct MadeByFactory {
        explicit MadeByFactory() = default;
    };

public:
    static constexpr std::chrono::seconds openTimeout{30};
    static constexpr std::size_t maxMessageBytes = 1 << 20;

    URLSessionRelaySocket(MadeByFactory, std::shared_ptr<RelayNetworkThread> network, QUrl url, std::string token);
    // Closes the connection if the owner did not.
    ~URLSessionRelaySocket() override;
    URLSessionRelaySocket(const URLSessionRelaySocket&) = delete;
    URLSessionRelaySocket& operator=(const URLSessionRelaySocket&) = delete;

    OpenHandler onOpen() const { return onOpen_; }
    TextHandler onText() const { return onText_; }
    CloseHandler onClose() const { return onClose_; }
    void setOnOpen(OpenHandler handler) override;
    void setOnText(TextHandler handler) override;
    void setOnClose(CloseHandler handler) override;

    void start() override;
    void send(std::string text) override;
    void close() override;

    // From the connection, on the main thread: a message arrived (none for one
    // that is not text), or the connection failed.
    void receivedMessage(const std::optional<std::string>& text);
    void failed(const RelaySocketClose& close);

private:
    friend class URLSessionRelaySocketFactory;

    std::shared_ptr<RelayNetworkThread> network_;
    const QUrl url_;
    std::string token_;

    OpenHandler onOpen_;
    TextHandler onText_;
    CloseHandler onClose_;
    bool started_ = false;
    bool opened_ = false;
    // Set by the first failure or the owner's close; nothing is delivered after it.
    bool closed_ = false;
    // Texts sent before start, handed to the connection when it is made.
    std::vector<std::string> unsent_;
    std::shared_ptr<RelaySocketConnection> connection_;
};

}  // namespace vesk
