#pragma once

#include "ControllerCore/Link/LinkChannel.hpp"
#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vesk {

class RelayRoomClient;

// The link to one phone seated in the relay room. Frames go out as "relay"
// messages through the room client; the room's owner hands each relayed text
// from the phone to receiveText, which decodes it under the relay's policy and
// reports `frame`, or `undecodable` (which ends the channel). Losing the seat
// is the room client's event, not the channel's. Main thread only.
//
// Before the phone's hello, an extension state for a table this controller
// does not register is dropped quietly: a phone may report its own tables
// before it learns which of them the controller speaks.
class RelaySeatChannel final : public LinkChannel {
public:
    // The pre-hello screening looks at nothing larger than this.
    static constexpr std::size_t maxScreenedBytes = 8192;
    static constexpr std::size_t maxIdentifierBytes = 64;

    // The room client is held weakly: a channel never keeps a dropped room
    // alive, and sends nothing once it is gone.
    RelaySeatChannel(std::string peerId, WireTableSet wireTables, std::weak_ptr<RelayRoomClient> room);

    LinkEventHandler onEvent() const override { return onEvent_; }
    void setOnEvent(LinkEventHandler handler) override { onEvent_ = std::move(handler); }
    // A seat needs no start: the room delivers as soon as a handler is set.
    void start() override {}
    bool send(const WireFrame& frame) override;
    void cancel() override;

    // One relayed message body from the phone.
    void receiveText(std::string_view text);

    const std::string& peerId() const { return peerId_; }
    bool isClosed() const { return closed_; }

    // Whether the bytes are, exactly, a canonical extension state for a table
    // that none of the tables has, small enough to judge.
    static bool isUnregisteredPreHelloExtState(ByteView bytes, const WireTableSet& tables);
    // The value as an identifier: text of at most 64 bytes of the id charset
    // that is none of the reserved names; otherwise none.
    static std::optional<std::string> identifierOrNone(const WireJSONValue* value,
                                                       const std::set<std::string_view>& reserved);

private:
    void deliver(const LinkEvent& event);

    LinkEventHandler onEvent_;
    const std::string peerId_;
    const WireTableSet wireTables_;
    const std::weak_ptr<RelayRoomClient> room_;
    bool closed_ = false;
    bool heardHello_ = false;
};

}  // namespace vesk
