#include "ControllerCore/Nearby/LANFramedChannel.hpp"

#include "ControllerCore/MainThread.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireRole.hpp"

#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace vesk {

namespace {

// Decoded bytes are dropped from the front of the buffer once there are at
// least this many of them, so that taking a frame off never moves the rest.
constexpr std::size_t compactionThreshold = LANFramedChannel::maximumReadLength;

WireError undecodableError(const WireFrameDecodingError& error) {
    if (const auto* wireError = std::get_if<WireError>(&error)) return *wireError;
    // A body that reads as canonical JSON but not as its frame's record.
    return WireError::NonCanonical{};
}

}  // namespace

std::shared_ptr<LANFramedChannel> LANFramedChannel::make(std::shared_ptr<LANConnection> connection,
                                                         WireTableSet wireTables, Bytes unconsumedSuffix) {
    return std::make_shared<LANFramedChannel>(MadeByMake{}, std::move(connection), std::move(wireTables),
                                              std::move(unconsumedSuffix));
}

LANFramedChannel::LANFramedChannel(MadeByMake, std::shared_ptr<LANConnection> connection, WireTableSet wireTables,
                                   Bytes unconsumedSuffix)
    : connection_(std::move(connection)), wireTables_(std::move(wireTables)), buffer_(std::move(unconsumedSuffix)) {}

LANFramedChannel::~LANFramedChannel() {
    if (!closed_) connection_->cancel();
}

LinkEventHandler LANFramedChannel::onEvent() const {
    return onEvent_ ? *onEvent_ : LinkEventHandler{};
}

void LANFramedChannel::setOnEvent(LinkEventHandler handler) {
    // A closed channel delivers nothing, so it keeps no handler either.
    if (closed_ || !handler) {
        onEvent_.reset();
        return;
    }
    onEvent_ = std::make_shared<const LinkEventHandler>(std::move(handler));
}

void LANFramedChannel::start() {
    if (started_ || closed_) return;
    started_ = true;
    // A handler may let go of the channel from inside a delivery.
    const auto self = shared_from_this();
    deliverBuffered();
    if (!closed_) read();
}

bool LANFramedChannel::send(const WireFrame& frame) {
    if (closed_) return false;
    auto bytes = WireCodec::encodeFramedWithTables(frame, wireTables_);
    if (!bytes) return false;
    write(std::move(*bytes));
    return true;
}

bool LANFramedChannel::sendFramed(const WireFrame& frame, Bytes framed) {
    // Extension frames are checked against this link's tables as well, which
    // the caller's encoding did not do.
    const WireFrameType type = frame.type();
    if (type == WireFrameType::extCommandRequest || type == WireFrameType::extState) return send(frame);
    if (closed_) return false;
    write(std::move(framed));
    return true;
}

void LANFramedChannel::write(Bytes bytes) {
    connection_->send(std::move(bytes), [channel = weak_from_this()](std::optional<LANConnectionError> error) {
        if (!error) return;
        runOnMainThread(channel, [](LANFramedChannel& self) { self.close(sendFailedReason); });
    });
}

void LANFramedChannel::cancel() {
    if (closed_) return;
    finish();
}

bool LANFramedChannel::hasUnreadInput() const {
    return !closed_ && connection_->hasUnreadInput();
}

void LANFramedChannel::read() {
    connection_->receive(1, maximumReadLength,
                         [channel = weak_from_this()](std::optional<Bytes> content, bool isComplete,
                                                      std::optional<LANConnectionError> error) mutable {
                             // The connection never completes inside the call that asked, so a completion
                             // already on the main thread needs no further hop.
                             runOnMainThread(std::move(channel),
                                             [content = std::move(content), isComplete,
                                              error = std::move(error)](LANFramedChannel& self) mutable {
                                                 self.readCompleted(std::move(content), isComplete, std::move(error));
                                             });
                         });
}

void LANFramedChannel::readCompleted(std::optional<Bytes> content, bool isComplete,
                                     std::optional<LANConnectionError> error) {
    if (closed_) return;
    if (content && !content->empty()) {
        append(std::move(*content));
        deliverBuffered();
        if (closed_) return;
    }
    if (error) return close(error->description);
    if (isComplete) return close(std::nullopt);
    read();
}

void LANFramedChannel::append(Bytes content) {
    if (consumed_ == buffer_.size()) {
        buffer_ = std::move(content);
        consumed_ = 0;
        return;
    }
    if (consumed_ >= compactionThreshold) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), content.begin(), content.end());
}

void LANFramedChannel::deliverBuffered() {
    while (!closed_) {
        auto decoded =
            WireCodec::decodeFramedWithTables(ByteView(buffer_).subspan(consumed_), WireRole::phone, wireTables_);
        if (!decoded) {
            const WireError error = undecodableError(decoded.error());
            const auto handler = finish();
            if (handler) (*handler)(LinkEvent::undecodable(error));
            return;
        }
        if (!*decoded) return;
        consumed_ += (*decoded)->byteCount;
        // Held here: the handler may replace or clear itself while it runs.
        if (const auto handler = onEvent_) (*handler)(LinkEvent::frame(std::move((*decoded)->frame)));
    }
}

void LANFramedChannel::close(std::optional<std::string> reason) {
    if (closed_) return;
    const auto handler = finish();
    if (handler) (*handler)(LinkEvent::closed(std::move(reason)));
}

std::shared_ptr<const LinkEventHandler> LANFramedChannel::finish() {
    closed_ = true;
    connection_->cancel();
    return std::exchange(onEvent_, nullptr);
}

}  // namespace vesk
