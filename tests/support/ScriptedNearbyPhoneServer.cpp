/*
 * Accepts loopback connections on two TCP servers and runs one scripted handshake over each. A new
 * connection becomes an Accepted entry that owns the socket and copies the script and conduct of
 * that moment; its readyRead signal then feeds read, which passes the bytes to the handshake and
 * writes back the answer. Once the handshake is accepted, the socket leaves for the authorized
 * handler if one is set, while the entry stays behind as a record.
 */
#include "support/ScriptedNearbyPhoneServer.hpp"

#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/QtWait.hpp"

#include <QHostAddress>
#include <QNetworkProxy>

#include <stdexcept>
#include <utility>

namespace vesk {

using Stage = ScriptedNearbyPhone::Connection::Stage;

// Held by pointer, because the socket's signal handlers keep its address while the list of entries
// grows. The socket is null once the authorized handler has taken it; the entry itself stays, so
// connection indexes do not shift.
struct ScriptedNearbyPhoneServer::Accepted {
    std::unique_ptr<QTcpSocket> socket;
    ScriptedNearbyPhone::Connection connection;
    Conduct conduct;
    ConnectionRecord record;
};

ScriptedNearbyPhoneServer::ScriptedNearbyPhoneServer(std::string deviceID)
    : ScriptedNearbyPhoneServer(WireHello::make(WireRole::phone, std::move(deviceID), "Loopback phone",
                                                std::string(WirePlatform::ios), "1.0", {}, std::nullopt,
                                                WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion())) {}

// The phone is declared before the hello, so the device id is read before the hello is moved from.
ScriptedNearbyPhoneServer::ScriptedNearbyPhoneServer(WireHello hello)
    : phone_(hello.deviceId), hello_(std::move(hello)) {
    // Covers a server whose script is never set: the default command script then carries the hello
    // too.
    commandScript_.bytesAfterAcceptedResult = helloFrame();
}

ScriptedNearbyPhoneServer::ScriptedNearbyPhoneServer(WireHello hello, P256SigningIdentity key)
    : phone_(hello.deviceId, std::move(key)), hello_(std::move(hello)) {
    commandScript_.bytesAfterAcceptedResult = helloFrame();
}

ScriptedNearbyPhoneServer::~ScriptedNearbyPhoneServer() {
    // The sockets' signals point here; stop them before anything goes.
    for (const auto& accepted : accepted_) {
        // Deleting a socket that is still connected emits disconnected, and by then the record
        // that handler writes to would be gone.
        if (accepted->socket) accepted->socket->disconnect();
    }
}

bool ScriptedNearbyPhoneServer::listen() {
    for (QTcpServer* server : {&commandServer_, &videoServer_}) {
        server->setProxy(QNetworkProxy::NoProxy);
        if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0)) return false;
    }
    QObject::connect(&commandServer_, &QTcpServer::newConnection,
                     [this] { accept(commandServer_, NearbyAuthorizationSocketKind::command); });
    QObject::connect(&videoServer_, &QTcpServer::newConnection,
                     [this] { accept(videoServer_, NearbyAuthorizationSocketKind::video); });
    return true;
}

LANHostPortEndpoint ScriptedNearbyPhoneServer::commandEndpoint() const {
    return {commandServer_.serverAddress().toString().toStdString(), commandServer_.serverPort()};
}

LANHostPortEndpoint ScriptedNearbyPhoneServer::videoEndpoint() const {
    return {videoServer_.serverAddress().toString().toStdString(), videoServer_.serverPort()};
}

Bytes ScriptedNearbyPhoneServer::helloFrame() const {
    auto frame = WireCodec::encodeFramed(WireFrame{WireFrame::Hello{hello_}});
    if (!frame) throw std::logic_error("the codec refuses the phone's hello");
    return std::move(*frame);
}

void ScriptedNearbyPhoneServer::setScript(NearbyAuthorizationSocketKind socketKind, ScriptedNearbyPhoneScript script) {
    if (socketKind == NearbyAuthorizationSocketKind::command) {
        script.bytesAfterAcceptedResult = helloFrame();
        commandScript_ = std::move(script);
    } else {
        videoScript_ = std::move(script);
    }
}

void ScriptedNearbyPhoneServer::setConduct(Conduct conduct) {
    conduct_ = conduct;
}

void ScriptedNearbyPhoneServer::setAuthorizedHandler(AuthorizedHandler handler) {
    authorizedHandler_ = std::move(handler);
}

std::vector<ScriptedNearbyPhoneServer::ConnectionRecord> ScriptedNearbyPhoneServer::connections() const {
    std::vector<ConnectionRecord> records;
    for (const auto& accepted : accepted_) {
        ConnectionRecord record = accepted->record;
        record.stage = accepted->connection.stage();
        record.operatorCancelReason = accepted->connection.operatorCancelReason();
        records.push_back(std::move(record));
    }
    return records;
}

bool ScriptedNearbyPhoneServer::waitUntilConnection(std::size_t index,
                                                    const std::function<bool(const ConnectionRecord&)>& condition,
                                                    std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            const auto records = connections();
            // An index not reached yet counts as unmet: with one connection, index 1 gives 1 < 1,
            // and the wait goes on until a second one arrives or time runs out.
            return index < records.size() && condition(records[index]);
        },
        timeout);
}

void ScriptedNearbyPhoneServer::accept(QTcpServer& server, NearbyAuthorizationSocketKind socketKind) {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // The server is the socket's parent and would delete it as well; the entry, and later the
        // handler, must be its only owner.
        socket->setParent(nullptr);
        const ScriptedNearbyPhoneScript& script =
            socketKind == NearbyAuthorizationSocketKind::command ? commandScript_ : videoScript_;
        auto accepted = std::unique_ptr<Accepted>(new Accepted{std::unique_ptr<QTcpSocket>(socket),
                                                               phone_.connect(socketKind, script), conduct_,
                                                               ConnectionRecord{socketKind}});
        Accepted* raw = accepted.get();
        QObject::connect(socket, &QTcpSocket::readyRead, [this, raw] { read(*raw); });
        QObject::connect(socket, &QTcpSocket::disconnected, [raw] { raw->record.controllerClosed = true; });
        // Stored before the first read, so that a handler called from it already finds this
        // connection in connections().
        accepted_.push_back(std::move(accepted));
        // Bytes may have come with the connection.
        read(*raw);
    }
}

void ScriptedNearbyPhoneServer::read(Accepted& accepted) {
    if (!accepted.socket) return;
    const QByteArray chunk = accepted.socket->readAll();
    if (chunk.isEmpty()) return;
    const Bytes bytes(chunk.begin(), chunk.end());
    accepted.record.received.insert(accepted.record.received.end(), bytes.begin(), bytes.end());
    switch (accepted.conduct) {
        case Conduct::closeAfterHello:
            // The handshake never sees these bytes, so the recorded stage stays waitingForHello.
            accepted.socket->disconnectFromHost();
            return;
        case Conduct::stayMute:
            // The handshake still advances and its stage can be watched; only the answer is thrown
            // away.
            accepted.connection.receive(bytes);
            return;
        case Conduct::answer:
            break;
    }
    // Comparing the stage before and after finds the one read that completes the handshake, so the
    // handler is called at most once per connection.
    const Stage before = accepted.connection.stage();
    const Bytes answer = accepted.connection.receive(bytes);
    if (!answer.empty()) {
        accepted.socket->write(reinterpret_cast<const char*>(answer.data()), static_cast<qint64>(answer.size()));
        accepted.socket->flush();
    }
    if (before != Stage::accepted && accepted.connection.stage() == Stage::accepted && authorizedHandler_) {
        // Takes the server's own handlers off first, so later bytes and the close reach only the
        // new owner and no longer change the record.
        accepted.socket->disconnect();
        authorizedHandler_(Authorized{accepted.record.socketKind, std::move(accepted.socket),
                                      accepted.connection.bytesAfterHandshake()});
    }
}

}  // namespace vesk
