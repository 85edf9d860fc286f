#pragma once

#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "Foundation/Bytes.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace vesk {

// The far end of a TCP connection under test, as plain bytes: listens on the
// loopback interface at a port the system picks and takes the first connection.
// Lives on the Qt main thread; its waits run the event loop.
class LoopbackTCPPeer {
public:
    // 127.0.0.1, or ::1 when `ipv6`; false when that address cannot be bound.
    bool listen(bool ipv6 = false);
    LANHostPortEndpoint endpoint() const;

    // Waits for the connection; false when none came.
    bool accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void write(ByteView bytes);
    // Exactly `count` bytes once they came; nothing when the time ran out.
    std::optional<Bytes> read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // How many bytes the system holds for this end, unread: counted without
    // running the event loop.
    std::size_t waitingInSystem() const;
    // Ends the stream after what was written.
    void close();
    bool waitUntilDisconnected(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // An address where nothing listens, so that a connect there is refused. The
    // port stays bound until the peer goes, so that nothing else takes it.
    LANHostPortEndpoint refusingEndpoint(bool ipv6 = false);

private:
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> socket_;
    std::unique_ptr<QTcpSocket> boundOnly_;
};

}  // namespace vesk
