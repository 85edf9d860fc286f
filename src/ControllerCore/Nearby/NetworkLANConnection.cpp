#include "ControllerCore/Nearby/NetworkLANConnection.hpp"

#include "ControllerCore/MainThread.hpp"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <sys/ioctl.h>

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(connectionLog, "com.trellimond.controllercore.NetworkLANConnection")

// What the socket may read ahead of the reads asked for. Past it the socket
// stops reading, so a peer that sends faster than its bytes are used meets
// TCP's flow control instead of filling memory. Above the largest read made.
constexpr qint64 readAheadBytes = 1 << 20;

const LANConnectionError cancelledError{"The connection was cancelled"};
const LANConnectionError noAddressError{"The service has no address"};
const LANConnectionError peerClosedError{"The remote host closed the connection"};

// Whether a failed connect may succeed later without anything changing on our
// side. Qt reports host and network unreachable (and a refused address in use)
// as one network error.
bool peerUnreachable(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::SocketTimeoutError:
            return true;
        default:
            return false;
    }
}

LANConnectionError errorOf(const QTcpSocket& socket) {
    return {socket.errorString().toStdString()};
}

}  // namespace

void NetworkLANConnection::DeleteSoon::operator()(QObject* object) const {
    // The owner may let go on any thread, even inside one of the socket's own
    // signals; the socket is deleted (and so closed) on its thread once that
    // returns. Not deleteLater: that waits for an event loop to be entered.
    postQueued(QCoreApplication::instance(), [object] { delete object; });
}

std::shared_ptr<NetworkLANConnection> NetworkLANConnection::make(LANEndpoint endpoint) {
    return std::make_shared<NetworkLANConnection>(MadeByMake{}, std::move(endpoint));
}

NetworkLANConnection::NetworkLANConnection(MadeByMake, LANEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

NetworkLANConnection::~NetworkLANConnection() = default;

const LANEndpoint& NetworkLANConnection::endpoint() const {
    return endpoint_;
}

std::optional<LANConnectionPath> NetworkLANConnection::currentPath() const {
    std::lock_guard lock(mutex_);
    return currentPath_;
}

void NetworkLANConnection::setStateUpdateHandler(StateUpdateHandler handler) {
    // The handler replaced is destroyed outside the lock: it may hold the last
    // reference to something that calls back in.
    std::lock_guard lock(mutex_);
    std::swap(stateUpdateHandler_, handler);
}

void NetworkLANConnection::start() {
    onMainThread([this] {
        if (phase_ != Phase::setup) return;
        phase_ = Phase::preparing;
        report(LANConnectionPreparing{});
        if (addressesOf(endpoint_).empty()) {
            return stop(Phase::unusable, LANConnectionWaiting{noAddressError}, noAddressError);
        }
        connectToNextAddress();
    });
}

void NetworkLANConnection::send(Bytes content, SendCompletion completion) {
    onMainThread([this, content = std::move(content), completion = std::move(completion)]() mutable {
        if (phase_ == Phase::unusable || phase_ == Phase::cancelled || peerEnded_) {
            if (completion) completion(endError_);
            return;
        }
        PendingSend pending{std::move(content), std::move(completion)};
        if (phase_ == Phase::ready) {
            write(std::move(pending));
        } else {
            unsent_.push_back(std::move(pending));
        }
    });
}

void NetworkLANConnection::receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion completion) {
    maximumLength = std::max<std::size_t>(maximumLength, 1);
    minimumLength = std::clamp<std::size_t>(minimumLength, 1, maximumLength);
    // Asked from a completion this connection is serving, with no earlier read
    // still on its way: the loop serving it takes the read too. A reader that
    // reads again after every read then costs the main thread no extra turn
    // (and poll of every socket) per read.
    if (serving_ && receivesOnTheWay_.load() == 0 &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        receives_.push_back({minimumLength, maximumLength, std::move(completion)});
        return;
    }
    ++receivesOnTheWay_;
    onMainThread([this, minimumLength, maximumLength, completion = std::move(completion)]() mutable {
        --receivesOnTheWay_;
        receives_.push_back({minimumLength, maximumLength, std::move(completion)});
        serveReceives();
    });
}

void NetworkLANConnection::cancel() {
    onMainThread([this] {
        if (phase_ == Phase::cancelled) return;
        stop(Phase::cancelled, LANConnectionCancelled{}, cancelledError);
    });
}

bool NetworkLANConnection::hasUnreadInput() const {
    if (phase_ != Phase::ready || !socket_) return false;
    if (socket_->bytesAvailable() > 0) return true;
    // What the kernel holds for the socket: the event loop reads it into the
    // socket only when it gets to it, which a busy main thread does late.
    const auto descriptor = socket_->socketDescriptor();
    int waiting = 0;
    return descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), FIONREAD, &waiting) == 0 && waiting > 0;
}

void NetworkLANConnection::onMainThread(std::function<void()> work) {
    // Always queued, also on the main thread: calls keep the order they were
    // made in across threads, and nothing completes on the caller's stack. The
    // strong reference keeps this alive until the work has run.
    postQueued(QCoreApplication::instance(), [self = shared_from_this(), work = std::move(work)] { work(); });
}

void NetworkLANConnection::connectToNextAddress() {
    const LANHostPortEndpoint address = addressesOf(endpoint_)[nextAddress_++];
    socket_.reset(new QTcpSocket);
    // Phones are on the local network: never through a proxy of the system's.
    socket_->setProxy(QNetworkProxy::NoProxy);
    socket_->setReadBufferSize(readAheadBytes);

    // Every signal checks that it still comes from the current socket: one
    // given up on may still be waiting to be deleted.
    QTcpSocket* socket = socket_.get();
    std::weak_ptr<NetworkLANConnection> weak = weak_from_this();
    QObject::connect(socket, &QTcpSocket::connected, socket, [weak, socket] {
        if (auto self = weak.lock()) self->socketConnected(socket);
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak, socket] {
        auto self = weak.lock();
        if (self && self->socket_.get() == socket) self->serveReceives();
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [weak, socket](qint64 count) {
        if (auto self = weak.lock()) self->socketWrote(socket, count);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [weak, socket] {
        if (auto self = weak.lock()) self->socketFailed(socket);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [weak, socket] {
        if (auto self = weak.lock()) self->socketDisconnected(socket);
    });
    socket->connectToHost(QString::fromStdString(address.host), address.port);
}

void NetworkLANConnection::socketConnected(QTcpSocket* socket) {
    if (socket != socket_.get() || phase_ != Phase::preparing) return;
    phase_ = Phase::ready;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    {
        std::lock_guard lock(mutex_);
        currentPath_ =
            LANConnectionPath{LANHostPortEndpoint{socket->peerAddress().toString().toStdString(), socket->peerPort()}};
    }
    report(LANConnectionReady{});
    while (!unsent_.empty() && phase_ == Phase::ready && !peerEnded_) {
        auto pending = std::move(unsent_.front());
        unsent_.pop_front();
        write(std::move(pending));
    }
    serveReceives();
}

void NetworkLANConnection::socketFailed(QTcpSocket* socket) {
    if (socket != socket_.get()) return;
    const auto code = socket->error();
    const auto error = errorOf(*socket);
    if (phase_ == Phase::preparing) {
        if (nextAddress_ < addressesOf(endpoint_).size()) {
            // Qt asks not to reconnect from inside the error signal.
            socket_.reset();
            onMainThread([this] {
                if (phase_ == Phase::preparing) connectToNextAddress();
            });
            return;
        }
        qCInfo(connectionLog) << "Could not connect to" << QString::fromStdString(describe(endpoint_)) << "-"
                              << socket->errorString();
        if (peerUnreachable(code)) return stop(Phase::unusable, LANConnectionWaiting{error}, error);
        return stop(Phase::unusable, LANConnectionFailed{error}, error);
    }
    if (phase_ != Phase::ready) return;
    // The peer ending the stream (or resetting it, which Qt cannot tell apart)
    // arrives here first and ends in socketDisconnected.
    if (code == QAbstractSocket::RemoteHostClosedError) return;
    qCInfo(connectionLog) << "Connection to" << QString::fromStdString(describe(endpoint_))
                          << "failed:" << socket->errorString();
    stop(Phase::unusable, LANConnectionFailed{error}, error);
}

void NetworkLANConnection::socketDisconnected(QTcpSocket* socket) {
    if (socket != socket_.get() || phase_ != Phase::ready || peerEnded_) return;
    peerEnded_ = true;
    endError_ = peerClosedError;
    // What the socket had not written by now will never go out.
    for (auto& written : std::exchange(unwritten_, {})) {
        if (written.completion) written.completion(peerClosedError);
    }
    serveReceives();
}

void NetworkLANConnection::socketWrote(QTcpSocket* socket, std::int64_t count) {
    if (socket != socket_.get()) return;
    writtenBySocket_ += static_cast<std::uint64_t>(count);
    acknowledgeWritten();
}

void NetworkLANConnection::write(PendingSend pending) {
    const auto size = pending.content.size();
    handedToSocket_ += size;
    // Recorded before writing, in case the socket reports the bytes written
    // from inside the write.
    unwritten_.push_back({handedToSocket_, std::move(pending.completion)});
    if (size > 0) {
        const auto written =
            socket_->write(reinterpret_cast<const char*>(pending.content.data()), static_cast<qint64>(size));
        if (written != static_cast<qint64>(size)) {
            handedToSocket_ -= size;
            auto completion = std::move(unwritten_.back().completion);
            unwritten_.pop_back();
            if (completion) completion(errorOf(*socket_));
            return;
        }
    }
    acknowledgeWritten();
    // Out now, not when the event loop next polls the socket: a command sent
    // from a press would otherwise wait behind whatever the window does in
    // that turn (a redraw of every pane). The socket may report the bytes
    // written, or fail and be let go, from inside the flush.
    if (size > 0 && socket_) socket_->flush();
}

void NetworkLANConnection::acknowledgeWritten() {
    while (!unwritten_.empty() && unwritten_.front().end <= writtenBySocket_) {
        auto completion = std::move(unwritten_.front().completion);
        unwritten_.pop_front();
        if (completion) completion(std::nullopt);
    }
}

void NetworkLANConnection::serveReceives() {
    const bool outerServing = std::exchange(serving_, true);
    serveQueuedReceives();
    serving_ = outerServing;
}

void NetworkLANConnection::serveQueuedReceives() {
    while (!receives_.empty()) {
        const auto& next = receives_.front();
        std::optional<Bytes> content;
        bool isComplete = false;
        std::optional<LANConnectionError> error;
        if (phase_ == Phase::unusable || phase_ == Phase::cancelled) {
            error = endError_;
        } else if (phase_ != Phase::ready) {
            return;
        } else {
            const auto available = static_cast<std::size_t>(socket_->bytesAvailable());
            // The socket holds no more than it reads ahead, so no read waits for more.
            const auto minimumLength = std::min<std::size_t>(next.minimumLength, readAheadBytes);
            if (available < minimumLength && !peerEnded_) return;
            if (available > 0) {
                Bytes chunk(std::min(available, next.maximumLength));
                const auto read =
                    socket_->read(reinterpret_cast<char*>(chunk.data()), static_cast<qint64>(chunk.size()));
                chunk.resize(static_cast<std::size_t>(std::max<qint64>(read, 0)));
                content = std::move(chunk);
            }
            isComplete = peerEnded_ && socket_->bytesAvailable() == 0;
        }
        auto completion = std::move(receives_.front().completion);
        receives_.pop_front();
        if (completion) completion(std::move(content), isComplete, std::move(error));
    }
}

void NetworkLANConnection::stop(Phase phase, const LANConnectionState& state, LANConnectionError error) {
    phase_ = phase;
    endError_ = error;
    {
        std::lock_guard lock(mutex_);
        currentPath_.reset();
    }
    if (socket_) {
        // What the owner sent before cancelling (a handshake's cancel frame)
        // still goes out: abort() would drop the socket's write buffer.
        if (phase == Phase::cancelled) socket_->flush();
        // Our phase changed first, so what abort emits is ignored.
        socket_->abort();
        socket_.reset();
    }
    report(state);
    failPending(error);
}

void NetworkLANConnection::failPending(const LANConnectionError& error) {
    for (auto& pending : std::exchange(unsent_, {})) {
        if (pending.completion) pending.completion(error);
    }
    for (auto& written : std::exchange(unwritten_, {})) {
        if (written.completion) written.completion(error);
    }
    for (auto& pending : std::exchange(receives_, {})) {
        if (pending.completion) pending.completion(std::nullopt, false, error);
    }
}

void NetworkLANConnection::report(const LANConnectionState& state) {
    std::unique_lock lock(mutex_);
    auto handler = stateUpdateHandler_;
    lock.unlock();
    if (handler) handler(state);
}

}  // namespace vesk
