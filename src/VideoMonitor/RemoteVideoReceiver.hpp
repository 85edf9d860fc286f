#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Uuid.hpp"
#include "VideoMonitor/RemoteVideoAuthorizedStream.hpp"
#include "VideoMonitor/VideoPacket.hpp"
#include "VideoMonitor/VideoPacketParser.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// The reading end of one phone's video connection: takes over the stream a
// video authorization granted, reads it chunk by chunk and reports each packet
// in order. Lives on the Qt main thread; read completions are brought there
// and do nothing once the receiver, the stream or the generation they were
// issued under is gone. One read is in flight at a time.
//
// Every stream arrives authorized: the receiver opens no connection of its own.
class RemoteVideoReceiver : public std::enable_shared_from_this<RemoteVideoReceiver> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    // The reason a stream ends with when its bytes break the packet format.
    static constexpr const char* protocolErrorReason = "Video protocol error";

    static std::shared_ptr<RemoteVideoReceiver> make();

    explicit RemoteVideoReceiver(MadeByMake);
    // Closes the stream it holds, without callbacks.
    ~RemoteVideoReceiver();
    RemoteVideoReceiver(const RemoteVideoReceiver&) = delete;
    RemoteVideoReceiver& operator=(const RemoteVideoReceiver&) = delete;

    // Called once per adopted stream, before its first packet.
    void setOnConnected(std::function<void()> handler);
    // Called once when the phone, an error or the parser ends the current stream,
    // and by disconnectAuthorizedStream; never by disconnect. The reason is
    // absent for an orderly end.
    void setOnDisconnected(std::function<void(std::optional<std::string> reason)> handler);
    void setOnPacket(std::function<void(const VideoPacket&)> handler);

    // Takes over the stream, first parsing `unconsumed`, the bytes the
    // authorization read past its own messages. False, changing nothing, when
    // the stream held has the same id; any other stream is closed silently.
    bool adopt(std::shared_ptr<RemoteVideoAuthorizedStream> stream, Bytes unconsumed);
    // Lets go of the stream, silently.
    void disconnect();
    // When this very stream is the one held: lets go of it as disconnect does,
    // then reports the reason. Otherwise nothing.
    void disconnectAuthorizedStream(const RemoteVideoAuthorizedStream& stream, std::optional<std::string> reason);
    std::optional<Uuid> authorizedStreamID() const;

private:
    void read();
    void readCompleted(const std::shared_ptr<RemoteVideoAuthorizedStream>& stream, std::uint64_t generation,
                       std::optional<Bytes> bytes, bool isComplete, std::optional<RemoteVideoStreamError> error);
    bool isCurrent(const RemoteVideoAuthorizedStream& stream, std::uint64_t generation) const;
    // Parses and reports; false when the stream ended (or was replaced) on the way.
    bool deliver(ByteView bytes, const RemoteVideoAuthorizedStream& stream, std::uint64_t generation);
    void end(std::optional<std::string> reason);

    std::function<void()> onConnected_;
    std::function<void(std::optional<std::string>)> onDisconnected_;
    std::function<void(const VideoPacket&)> onPacket_;
    std::shared_ptr<RemoteVideoAuthorizedStream> authorizedStream_;
    VideoPacketParser parser_;
    std::uint64_t generation_ = 0;
};

}  // namespace vesk
