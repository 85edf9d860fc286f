/*
 * Accepts scene-file connections on loopback and takes each one through a small state machine:
 * challenge, header, file bytes, done byte, then whatever follows. Every connection gets a Session
 * with its working state and a Connection with what tests read, both kept until the receiver is
 * destroyed. Arriving bytes gather in the session's inbox and are consumed stage by stage, so it
 * does not matter how TCP splits them. One flag shared by the sessions marks a transfer under way
 * and makes later connections busy until its holder disconnects.
 */
#include "support/SceneFileTestReceiver.hpp"

#include "OperatorTrust/TrustRandomness.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <algorithm>
#include <stdexcept>

namespace vesk {
namespace {

Bytes randomBytes(std::size_t count) {
    SystemTrustRandomness randomness;
    return randomness.randomBytes(static_cast<int>(count)).value();
}

void write(QTcpSocket& socket, const Bytes& bytes) {
    socket.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

template <typename Message>
void writeMessage(QTcpSocket& socket, const Message& message) {
    write(socket, SceneFileChannel::framed(message.encoded().value()));
}

}  // namespace

SceneFileTestReceiver::SceneFileTestReceiver(std::string deviceID) : SceneFileTestReceiver(std::move(deviceID), {}) {}

SceneFileTestReceiver::SceneFileTestReceiver(std::string deviceID, Behaviour behaviour)
    : deviceID_(std::move(deviceID)), behaviour_(std::move(behaviour)) {
    // Keeps an application-wide or system proxy from being applied to the loopback listener.
    server_.setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system pick a free port, so several receivers can run side by side; tests
    // learn the number from port().
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on loopback");
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
}

// The sockets are children of server_, which is destroyed after sessions_ and connections_ because
// members go in reverse order of declaration. A socket closing at that point could still emit
// disconnected, and its handler would touch a session that is already gone, so the handlers are
// cut off first.
SceneFileTestReceiver::~SceneFileTestReceiver() {
    QObject::disconnect(&server_, nullptr, nullptr, nullptr);
    for (auto& session : sessions_) QObject::disconnect(session.socket, nullptr, nullptr, nullptr);
}

std::uint16_t SceneFileTestReceiver::port() const {
    return server_.serverPort();
}

void SceneFileTestReceiver::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Both containers are deques because emplace_back leaves references to existing elements
        // valid. The record pointer and the session captured by the handlers below rely on that; a
        // vector would move them when it grows.
        Connection& record = connections_.emplace_back();
        Session& session = sessions_.emplace_back();
        session.socket = socket;
        session.record = &record;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, &session] { received(session); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, &session] {
            // Bytes still buffered at the close are handled first, so the record is complete by
            // the time closedBySender turns true.
            received(session);
            session.record->closedBySender = true;
            // Only the session that holds the transfer frees the flag; a connection that was told
            // busy can close without letting a third one in.
            if (session.holdsTransfer) transferUnderWay_ = false;
            session.holdsTransfer = false;
        });

        using Opening = Behaviour::Opening;
        // The flag matters for the ready opening alone: a shortNonce receiver challenges each
        // connection even while another is open.
        const bool busy =
            behaviour_.opening == Opening::busy || (behaviour_.opening == Opening::ready && transferUnderWay_);
        if (behaviour_.opening == Opening::silent) {
            session.stage = Stage::silent;
        } else if (busy) {
            writeMessage(*socket, SceneFileChannel::Challenge{"busy", std::nullopt});
            writeMessage(*socket, behaviour_.busyReply);
            session.stage = Stage::trailing;
        } else {
            const bool shortNonce = behaviour_.opening == Opening::shortNonce;
            session.nonce = randomBytes(shortNonce ? 16 : SceneFileChannel::nonceBytes);
            writeMessage(*socket, SceneFileChannel::Challenge{"ready", session.nonce});
            // The transfer counts as under way from the challenge on, before any header arrives,
            // and stays so after a failure or a finished file until the sender disconnects.
            session.holdsTransfer = true;
            transferUnderWay_ = true;
        }
    }
}

// A return means the stage needs more bytes; a break only leaves the switch, so the loop goes on
// with the new stage and the rest of the inbox. A header, file and done byte that arrive together
// are thus handled in one call.
void SceneFileTestReceiver::received(Session& session) {
    const QByteArray data = session.socket->readAll();
    session.inbox.insert(session.inbox.end(), data.begin(), data.end());
    Connection& record = *session.record;
    Bytes& inbox = session.inbox;
    for (;;) {
        switch (session.stage) {
            case Stage::silent:
            case Stage::trailing:
                record.trailing.insert(record.trailing.end(), inbox.begin(), inbox.end());
                inbox.clear();
                return;
            case Stage::awaitingHeader: {
                if (inbox.size() < 4) return;
                // The length is big-endian. The bytes 0, 0, 1, 44 give 256 + 44 = 300, so the
                // header is complete once the inbox holds 304 bytes.
                const std::size_t length = (std::size_t{inbox[0]} << 24) | (std::size_t{inbox[1]} << 16) |
                                           (std::size_t{inbox[2]} << 8) | std::size_t{inbox[3]};
                // Checked before waiting for the body, so a bad length is refused at once. The
                // prefix stays in the inbox and ends up in trailing.
                if (length == 0 || length > SceneFileChannel::maxMessageBytes) {
                    sendFailure(session, SceneFileError::invalidHeader());
                    break;
                }
                if (inbox.size() < 4 + length) return;
                const Bytes body(inbox.begin() + 4, inbox.begin() + 4 + static_cast<std::ptrdiff_t>(length));
                inbox.erase(inbox.begin(), inbox.begin() + 4 + static_cast<std::ptrdiff_t>(length));
                auto header = SceneFileChannel::Header::decode(body);
                if (!header) {
                    sendFailure(session, SceneFileError::invalidHeader());
                    break;
                }
                // Recorded before validation, so a test can also inspect a header that was
                // refused. A body that does not decode leaves both header and headerError empty.
                record.header = *header;
                if (auto checked =
                        header->validate(deviceID_, session.nonce, SceneFileChannel::KindRegistry::standard());
                    !checked) {
                    record.headerError = checked.error();
                    sendFailure(session, checked.error());
                    break;
                }
                send(session, behaviour_.offerReply);
                // After any other reply the sender should stop; file bytes it sends regardless
                // land in trailing, where a test can see them.
                session.stage = behaviour_.offerReply.state == "ready" ? Stage::receivingFile : Stage::trailing;
                break;
            }
            case Stage::receivingFile: {
                // Takes no more than the file still lacks. With byteLength 10, 7 bytes stored and
                // 5 in the inbox, it takes 3; of the 2 left, the first is the done byte.
                const auto wanted = static_cast<std::size_t>(record.header->byteLength) - record.file.size();
                const auto taken = static_cast<std::ptrdiff_t>(std::min(wanted, inbox.size()));
                record.file.insert(record.file.end(), inbox.begin(), inbox.begin() + taken);
                inbox.erase(inbox.begin(), inbox.begin() + taken);
                if (record.file.size() < static_cast<std::size_t>(record.header->byteLength)) return;
                session.stage = Stage::awaitingDone;
                break;
            }
            case Stage::awaitingDone:
                if (inbox.empty()) return;
                // The done byte is kept as the first byte of trailing, so a test can check its
                // value; here any value completes the file.
                record.trailing.push_back(inbox.front());
                inbox.erase(inbox.begin());
                if (NearbyAuthorizationDigest::sha256(record.file) != record.header->sha256) {
                    sendFailure(session, SceneFileError::digestMismatch());
                    break;
                }
                for (const auto& reply : behaviour_.finalReplies) send(session, reply);
                session.stage = Stage::trailing;
                break;
        }
    }
}

void SceneFileTestReceiver::send(Session& session, const SceneFileChannel::Reply& reply) {
    writeMessage(*session.socket, reply);
}

// Leaves the socket open and moves to trailing, so the loop in received() records whatever the
// sender still sends after the failure.
void SceneFileTestReceiver::sendFailure(Session& session, const SceneFileError& error) {
    send(session, SceneFileChannel::Reply{"failed", std::nullopt, error.replyReason(), std::nullopt});
    session.stage = Stage::trailing;
}

}  // namespace vesk
