#pragma once

#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSequenceMachine.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "support/ScriptedNearbyPhone.hpp"

#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

// The phone's side of nearby connections over real TCP, for tests. Listens on
// the loopback interface at ports the system picks, one for command
// connections and one for video connections, and runs the handshake of a
// ScriptedNearbyPhone on every connection it accepts; video connections bind
// to the sessions its command connections granted. After an accepted command
// result it writes the phone's first operator wire bytes: its hello frame.
//
// A connection whose handshake the phone accepted is handed to the authorized
// handler, when one is set, with its socket and whatever the controller wrote
// behind the handshake: the phone's later parts (its wire session, its video)
// take over there. Without a handler the server keeps the socket and collects
// what arrives. Lives on the Qt main thread; tests wait with waitUntil.
class ScriptedNearbyPhoneServer {
public:
    // How the phone treats the connections accepted from now on.
    enum class Conduct {
        // Answers as its script says.
        answer,
        // Reads the operator's hello, then ends the stream without a word.
        closeAfterHello,
        // Reads everything and never writes.
        stayMute,
    };

    // What became of one accepted connection.
    struct ConnectionRecord {
        NearbyAuthorizationSocketKind socketKind = NearbyAuthorizationSocketKind::command;
        ScriptedNearbyPhone::Connection::Stage stage = ScriptedNearbyPhone::Connection::Stage::waitingForHello;
        std::optional<NearbyAuthorizationCancellationReason> operatorCancelReason = std::nullopt;
        // Everything the controller wrote, handshake included, while the server held the socket.
        Bytes received = {};
        bool controllerClosed = false;
    };

    struct Authorized {
        NearbyAuthorizationSocketKind socketKind;
        std::unique_ptr<QTcpSocket> socket;
        // Written by the controller behind its last handshake frame.
        Bytes bytesAfterHandshake;
    };
    using AuthorizedHandler = std::function<void(Authorized)>;

    explicit ScriptedNearbyPhoneServer(std::string deviceID);
    // A phone that says this hello after an accepted command result; its
    // device id is the hello's.
    explicit ScriptedNearbyPhoneServer(WireHello hello);
    // The same, proving itself with the given key: a phone that comes back
    // after a restart keeps the key it had.
    ScriptedNearbyPhoneServer(WireHello hello, P256SigningIdentity key);
    ~ScriptedNearbyPhoneServer();
    ScriptedNearbyPhoneServer(const ScriptedNearbyPhoneServer&) = delete;
    ScriptedNearbyPhoneServer& operator=(const ScriptedNearbyPhoneServer&) = delete;

    // Both ports on 127.0.0.1; false when either cannot be bound.
    bool listen();
    LANHostPortEndpoint commandEndpoint() const;
    LANHostPortEndpoint videoEndpoint() const;

    // The hello the phone writes after an accepted command result, and its bytes on the wire.
    const WireHello& hello() const { return hello_; }
    Bytes helloFrame() const;

    // For connections accepted from now on. A command script's bytes after an
    // accepted result are replaced by the hello frame.
    void setScript(NearbyAuthorizationSocketKind socketKind, ScriptedNearbyPhoneScript script);
    void setConduct(Conduct conduct);
    void setAuthorizedHandler(AuthorizedHandler handler);

    ScriptedNearbyPhone& phone() { return phone_; }
    std::vector<ConnectionRecord> connections() const;
    // Waits until the condition holds of the connection with that index.
    bool waitUntilConnection(std::size_t index, const std::function<bool(const ConnectionRecord&)>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    struct Accepted;

    void accept(QTcpServer& server, NearbyAuthorizationSocketKind socketKind);
    void read(Accepted& accepted);

    ScriptedNearbyPhone phone_;
    WireHello hello_;
    QTcpServer commandServer_;
    QTcpServer videoServer_;
    ScriptedNearbyPhoneScript commandScript_;
    ScriptedNearbyPhoneScript videoScript_;
    Conduct conduct_ = Conduct::answer;
    AuthorizedHandler authorizedHandler_;
    std::vector<std::unique_ptr<Accepted>> accepted_;
};

}  // namespace vesk
