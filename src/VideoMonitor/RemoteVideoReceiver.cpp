#include "VideoMonitor/RemoteVideoReceiver.hpp"

#include "ControllerCore/MainThread.hpp"

#include <QLoggingCategory>

#include <utility>

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(videoReceiverLog, "com.trellimond.veskcontroller.VideoReceiver")

}  // namespace

std::shared_ptr<RemoteVideoReceiver> RemoteVideoReceiver::make() {
    return std::make_shared<RemoteVideoReceiver>(MadeByMake{});
}

RemoteVideoReceiver::RemoteVideoReceiver(MadeByMake) {}

RemoteVideoReceiver::~RemoteVideoReceiver() {
    if (authorizedStream_) authorizedStream_->close();
}

void RemoteVideoReceiver::setOnConnected(std::function<void()> handler) {
    onConnected_ = std::move(handler);
}

void RemoteVideoReceiver::setOnDisconnected(std::function<void(std::optional<std::string>)> handler) {
    onDisconnected_ = std::move(handler);
}

void RemoteVideoReceiver::setOnPacket(std::function<void(const VideoPacket&)> handler) {
    onPacket_ = std::move(handler);
}

bool RemoteVideoReceiver::adopt(std::shared_ptr<RemoteVideoAuthorizedStream> stream, Bytes unconsumed) {
    if (!stream) return false;
    if (authorizedStream_ && authorizedStream_->id() == stream->id()) return false;
    // A handler may let go of the receiver.
    const auto self = shared_from_this();
    disconnect();
    ++generation_;
    authorizedStream_ = stream;
    const std::uint64_t generation = generation_;
    qCInfo(videoReceiverLog, "Video receiver adopted authorized stream %s", stream->id().upperText().c_str());

    if (const auto handler = onConnected_) handler();
    if (!isCurrent(*stream, generation)) return true;
    if (!unconsumed.empty() && !deliver(unconsumed, *stream, generation)) return true;
    read();
    return true;
}

void RemoteVideoReceiver::disconnect() {
    ++generation_;
    if (const auto stream = std::exchange(authorizedStream_, nullptr)) stream->close();
    parser_.reset();
}

void RemoteVideoReceiver::disconnectAuthorizedStream(const RemoteVideoAuthorizedStream& stream,
                                                     std::optional<std::string> reason) {
    if (authorizedStream_.get() != &stream || authorizedStream_->id() != stream.id()) return;
    const auto self = shared_from_this();
    disconnect();
    if (const auto handler = onDisconnected_) handler(std::move(reason));
}

std::optional<Uuid> RemoteVideoReceiver::authorizedStreamID() const {
    if (!authorizedStream_) return std::nullopt;
    return authorizedStream_->id();
}

void RemoteVideoReceiver::read() {
    const std::weak_ptr<RemoteVideoAuthorizedStream> weakStream = authorizedStream_;
    const std::uint64_t generation = generation_;
    authorizedStream_->receive([receiver = weak_from_this(), weakStream, generation](
                                   std::optional<Bytes> bytes, bool isComplete,
                                   std::optional<RemoteVideoStreamError> error) mutable {
        postToMainThread(std::move(receiver), [weakStream, generation, bytes = std::move(bytes), isComplete,
                                               error = std::move(error)](RemoteVideoReceiver& self) mutable {
            const auto stream = weakStream.lock();
            if (!stream) return;
            self.readCompleted(stream, generation, std::move(bytes), isComplete, std::move(error));
        });
    });
}

void RemoteVideoReceiver::readCompleted(const std::shared_ptr<RemoteVideoAuthorizedStream>& stream,
                                        std::uint64_t generation, std::optional<Bytes> bytes, bool isComplete,
                                        std::optional<RemoteVideoStreamError> error) {
    if (!isCurrent(*stream, generation)) return;
    const auto self = shared_from_this();
    if (bytes && !bytes->empty() && !deliver(*bytes, *stream, generation)) return;
    if (error) return end(std::move(error->description));
    if (isComplete) return end(std::nullopt);
    read();
}

bool RemoteVideoReceiver::isCurrent(const RemoteVideoAuthorizedStream& stream, std::uint64_t generation) const {
    return generation == generation_ && authorizedStream_.get() == &stream && authorizedStream_->id() == stream.id();
}

bool RemoteVideoReceiver::deliver(ByteView bytes, const RemoteVideoAuthorizedStream& stream,
                                  std::uint64_t generation) {
    auto packets = parser_.append(bytes);
    if (!packets) {
        qCWarning(videoReceiverLog, "Video receiver stream %s broke the packet format",
                  stream.id().upperText().c_str());
        end(protocolErrorReason);
        return false;
    }
    for (const VideoPacket& packet : *packets) {
        if (const auto handler = onPacket_) handler(packet);
        // A handler may have let go of the stream or taken another.
        if (!isCurrent(stream, generation)) return false;
    }
    return true;
}

void RemoteVideoReceiver::end(std::optional<std::string> reason) {
    const auto stream = std::exchange(authorizedStream_, nullptr);
    parser_.reset();
    if (stream) stream->close();
    if (const auto handler = onDisconnected_) handler(std::move(reason));
}

}  // namespace vesk
