/*
 * Plays the far end of a TCP connection with Qt sockets, where each wait hands waitUntil a
 * condition on the server or socket. Call listen first, then endpoint for the address to connect
 * to, then accept. A successful accept fills socket_, which write, read, close and
 * waitUntilDisconnected use without a check. refusingEndpoint stands apart and uses a socket of
 * its own.
 */
#include "support/LoopbackTCPPeer.hpp"

#include "support/QtWait.hpp"

#include <QNetworkProxy>

#include <sys/ioctl.h>

namespace vesk {

namespace {

QHostAddress loopback(bool ipv6) {
    return ipv6 ? QHostAddress(QHostAddress::LocalHostIPv6) : QHostAddress(QHostAddress::LocalHost);
}

}  // namespace

bool LoopbackTCPPeer::listen(bool ipv6) {
    // NoProxy keeps an application-wide proxy setting away from loopback traffic.
    server_.setProxy(QNetworkProxy::NoProxy);
    return server_.listen(loopback(ipv6), 0);
}

LANHostPortEndpoint LoopbackTCPPeer::endpoint() const {
    return {server_.serverAddress().toString().toStdString(), server_.serverPort()};
}

bool LoopbackTCPPeer::accept(std::chrono::milliseconds timeout) {
    if (!waitUntil([this] { return server_.hasPendingConnections(); }, timeout)) return false;
    socket_.reset(server_.nextPendingConnection());
    // Owned here from now on, not by the server.
    socket_->setParent(nullptr);
    return true;
}

void LoopbackTCPPeer::write(ByteView bytes) {
    socket_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    socket_->flush();
}

std::optional<Bytes> LoopbackTCPPeer::read(std::size_t count, std::chrono::milliseconds timeout) {
    const auto wanted = static_cast<qint64>(count);
    if (!waitUntil([&] { return socket_->bytesAvailable() >= wanted; }, timeout)) return std::nullopt;
    const auto chunk = socket_->read(wanted);
    return Bytes(chunk.begin(), chunk.end());
}

std::size_t LoopbackTCPPeer::waitingInSystem() const {
    int waiting = 0;
    // FIONREAD counts what the kernel still holds, and bytesAvailable() adds what Qt has already
    // taken into its own buffer. Before accept, or when the ioctl fails, the answer is 0.
    if (!socket_ || ::ioctl(static_cast<int>(socket_->socketDescriptor()), FIONREAD, &waiting) != 0) return 0;
    return static_cast<std::size_t>(waiting) + static_cast<std::size_t>(socket_->bytesAvailable());
}

void LoopbackTCPPeer::close() {
    socket_->disconnectFromHost();
}

bool LoopbackTCPPeer::waitUntilDisconnected(std::chrono::milliseconds timeout) {
    return waitUntil([this] { return socket_->state() == QAbstractSocket::UnconnectedState; }, timeout);
}

LANHostPortEndpoint LoopbackTCPPeer::refusingEndpoint(bool ipv6) {
    boundOnly_ = std::make_unique<QTcpSocket>();
    boundOnly_->setProxy(QNetworkProxy::NoProxy);
    // Bound but never listening. A second call replaces the socket and so gives up the earlier
    // port.
    boundOnly_->bind(loopback(ipv6), 0);
    return {boundOnly_->localAddress().toString().toStdString(), boundOnly_->localPort()};
}

}  // namespace vesk
