/*
 * Runs one TCP connection on a QTcpSocket as a chain of awaited operations. The socket's signals
 * arrive in Impl, whose phase decides whether a signal still counts, and they settle the single
 * pending operation. An operation starts with its time-out armed and ends at most once, by its
 * event, the time-out or a cancellation; the result is then posted to the event loop. Reads
 * collect receives in a buffer, and a message is a 4-byte length read followed by a body read.
 * Signals, timers and posted work hold Impl weakly, so none keeps it alive once the public object
 * goes.
 */
#include "ControllerCore/SceneTransfer/SceneFileSocket.hpp"

#include "ControllerCore/MainThread.hpp"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <algorithm>

namespace vesk {
namespace {

// How often a connection that cannot be made now is tried again, while its start has time left.
constexpr double waitingRetryDelay = 1.0;

constexpr std::string_view connectionFailedText =
    "Couldn\u2019t reach the phone. Keep VeskPlayer open on it and try again.";

// Qt deletes the socket from the event loop, so Impl may go away while a signal of that socket is
// still on the stack.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors after which the system would keep the connection waiting for a better network rather than give up.
bool isWaitingError(QAbstractSocket::SocketError error) {
    // These move the start on to the next address and, after the last, to a wait or to
    // unreachable. Any other error ends the start at once, with the remaining addresses untried.
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::RemoteHostClosedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::TemporaryError:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Phases only move forward: created, starting, open, ended, with closed reachable from each of
// them. Nothing leads back to created, so one socket makes one connection in its life and a second
// start() gets connectionClosed.
struct SceneFileSocket::Impl : std::enable_shared_from_this<Impl> {
    // ended: the phone closed the connection or it broke; what arrived before can still be read.
    // closed: cancelled here.
    enum class Phase { created, starting, open, ended, closed };

    // One awaited start, receive or write. Whichever comes first of its event and its time-out finishes it; every
    // later event of the operation finds it finished and does nothing.
    struct Operation {
        enum class Kind { start, receive, write };
        Kind kind;
        bool finished = false;
        std::shared_ptr<Cancellable> timeout;
        Completion<Bytes> resume;
        std::size_t receiveLimit = 0;
    };

    Impl(LANEndpoint endpoint, std::shared_ptr<Scheduler> scheduler)
        : endpoint(std::move(endpoint)), scheduler(std::move(scheduler)), connection(new QTcpSocket) {
        // Phones are on the local network: never through a proxy of the system's.
        connection->setProxy(QNetworkProxy::NoProxy);
    }

    // Signals are cut off before abort(), which can emit some itself, so tearing down reports
    // nothing. An operation still waiting is dropped without its completion being called.
    ~Impl() {
        if (retry) retry->cancel();
        if (pending && pending->timeout) pending->timeout->cancel();
        QObject::disconnect(connection.get(), nullptr, nullptr, nullptr);
        connection->abort();
    }

    // Kept out of the constructor because weak_from_this() yields an empty pointer until a
    // shared_ptr owns the Impl. A strong capture in the handlers would make socket and Impl keep
    // each other alive.
    void attach() {
        QTcpSocket* socket = connection.get();
        const std::weak_ptr<Impl> weak = weak_from_this();
        QObject::connect(socket, &QTcpSocket::connected, socket, [weak] {
            if (auto self = weak.lock()) self->connected();
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [weak](QAbstractSocket::SocketError error) {
            if (auto self = weak.lock()) self->failed(error);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [weak] {
            if (auto self = weak.lock()) self->ended();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak] {
            if (auto self = weak.lock()) self->readable();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [weak] {
            if (auto self = weak.lock()) self->written();
        });
    }

    // Runs the work from the event loop, unless the socket is gone by then.
    void post(std::function<void()> work) {
        postToMainThread(weak_from_this(), [work = std::move(work)](Impl&) { work(); });
    }

    void deliver(const Completion<Bytes>& done, Expected<Bytes, SceneFileError> result) {
        post([done, result = std::move(result)] { done(result); });
    }

    // Replaces the pending operation, so the one before must have finished: one still waiting
    // would be released here and its completion never called.
    std::shared_ptr<Operation> begin(Operation::Kind kind, Completion<Bytes> resume) {
        auto operation = std::make_shared<Operation>(
            Operation{.kind = kind, .finished = false, .timeout = nullptr, .resume = std::move(resume)});
        // Held weakly: the socket keeps its pending operation, and a finished one needs no time-out.
        operation->timeout =
            scheduler->schedule(timeout, [weak = weak_from_this(), weakOperation = std::weak_ptr(operation)] {
                const auto self = weak.lock();
                const auto operation = weakOperation.lock();
                if (!self || !operation || operation->finished) return;
                // Marked finished before the connection is cancelled; otherwise cancelConnection()
                // would deliver connectionClosed as well and the completion would run twice. On a
                // connection that had been open, the close notice is posted ahead of this result.
                operation->finished = true;
                self->cancelConnection();
                self->deliver(operation->resume, Unexpected(SceneFileError::timedOut()));
            });
        pending = operation;
        return operation;
    }

    // Finishes the pending operation of that kind, if it is still waiting; true when it was.
    bool finish(Operation::Kind kind, Expected<Bytes, SceneFileError> result) {
        // The kind test lets a signal handler report without knowing what is awaited: bytesWritten
        // arriving during a receive leaves that receive waiting. Of two events for one operation,
        // the first wins.
        if (!pending || pending->finished || pending->kind != kind) return false;
        pending->finished = true;
        pending->timeout->cancel();
        deliver(pending->resume, std::move(result));
        return true;
    }

    bool waitingFor(Operation::Kind kind) const { return pending && !pending->finished && pending->kind == kind; }

    void start(Completion<void> done) {
        auto resume = [done](Expected<Bytes, SceneFileError> result) {
            if (!result) return done(Unexpected(result.error()));
            done({});
        };
        if (phase != Phase::created) {
            deliver(resume, Unexpected(SceneFileError::connectionClosed()));
            return;
        }
        phase = Phase::starting;
        begin(Operation::Kind::start, resume);
        addressIndex = 0;
        connectToAddress();
    }

    // Runs for the first address, after each failed one and when a retry comes due, so it checks
    // that the start is still on. An endpoint without addresses goes straight to waiting().
    void connectToAddress() {
        if (phase != Phase::starting) return;
        const auto addresses = addressesOf(endpoint);
        if (addressIndex >= addresses.size()) return waiting();
        const auto& address = addresses[addressIndex];
        connection->abort();
        connection->connectToHost(QString::fromStdString(address.host), address.port);
    }

    void connected() {
        if (phase != Phase::starting) return;
        phase = Phase::open;
        wasReady = true;
        finish(Operation::Kind::start, Bytes{});
    }

    // No address of the endpoint could be reached for now.
    void waiting() {
        if (failsWhenWaiting) {
            if (!waitingFor(Operation::Kind::start)) return;
            // Settled by hand rather than by finish(), so that the connection is closed before
            // unreachable is delivered and cancelConnection() finds nothing left to settle.
            // onClose stays silent, since the connection was never ready.
            pending->finished = true;
            pending->timeout->cancel();
            auto resume = pending->resume;
            cancelConnection();
            deliver(resume, Unexpected(SceneFileError::unreachable()));
            return;
        }
        // Starts the next round from the first address. The start's own time-out keeps running
        // across the rounds and ends them when nothing else does, cancelling the retry through
        // cancelConnection().
        addressIndex = 0;
        retry = scheduler->schedule(waitingRetryDelay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->connectToAddress();
        });
    }

    void failed(QAbstractSocket::SocketError error) {
        switch (phase) {
            case Phase::starting:
                if (!isWaitingError(error)) {
                    finish(Operation::Kind::start,
                           Unexpected(SceneFileError::failed(std::string(connectionFailedText))));
                    return;
                }
                // The socket is not ready to connect again inside its own error signal.
                ++addressIndex;
                // With two addresses, a refusal by the first raises the index from 0 to 1 and the
                // second is tried; a refusal there makes it 2, past the list, and waiting() takes
                // over. The bare this holds because post() drops the work once Impl is gone.
                post([this] { connectToAddress(); });
                return;
            case Phase::open:
                return ended();
            case Phase::created:
            case Phase::ended:
            case Phase::closed:
                return;
        }
    }

    // The connection broke or the phone closed it. Bytes that arrived before stay readable.
    void ended() {
        // A remote close can raise both errorOccurred and disconnected; the first to come moves
        // the phase on and the second stops here, so the loss is handled once.
        if (phase != Phase::open) return;
        phase = Phase::ended;
        // Bytes already received satisfy a waiting receive before the close does. In the other
        // order, a reply sent just before the phone closed would be reported as connectionClosed.
        readable();
        finish(Operation::Kind::receive, Unexpected(SceneFileError::connectionClosed()));
        finish(Operation::Kind::write, Unexpected(SceneFileError::connectionClosed()));
        notifyClosed();
    }

    void notifyClosed() {
        if (onClose) post(onClose);
    }

    void cancelConnection() {
        if (retry) retry->cancel();
        // Taken before the phase changes. A connection that never opened closes without notice,
        // and so does a second close(); one that had ended on its own is announced once more here.
        const bool notify = wasReady && phase != Phase::closed;
        // Set before abort(), whose disconnected signal would otherwise pass through ended() as if
        // the phone had hung up.
        phase = Phase::closed;
        connection->abort();
        if (pending && !pending->finished) {
            pending->finished = true;
            pending->timeout->cancel();
            deliver(pending->resume, Unexpected(SceneFileError::connectionClosed()));
        }
        if (notify) notifyClosed();
    }

    void receive(std::size_t limit, Completion<Bytes> done) {
        if (phase != Phase::open && phase != Phase::ended) {
            deliver(done, Unexpected(SceneFileError::connectionClosed()));
            return;
        }
        // The operation has to be pending before the socket is looked at, because readable() and
        // finish() work on it. With nothing to read and the connection up, it waits for readyRead.
        begin(Operation::Kind::receive, std::move(done))->receiveLimit = limit;
        if (connection->bytesAvailable() > 0) {
            readable();
        } else if (phase == Phase::ended || connection->state() != QAbstractSocket::ConnectedState) {
            finish(Operation::Kind::receive, Unexpected(SceneFileError::connectionClosed()));
        }
    }

    void readable() {
        if (!waitingFor(Operation::Kind::receive)) return;
        const auto available = static_cast<std::size_t>(std::max<qint64>(connection->bytesAvailable(), 0));
        // With 10 bytes there and a limit of 4, the chunk takes 4 and the other 6 stay in the
        // socket for the next receive.
        Bytes chunk(std::min(available, pending->receiveLimit));
        const auto read = connection->read(reinterpret_cast<char*>(chunk.data()), static_cast<qint64>(chunk.size()));
        if (read <= 0) return;
        chunk.resize(static_cast<std::size_t>(read));
        finish(Operation::Kind::receive, std::move(chunk));
    }

    void read(std::size_t count, Completion<Bytes> done) {
        if (buffered.size() >= count) {
            Bytes bytes(buffered.begin(), buffered.begin() + static_cast<std::ptrdiff_t>(count));
            buffered.erase(buffered.begin(), buffered.begin() + static_cast<std::ptrdiff_t>(count));
            deliver(done, std::move(bytes));
            return;
        }
        // Only the missing bytes are asked for, so nothing of the next message is taken along. For
        // a count of 4 with 3 bytes arriving first, the second round wants 1. Each round has its
        // own time-out, so a slow read may last longer than one in all.
        const std::size_t wanted = std::min(count - buffered.size(), SceneFileChannel::chunkBytes);
        receive(wanted, [weak = weak_from_this(), count, done](Expected<Bytes, SceneFileError> chunk) {
            auto self = weak.lock();
            if (!self) return;
            if (!chunk) return done(Unexpected(chunk.error()));
            self->buffered.insert(self->buffered.end(), chunk->begin(), chunk->end());
            self->read(count, done);
        });
    }

    void write(Bytes bytes, Completion<void> done) {
        auto resume = [done](Expected<Bytes, SceneFileError> result) {
            if (!result) return done(Unexpected(result.error()));
            done({});
        };
        if (bytes.size() > SceneFileChannel::chunkBytes) {
            deliver(resume, Unexpected(SceneFileError::tooLarge()));
            return;
        }
        if (phase != Phase::open) {
            deliver(resume, Unexpected(SceneFileError::connectionClosed()));
            return;
        }
        begin(Operation::Kind::write, resume);
        const auto size = static_cast<qint64>(bytes.size());
        if (connection->write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
            finish(Operation::Kind::write, Unexpected(SceneFileError::connectionClosed()));
        } else if (size == 0) {
            // No bytesWritten follows an empty write, so it is finished here instead of running
            // into its time-out.
            finish(Operation::Kind::write, Bytes{});
        }
    }

    void written() {
        // bytesWritten can come for part of a buffer. An empty write buffer means the system took
        // the bytes, not that the phone received them.
        if (connection->bytesToWrite() == 0) finish(Operation::Kind::write, Bytes{});
    }

    void readMessageBody(std::size_t limit, Completion<Bytes> done) {
        read(4, [weak = weak_from_this(), limit, done](Expected<Bytes, SceneFileError> prefix) {
            auto self = weak.lock();
            if (!self) return;
            if (!prefix) return done(Unexpected(prefix.error()));
            const std::uint32_t length = SceneFileChannel::framedLength(*prefix);
            // Checked before the body is read, so a wrong length starts neither a long wait nor a
            // large buffer. With a limit of 1,024, a prefix of 1,025 fails. The prefix is used up
            // by then, so a further read would begin inside the body.
            if (length == 0 || length > limit) return done(Unexpected(SceneFileError::invalidHeader()));
            self->readChecked(length, done);
        });
    }

    // A read of any requested size, larger ones failing before anything is received.
    void readChecked(std::uint64_t count, Completion<Bytes> done) {
        if (count > SceneFileChannel::chunkBytes) {
            deliver(done, Unexpected(SceneFileError::invalidHeader()));
            return;
        }
        read(static_cast<std::size_t>(count), std::move(done));
    }

    LANEndpoint endpoint;
    std::shared_ptr<Scheduler> scheduler;
    std::unique_ptr<QTcpSocket, DeleteLater> connection;
    std::function<void()> onClose;
    double timeout = 30.0;
    bool failsWhenWaiting = false;
    Bytes buffered;
    Phase phase = Phase::created;
    bool wasReady = false;
    std::shared_ptr<Operation> pending;
    std::size_t addressIndex = 0;
    std::shared_ptr<Cancellable> retry;
};

SceneFileSocket::SceneFileSocket(LANEndpoint endpoint, std::shared_ptr<Scheduler> scheduler)
    : impl_(std::make_shared<Impl>(std::move(endpoint), std::move(scheduler))) {
    impl_->attach();
}

SceneFileSocket::~SceneFileSocket() = default;

const LANEndpoint& SceneFileSocket::endpoint() const {
    return impl_->endpoint;
}

void SceneFileSocket::setOnClose(std::function<void()> onClose) {
    impl_->onClose = std::move(onClose);
}

double SceneFileSocket::timeout() const {
    return impl_->timeout;
}

void SceneFileSocket::setTimeout(double seconds) {
    impl_->timeout = seconds;
}

bool SceneFileSocket::failsWhenWaiting() const {
    return impl_->failsWhenWaiting;
}

void SceneFileSocket::setFailsWhenWaiting(bool fails) {
    impl_->failsWhenWaiting = fails;
}

void SceneFileSocket::start(Completion<void> done) {
    impl_->start(std::move(done));
}

void SceneFileSocket::read(std::int64_t count, Completion<Bytes> done) {
    // A negative count, taken as unsigned, is as much too large as any other.
    impl_->readChecked(static_cast<std::uint64_t>(count), std::move(done));
}

void SceneFileSocket::write(Bytes bytes, Completion<void> done) {
    impl_->write(std::move(bytes), std::move(done));
}

void SceneFileSocket::close() {
    // Before start() this just bars a later one; during an operation it ends that operation with
    // connectionClosed.
    impl_->cancelConnection();
}

std::optional<LANHostPortEndpoint> SceneFileSocket::remoteEndpoint() const {
    if (impl_->phase != Impl::Phase::open) return std::nullopt;
    const QTcpSocket& connection = *impl_->connection;
    if (connection.state() != QAbstractSocket::ConnectedState) return std::nullopt;
    return LANHostPortEndpoint{connection.peerAddress().toString().toStdString(), connection.peerPort()};
}

void SceneFileSocket::readMessageBody(std::size_t limit, Completion<Bytes> done) {
    impl_->readMessageBody(limit, std::move(done));
}

void SceneFileSocket::writeMessageBody(Expected<Bytes, SceneFileMessageError> body, MessageCompletion<void> done) {
    if (!body) {
        impl_->post([done, error = body.error()] { done(Unexpected(SceneFileTransferError{error})); });
        return;
    }
    if (body->size() > SceneFileChannel::maxMessageBytes) {
        impl_->post([done] { done(Unexpected(SceneFileTransferError{SceneFileError::invalidHeader()})); });
        return;
    }
    // The size limit above applies to the body alone; the framed bytes must still fit the one
    // chunk that write() accepts.
    impl_->write(SceneFileChannel::framed(*body), [done](Expected<void, SceneFileError> result) {
        if (!result) return done(Unexpected(SceneFileTransferError{result.error()}));
        done({});
    });
}

}  // namespace vesk
