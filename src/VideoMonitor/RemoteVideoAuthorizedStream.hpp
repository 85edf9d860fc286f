#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Uuid.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// A failure of the stream as the network layer described it; shown inside a
// sentence, never parsed.
struct RemoteVideoStreamError {
    std::string description;

    friend bool operator==(const RemoteVideoStreamError&, const RemoteVideoStreamError&) = default;
};

// The read side of a video connection after its authorization. Implementations
// are shared objects with identity. Each completion runs exactly once, on any
// thread but never inside the `receive` that asked for it; the next read is
// asked for only after the previous one completed.
class RemoteVideoAuthorizedStream {
public:
    using ReceiveCompletion =
        std::function<void(std::optional<Bytes> bytes, bool isComplete, std::optional<RemoteVideoStreamError>)>;

    virtual ~RemoteVideoAuthorizedStream() = default;

    virtual Uuid id() const = 0;
    virtual void receive(ReceiveCompletion completion) = 0;
    virtual void close() = 0;
};

}  // namespace vesk
