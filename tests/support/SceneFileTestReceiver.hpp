#pragma once

#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"
#include "ControllerCore/SceneTransfer/SceneFileError.hpp"
#include "Foundation/Bytes.hpp"

#include <QTcpServer>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;

namespace vesk {

// A phone's scene-transfer listener on the loopback interface: it issues challenges, checks each header as a phone
// does, takes the file and answers as its behaviour says, and records what every sender sent. While one transfer
// is under way, a second connection is told the receiver is busy. Lives on the Qt main thread.
class SceneFileTestReceiver {
public:
    struct Behaviour {
        enum class Opening {
            ready,       // "ready" with a fresh 32-byte nonce, or "busy" while another transfer is under way
            busy,        // "busy" in any case
            shortNonce,  // "ready" with a 16-byte nonce
            silent,      // nothing at all
        };
        Opening opening = Opening::ready;
        // Follows every "busy" challenge.
        SceneFileChannel::Reply busyReply{"failed", std::nullopt, SceneFileChannel::FailureReason::busy, std::nullopt};
        // The answer to a header that passes its checks; a header that fails them gets a failure reply naming the
        // error's reason.
        SceneFileChannel::Reply offerReply{"ready", std::nullopt, std::nullopt, std::nullopt};
        // Sent once the file and the done byte are in and the file matches its digest; empty: silence.
        std::vector<SceneFileChannel::Reply> finalReplies{{"opened", std::nullopt, std::nullopt, std::nullopt}};
    };

    // What one connection brought.
    struct Connection {
        std::optional<SceneFileChannel::Header> header;
        std::optional<SceneFileError> headerError;
        Bytes file;
        // Everything after the file, or after a refusing or failing reply.
        Bytes trailing;
        bool closedBySender = false;
    };

    explicit SceneFileTestReceiver(std::string deviceID);
    SceneFileTestReceiver(std::string deviceID, Behaviour behaviour);
    ~SceneFileTestReceiver();
    SceneFileTestReceiver(const SceneFileTestReceiver&) = delete;
    SceneFileTestReceiver& operator=(const SceneFileTestReceiver&) = delete;

    std::uint16_t port() const;
    Behaviour& behaviour() { return behaviour_; }
    const std::deque<Connection>& connections() const { return connections_; }

private:
    enum class Stage { awaitingHeader, receivingFile, awaitingDone, trailing, silent };
    struct Session {
        QTcpSocket* socket = nullptr;
        Connection* record = nullptr;
        Stage stage = Stage::awaitingHeader;
        Bytes nonce;
        Bytes inbox;
        bool holdsTransfer = false;
    };

    void accept();
    void received(Session& session);
    void send(Session& session, const SceneFileChannel::Reply& reply);
    void sendFailure(Session& session, const SceneFileError& error);

    std::string deviceID_;
    Behaviour behaviour_;
    QTcpServer server_;
    std::deque<Connection> connections_;
    std::deque<Session> sessions_;
    bool transferUnderWay_ = false;
};

}  // namespace vesk
