#pragma once

#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"
#include "ControllerCore/SceneTransfer/SceneFileError.hpp"
#include "ControllerCore/SceneTransfer/SceneFileTransferError.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// One TCP connection of a scene-file transfer, as a few operations that each end in a result or a SceneFileError
// within a time-out: connect, read exactly n bytes, write one buffer, read or write one length-prefixed message.
//
// Lives on the Qt main thread; the owner makes one call at a time. Completions always run later from the event
// loop, never inside the call that started them, and never after the socket was destroyed. Destroying the socket
// drops the connection without calling anything.
class SceneFileSocket {
public:
    template <typename T>
    using Completion = std::function<void(Expected<T, SceneFileError>)>;
    template <typename T>
    using MessageCompletion = std::function<void(Expected<T, SceneFileTransferError>)>;

    // Nothing is started. A service endpoint is reached through its resolved addresses, in their order.
    SceneFileSocket(LANEndpoint endpoint, std::shared_ptr<Scheduler> scheduler);
    ~SceneFileSocket();
    SceneFileSocket(const SceneFileSocket&) = delete;
    SceneFileSocket& operator=(const SceneFileSocket&) = delete;

    const LANEndpoint& endpoint() const;

    // Called each time the connection fails or is cancelled after it was ready.
    void setOnClose(std::function<void()> onClose);
    // Seconds allowed to a start, to each receive and to each write; read when the operation starts.
    double timeout() const;
    void setTimeout(double seconds);
    // Whether a connection that cannot be made now ends the start at once with unreachable. Otherwise it is
    // tried again every second until the time-out.
    bool failsWhenWaiting() const;
    void setFailsWhenWaiting(bool fails);

    void start(Completion<void> done);
    // Exactly count bytes; at most one chunk (262,144 bytes) at a time.
    void read(std::int64_t count, Completion<Bytes> done);
    // At most one chunk; done once the system took every byte.
    void write(Bytes bytes, Completion<void> done);
    void close();

    template <typename Message>
    void readMessage(std::size_t limit, MessageCompletion<Message> done) {
        readMessageBody(limit, [done = std::move(done)](Expected<Bytes, SceneFileError> body) {
            if (!body) return done(Unexpected(SceneFileTransferError{body.error()}));
            auto message = Message::decode(*body);
            if (!message) return done(Unexpected(SceneFileTransferError{message.error()}));
            done(std::move(*message));
        });
    }

    template <typename Message>
    void writeMessage(const Message& message, MessageCompletion<void> done) {
        writeMessageBody(message.encoded(), std::move(done));
    }

    // The address and port the connection reached, once it is open.
    std::optional<LANHostPortEndpoint> remoteEndpoint() const;

private:
    void readMessageBody(std::size_t limit, Completion<Bytes> done);
    void writeMessageBody(Expected<Bytes, SceneFileMessageError> body, MessageCompletion<void> done);

    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace vesk
