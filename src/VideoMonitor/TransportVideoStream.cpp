#include "VideoMonitor/TransportVideoStream.hpp"

#include <utility>

namespace vesk {

TransportVideoStream::TransportVideoStream(std::shared_ptr<NearbyAuthorizationTransport> transport)
    : transport_(std::move(transport)) {}

Uuid TransportVideoStream::id() const {
    return transport_->id();
}

void TransportVideoStream::receive(ReceiveCompletion completion) {
    transport_->receive([completion = std::move(completion)](std::optional<Bytes> bytes, bool isComplete,
                                                             std::optional<NearbyAuthorizationTransportError> error) {
        std::optional<RemoteVideoStreamError> passed;
        if (error) passed = RemoteVideoStreamError{std::move(error->description)};
        completion(std::move(bytes), isComplete, std::move(passed));
    });
}

void TransportVideoStream::close() {
    transport_->close();
}

}  // namespace vesk
