#pragma once

#include "OperatorAuthorization/NearbyAuthorizationTransport.hpp"
#include "VideoMonitor/RemoteVideoAuthorizedStream.hpp"

#include <memory>

namespace vesk {

// The transport a video authorization ran over, read on as the video stream
// once the phone granted it: same id, same reads, same close. Nothing is ever
// sent on it again.
class TransportVideoStream final : public RemoteVideoAuthorizedStream {
public:
    explicit TransportVideoStream(std::shared_ptr<NearbyAuthorizationTransport> transport);

    Uuid id() const override;
    void receive(ReceiveCompletion completion) override;
    void close() override;

private:
    const std::shared_ptr<NearbyAuthorizationTransport> transport_;
};

}  // namespace vesk
