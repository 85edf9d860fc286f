#pragma once

#include "ControllerCore/Nearby/LANConnection.hpp"
#include "Foundation/Uuid.hpp"
#include "OperatorAuthorization/NearbyAuthorizationTransport.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace vesk {

// The transport's own refusals; connection errors pass through as they came.
enum class LANAuthorizationTransportError { readAlreadyOutstanding, closed };

// The case's name, which is the description the refusal travels with.
std::string describe(LANAuthorizationTransportError error);

// The raw byte view of one LAN connection for the nearby authorization (and,
// after a video grant, for the video stream): send, one read at a time, close.
// Safe to call from any thread. Completions run on the connection's thread, or,
// for the transport's own refusals, later on a shared worker thread: never on
// the caller's stack.
class LANAuthorizationTransport final : public NearbyAuthorizationTransport,
                                        public std::enable_shared_from_this<LANAuthorizationTransport> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    // Reads are at most this long; the video stream is read through the same limit.
    static constexpr std::size_t maximumReadLength = 262144;

    static std::shared_ptr<LANAuthorizationTransport> make(std::shared_ptr<LANConnection> connection);

    LANAuthorizationTransport(MadeByMake, std::shared_ptr<LANConnection> connection);

    Uuid id() const override;
    void send(Bytes bytes, SendCompletion completion) override;
    void receive(ReceiveCompletion completion) override;
    // Cancels the connection, once. A read in flight is left to the connection.
    void close() override;

private:
    const Uuid id_;
    const std::shared_ptr<LANConnection> connection_;
    // Guards the two flags; never held while calling the connection or a completion.
    std::mutex lock_;
    bool closed_ = false;
    bool hasOutstandingRead_ = false;
};

}  // namespace vesk
