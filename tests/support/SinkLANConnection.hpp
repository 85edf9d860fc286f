#pragma once

#include "ControllerCore/Nearby/LANConnection.hpp"

#include <cstdint>
#include <optional>

namespace vesk::testing {

// The socket end of a nearby link for benchmarks: takes every byte the channel
// writes, as the system would, and never has anything to read. The completions
// are dropped, as a connection may do; the channel needs none of them to go on
// sending.
class SinkLANConnection final : public LANConnection {
public:
    const LANEndpoint& endpoint() const override { return endpoint_; }
    std::optional<LANConnectionPath> currentPath() const override { return LANConnectionPath{}; }
    void setStateUpdateHandler(StateUpdateHandler) override {}
    void start() override {}
    void send(Bytes content, SendCompletion) override {
        bytes += static_cast<std::int64_t>(content.size());
        ++writes;
    }
    void receive(std::size_t, std::size_t, ReceiveCompletion) override {}
    void cancel() override {}

    std::int64_t bytes = 0;
    std::int64_t writes = 0;

private:
    LANEndpoint endpoint_ = LANHostPortEndpoint{"127.0.0.1", 1};
};

}  // namespace vesk::testing
