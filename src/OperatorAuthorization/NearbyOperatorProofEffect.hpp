#pragma once

#include "OperatorAuthorization/NearbyOperatorProofInput.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"

#include <utility>
#include <variant>
#include <vector>

namespace vesk {

// What a proof machine asks its driver to do, in the order returned.
template <typename EventType>
struct NearbyOperatorProofEffect {
    // Encode the frames and write them to the transport as one send.
    struct Send {
        std::vector<NearbyAuthorizationFrame> frames;
        NearbyOperatorProofSendTag tag;
        friend bool operator==(const Send&, const Send&) = default;
    };
    // Hand the event to the attempt's owner.
    struct Event {
        EventType event;
        friend bool operator==(const Event&, const Event&) = default;
    };
    // Close the transport.
    struct Close {
        friend bool operator==(const Close&, const Close&) = default;
    };

    std::variant<Send, Event, Close> value;

    static NearbyOperatorProofEffect send(NearbyAuthorizationFrame frame, NearbyOperatorProofSendTag tag) {
        return {Send{{std::move(frame)}, tag}};
    }
    static NearbyOperatorProofEffect event(EventType event) { return {Event{std::move(event)}}; }
    static NearbyOperatorProofEffect close() { return {Close{}}; }

    friend bool operator==(const NearbyOperatorProofEffect&, const NearbyOperatorProofEffect&) = default;
};

}  // namespace vesk
