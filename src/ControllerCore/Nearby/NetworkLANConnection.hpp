#pragma once

#include "ControllerCore/Nearby/LANConnection.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QTcpSocket;

namespace vesk {

// The live LANConnection: a QTcpSocket with no-delay set, living on the Qt main
// thread whatever thread makes or calls it. Calls are carried to the main
// thread in the order they were made; handlers and completions run there.
//
// A service endpoint is dialled at its addresses in order until one answers.
// A connect that is refused, finds no route or no host, or times out ends in
// waiting; other errors end in failed. The peer ending the stream is not a failure: reads drain what came
// and then report the end, and sends fail from then on.
class NetworkLANConnection final : public LANConnection, public std::enable_shared_from_this<NetworkLANConnection> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    static std::shared_ptr<NetworkLANConnection> make(LANEndpoint endpoint);

    NetworkLANConnection(MadeByMake, LANEndpoint endpoint);
    ~NetworkLANConnection() override;
    NetworkLANConnection(const NetworkLANConnection&) = delete;
    NetworkLANConnection& operator=(const NetworkLANConnection&) = delete;

    const LANEndpoint& endpoint() const override;
    std::optional<LANConnectionPath> currentPath() const override;
    void setStateUpdateHandler(StateUpdateHandler handler) override;
    void start() override;
    void send(Bytes content, SendCompletion completion) override;
    void receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion completion) override;
    void cancel() override;
    bool hasUnreadInput() const override;

private:
    // Waiting and failed are both `unusable`: neither goes anywhere but to cancelled.
    enum class Phase { setup, preparing, ready, unusable, cancelled };

    struct PendingReceive {
        std::size_t minimumLength;
        std::size_t maximumLength;
        ReceiveCompletion completion;
    };
    struct PendingSend {
        Bytes content;
        SendCompletion completion;
    };
    // A send handed to the socket, done once the socket wrote up to `end`.
    struct WrittenSend {
        std::uint64_t end;
        SendCompletion completion;
    };
    struct DeleteSoon {
        void operator()(QObject* object) const;
    };

    void onMainThread(std::function<void()> work);
    void connectToNextAddress();
    void socketConnected(QTcpSocket* socket);
    void socketFailed(QTcpSocket* socket);
    void socketDisconnected(QTcpSocket* socket);
    void socketWrote(QTcpSocket* socket, std::int64_t count);
    void write(PendingSend send);
    void acknowledgeWritten();
    void serveReceives();
    void serveQueuedReceives();
    void stop(Phase phase, const LANConnectionState& state, LANConnectionError error);
    void failPending(const LANConnectionError& error);
    void report(const LANConnectionState& state);

    const LANEndpoint endpoint_;

    // Guards what other threads read or replace; everything below it belongs
    // to the main thread.
    mutable std::mutex mutex_;
    StateUpdateHandler stateUpdateHandler_;
    std::optional<LANConnectionPath> currentPath_;
    // Reads asked for and not yet carried to the main thread.
    std::atomic<int> receivesOnTheWay_{0};

    Phase phase_ = Phase::setup;
    std::size_t nextAddress_ = 0;
    std::unique_ptr<QTcpSocket, DeleteSoon> socket_;
    // Why operations fail once the connection ended, or once the peer did.
    std::optional<LANConnectionError> endError_;
    bool peerEnded_ = false;
    std::deque<PendingSend> unsent_;
    std::deque<WrittenSend> unwritten_;
    std::uint64_t handedToSocket_ = 0;
    std::uint64_t writtenBySocket_ = 0;
    std::deque<PendingReceive> receives_;
    // Inside serveReceives, whose loop serves a read asked for meanwhile.
    bool serving_ = false;
};

}  // namespace vesk
