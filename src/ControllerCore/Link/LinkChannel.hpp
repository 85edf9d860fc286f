#pragma once

#include "ControllerCore/Link/LinkEvent.hpp"
#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/WireFrame.hpp"

#include <functional>

namespace vesk {

using LinkEventHandler = std::function<void(const LinkEvent&)>;

// One authorized link that carries wire frames to exactly one phone. Channels
// are objects with identity, made once per link and never reused; everything
// here is called on the Qt main thread only.
//
// What every channel promises its owner:
// - Events are delivered on the main thread, one at a time, in the order the
//   frames arrived. The handler runs synchronously and may clear the handler,
//   cancel the channel or let go of it from inside a delivery; no further event
//   arrives after that.
// - `undecodable` and `closed` end the channel; `closed` is delivered at most
//   once and is always the last event.
// - With no handler installed, a frame that is ready is dropped.
class LinkChannel {
public:
    virtual ~LinkChannel() = default;

    virtual LinkEventHandler onEvent() const = 0;
    // An empty handler stops delivery at once.
    virtual void setOnEvent(LinkEventHandler handler) = 0;

    // Begins delivering events; only the first call does anything.
    virtual void start() = 0;
    // Hands one frame on towards the phone: false, with no event, when the
    // channel has ended, the frame cannot be encoded or the carrier refuses it.
    // True promises only that the frame was handed on, not that it arrived.
    virtual bool send(const WireFrame& frame) = 0;
    // The same, for a caller that already wrote the frame's bytes with
    // WireCodec::encodeFramed (to judge it before recording it), so that a
    // channel carrying exactly those bytes does not write them again. A channel
    // that carries frames another way sends the frame itself.
    virtual bool sendFramed(const WireFrame& frame, Bytes framed) {
        (void)framed;
        return send(frame);
    }
    // Ends the channel without delivering any event. May be called again, and
    // on a channel that already ended by itself.
    virtual void cancel() = 0;
    // Whether bytes from the phone arrived and wait to be read: proof that the
    // phone spoke, when this process was too busy to read them yet.
    virtual bool hasUnreadInput() const { return false; }
};

}  // namespace vesk
