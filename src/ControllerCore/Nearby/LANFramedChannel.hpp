#pragma once

#include "ControllerCore/Link/LinkChannel.hpp"
#include "ControllerCore/Nearby/LANConnection.hpp"
#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// The link to a nearby phone over its authorized TCP command connection: each
// frame a 4-byte big-endian length of 1 to 32768 and that many bytes of
// canonical JSON. Lives on the Qt main thread; the connection's completions are
// brought there and hold the channel only weakly.
//
// A length no frame may have ends the channel as soon as its 4 bytes are in,
// before any of its body is read. A frame that does not decode ends it too:
// the stream is never resynchronised.
class LANFramedChannel final : public LinkChannel, public std::enable_shared_from_this<LANFramedChannel> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    static constexpr std::size_t maximumReadLength = 65536;
    // The reason of the close that a failed write causes.
    static constexpr const char* sendFailedReason = "The device's connection failed while sending.";

    // `unconsumedSuffix` is what came in behind the authorization result: the
    // start of the frame stream. Nothing is read or delivered before `start`.
    static std::shared_ptr<LANFramedChannel> make(std::shared_ptr<LANConnection> connection, WireTableSet wireTables,
                                                  Bytes unconsumedSuffix);

    LANFramedChannel(MadeByMake, std::shared_ptr<LANConnection> connection, WireTableSet wireTables,
                     Bytes unconsumedSuffix);
    // A channel let go of while open takes its connection down with it.
    ~LANFramedChannel() override;
    LANFramedChannel(const LANFramedChannel&) = delete;
    LANFramedChannel& operator=(const LANFramedChannel&) = delete;

    LinkEventHandler onEvent() const override;
    void setOnEvent(LinkEventHandler handler) override;
    void start() override;
    bool send(const WireFrame& frame) override;
    bool sendFramed(const WireFrame& frame, Bytes framed) override;
    void cancel() override;
    bool hasUnreadInput() const override;

private:
    void read();
    void write(Bytes bytes);
    void readCompleted(std::optional<Bytes> content, bool isComplete, std::optional<LANConnectionError> error);
    void append(Bytes content);
    void deliverBuffered();
    void close(std::optional<std::string> reason);
    // Marks the channel closed and cancels the connection; the handler that
    // was installed, for one last event.
    std::shared_ptr<const LinkEventHandler> finish();

    // Shared so that a delivery keeps the handler it runs alive while that
    // handler replaces or clears itself.
    std::shared_ptr<const LinkEventHandler> onEvent_;
    const std::shared_ptr<LANConnection> connection_;
    const WireTableSet wireTables_;
    // Received and not yet decoded from `consumed_` on. Frames are taken off
    // by moving `consumed_`; the front is dropped only when it has grown large.
    Bytes buffer_;
    std::size_t consumed_ = 0;
    bool started_ = false;
    bool closed_ = false;
};

}  // namespace vesk
