/*
 * Plays the relay, the operator and the engine around one RelayRoomClient, using fake transports
 * and a clock moved by hand. Each operation delivers text, fails a socket or calls the client, and
 * the client answers through its event handler, which approves joins and feeds seat channels while
 * that call is still running. After each operation the client's state is checked as a whole, along
 * with every socket it was ever given. The room is claimed and connected before the script starts,
 * so short inputs already reach an open room.
 */
#include "ControllerCore/Link/ControllerClock.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "ControllerCore/Relay/RelaySeatChannel.hpp"
#include "support/FakeRelayTransport.hpp"
#include "support/WireExtensionSamples.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Feeds one relay room client, open on a transport in the fuzzer's hand, a
// script of what the relay and the operator might do: arbitrary server
// messages above all, and between them messages built from a type and a peer,
// ticks at times near the client's limits, operator decisions, frames, path
// changes, socket closes and ends. The engine's side is played by an event
// handler that approves joins and hands every relayed frame to a seat channel,
// so the channel's screening and decoding see the same arbitrary text.
//
// Input: operations of one byte each: the low nibble picks the operation, the
// high nibble how far the clock moves first. Raw messages are a two-byte
// big-endian length and that many bytes. After every operation the client's
// counters, maps and reported statuses must agree with each other.

namespace vesk {

// Gives relayRoomFuzzCheck the two heartbeat counters by value, so the check can read them but not
// change them.
struct RelayRoomClientTestAccess {
    static std::int64_t heartbeatsSent(const RelayRoomClient& client) { return client.heartbeatsSent_; }
    static std::int64_t heartbeatsAcked(const RelayRoomClient& client) { return client.heartbeatsAcked_; }
};

}  // namespace vesk

namespace {

using namespace vesk;
using Status = RelayRoomClient::Status;

void require(bool condition) {
    if (!condition) std::abort();
}

class RelayRoomFuzzInput {
public:
    RelayRoomFuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return next_ >= size_; }
    std::uint8_t take() { return next_ < size_ ? data_[next_++] : 0; }
    // Copies the bytes as they are, without checking that they are valid text, so the decoders
    // also meet broken encodings. The length is cut to what is left.
    std::string takeText() {
        const std::size_t announced = static_cast<std::size_t>(take()) << 8 | take();
        const std::size_t length = std::min(announced, size_ - std::min(next_, size_));
        std::string text(reinterpret_cast<const char*>(data_ + next_), length);
        next_ += length;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// Steps around the client's limits: the tick, the heartbeats, the probe, the
// approval window, silence, the send window and the join lifetime.
constexpr double relayRoomFuzzSteps[] = {0, 0.5, 1, 2, 4.5, 5, 6, 9.5, 10, 15, 20, 39.5, 40, 60, 120, 1e9};
// C1 is the client's own id in the claim below, so messages can also name the controller itself as
// the peer. It stays last because the phone list uses only the first three.
const char* const relayRoomFuzzPeers[] = {"P1", "P2", "P3", "C1"};
const char* const relayRoomFuzzTypes[] = {"connected", "joinRequested", "phoneConnected", "phoneDisconnected",
                                          "relay", "recipient_offline", "phoneLeft", "rate_limited",
                                          "heartbeatAck", "ended"};

// The whole control byte modulo ten picks the type and its high nibble the peer: 0x24 is 36, which
// gives phoneLeft for P3.
std::string relayRoomFuzzMessage(std::uint8_t control, std::uint8_t extra) {
    const std::string type = relayRoomFuzzTypes[control % std::size(relayRoomFuzzTypes)];
    const std::string peer = relayRoomFuzzPeers[(control >> 4) % std::size(relayRoomFuzzPeers)];
    if (type == "connected") {
        std::string phones;
        for (std::size_t i = 0; i < 3; ++i) {
            // Two bits for each phone, approved in the low one and connected in the high one. An
            // extra of 0x1B gives P1 both, P2 connected only and P3 approved only. Zero leaves the
            // phone out of the list, and the top two bits are unused.
            const unsigned bits = (extra >> (2 * i)) & 3;
            if (bits == 0) continue;
            if (!phones.empty()) phones += ",";
            phones += std::string(R"({"peerId":")") + relayRoomFuzzPeers[i] + R"(","approved":)" +
                      (bits & 1 ? "true" : "false") + R"(,"connected":)" + (bits & 2 ? "true" : "false") + "}";
        }
        return R"({"type":"connected","peerId":"C1","phones":[)" + phones + "]}";
    }
    if (type == "relay") {
        // A good frame, an empty text, JSON cut short, and an extension state for the table
        // other-rig, so the seat channel meets both readable and broken bodies inside a
        // well-formed envelope.
        const char* bodies[] = {R"({"type":"ping"})", "", "{",
                                R"({"body":{"kind":"dolly"},"seq":1,"table":"other-rig","type":"extState"})"};
        std::string body = bodies[extra % std::size(bodies)];
        std::string escaped;
        for (const char c : body) {
            // Quotes are all that needs escaping, because none of the bodies holds a backslash or
            // a control character. A new body that does would break the outer JSON.
            if (c == '"') escaped += '\\';
            escaped += c;
        }
        return R"({"type":"relay","from":")" + peer + R"(","message":")" + escaped + R"("})";
    }
    // Types that need no peer get the field as well, so the decoder also sees them with an extra
    // key.
    return R"({"type":")" + type + R"(","peerId":")" + peer + R"("})";
}

WireFrame relayRoomFuzzFrame(std::uint8_t which) {
    switch (which % 3) {
        case 0:
            return WireFrame{WireFrame::CommandRequest{
                WireCommandRequest{"C-1", WireCommand{WireCommand::Go{WireBeatTarget{"b", 1, "r"}}}}}};
        case 1:
            return WireFrame{WireFrame::CommandRequest{WireCommandRequest{"C-2", WireCommand{WireCommand::SetMute{true}}}}};
        default:
            return WireFrame{WireFrame::Ping{}};
    }
}

// Covers each way a socket can end here, with and without a retry time. Only bytes that leave 2
// modulo 6 reach the timed case, so its value runs from 6 to 762.
RelaySocketClose relayRoomFuzzClose(std::uint8_t which) {
    switch (which % 6) {
        case 0:
            return RelaySocketClose::Network{"lost"};
        case 1:
            return RelaySocketClose::RateLimited{std::nullopt};
        case 2:
            return RelaySocketClose::RateLimited{static_cast<double>(which) * 3};
        case 3:
            return RelaySocketClose::ClosedByServer{1000, "room_end"};
        case 4:
            return RelaySocketClose::Unauthorized{};
        default:
            return RelaySocketClose::NotFound{};
    }
}

// Relations that must hold between operations, whatever the relay has sent. They are not checked
// inside the event handler, where the client may be halfway through a change.
void relayRoomFuzzCheck(const RelayRoomClient& client) {
    const auto sent = RelayRoomClientTestAccess::heartbeatsSent(client);
    const auto acked = RelayRoomClientTestAccess::heartbeatsAcked(client);
    // The script can deliver acknowledgements nobody asked for, and these must not push the count
    // past the heartbeats sent.
    require(acked >= 0 && acked <= sent);
    // A join waiting for the operator also has a seat, so removing a seat must remove its pending
    // join too.
    for (const auto& [peerId, heardAt] : client.pendingJoins()) require(client.seats().count(peerId) == 1);
    for (const auto& [peerId, seat] : client.seats()) require(seat.peerId == peerId);
    if (client.isOpen() || client.status().is<Status::Connecting>() || client.status().is<Status::Reconnecting>()) {
        // Being connected or trying to connect needs a claim. Dropping the claim without leaving
        // these states would fail here.
        require(client.claim().has_value());
    }
    if (const auto* reconnecting = std::get_if<Status::Reconnecting>(&client.status().value)) {
        require(reconnecting->attempt >= 1);
    }
    // The budget never falls below one seat's share, even when the room has no seats.
    require(client.sendBudgetPerMinute() >= RelayRoomClient::sendsPerMinutePerSeat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RelayRoomFuzzInput input(data, size);
    const auto http = std::make_shared<vesk::testing::FakeRelayHTTPClient>();
    const auto sockets = std::make_shared<vesk::testing::FakeRelaySocketFactory>();
    const auto clock = std::make_shared<ManualControllerClock>(ControllerInstant(100));
    // The last argument returns the same number each time, so a failing input gives the same run
    // when it is played again.
    const auto client = RelayRoomClient::make(RelayEndpoint("https://relay.example"), http, sockets, clock,
                                              [] { return 2.5; });
    // The handler is stored in the client, so capturing the shared pointer there would keep the
    // client alive for good. The weak one avoids that cycle, and the seat channels get it too.
    std::weak_ptr<RelayRoomClient> weak = client;
    std::vector<std::shared_ptr<RelaySeatChannel>> channels;
    std::optional<Status> lastReported;
    int linkEvents = 0;
    client->setOnEvent([&](const RelayRoomEvent& event) {
        const auto self = weak.lock();
        require(self != nullptr);
        if (const auto* changed = std::get_if<RelayRoomEvent::StatusChanged>(&event.value)) {
            // A status event must bring news: reporting the same status twice in a row is an
            // error.
            require(!lastReported || *lastReported != changed->status);
            lastReported = changed->status;
        } else if (const auto* join = std::get_if<RelayRoomEvent::JoinRequested>(&event.value)) {
            // Only P1 is approved at once, from inside the client's own callback. P2 and P3 wait
            // for operation 7, so their joins can also time out or be denied.
            if (join->peerId == "P1") self->approveJoin(join->peerId);
        } else if (const auto* available = std::get_if<RelayRoomEvent::PhoneAvailable>(&event.value)) {
            // Channels are added and never removed, so a phone that becomes available twice has
            // two, and both get its frames. Older channels show how they cope after their seat has
            // gone.
            auto channel = std::make_shared<RelaySeatChannel>(available->peerId, vesk::testing::rigTableSet(), weak);
            channel->setOnEvent([&](const LinkEvent&) { ++linkEvents; });
            channels.push_back(std::move(channel));
        } else if (const auto* frame = std::get_if<RelayRoomEvent::Frame>(&event.value)) {
            // The client must hold back frames from unknown or unapproved peers, so whatever
            // arrives here has an approved seat.
            require(self->seats().count(frame->from) == 1 && self->seats().at(frame->from).approved);
            for (const auto& channel : channels) {
                if (channel->peerId() == frame->from) channel->receiveText(frame->message);
            }
        }
    });

    // Starts from a finished claim, which skips the HTTP request. The connected message that
    // follows uses the same peer id.
    client->resumeClaim(RelayClaim{"0123456789AB", "C1", "token"});
    if (const auto socket = sockets->current()) socket->deliver(R"({"type":"connected","peerId":"C1"})");

    while (!input.done()) {
        const std::uint8_t op = input.take();
        clock->advance(relayRoomFuzzSteps[op >> 4]);
        // Read again for each operation, since the client may have replaced or dropped its socket.
        // When it is null, the operations below still take their bytes, so the rest of the script
        // keeps its meaning.
        const auto socket = sockets->current();
        switch (op & 0x0F) {
            // Four of the sixteen operations carry raw text and two carry built messages, so
            // server text makes up a large part of a typical script.
            case 0:
            case 1:
            case 2:
            case 3: {
                const std::string text = input.takeText();
                if (socket) socket->deliver(text);
                break;
            }
            case 4:
            case 5: {
                const std::uint8_t control = input.take();
                const std::string text = relayRoomFuzzMessage(control, input.take());
                if (socket) socket->deliver(text);
                break;
            }
            case 6:
                client->tick();
                break;
            case 7:
                client->approveJoin(relayRoomFuzzPeers[input.take() % std::size(relayRoomFuzzPeers)]);
                break;
            case 8:
                client->denyJoin(relayRoomFuzzPeers[input.take() % std::size(relayRoomFuzzPeers)]);
                break;
            case 9:
                client->releaseSeat(relayRoomFuzzPeers[input.take() % std::size(relayRoomFuzzPeers)]);
                break;
            case 10: {
                const std::uint8_t which = input.take();
                // The low two bits pick the peer and the rest pick the frame: 5 sends the mute
                // command to P2. The peer need not have a seat or be approved.
                const std::string peer = relayRoomFuzzPeers[which % std::size(relayRoomFuzzPeers)];
                client->sendFrame(relayRoomFuzzFrame(which >> 2), peer, vesk::testing::rigTableSet());
                break;
            }
            case 11:
                client->networkPathChanged();
                break;
            case 12: {
                const std::uint8_t which = input.take();
                if (socket) socket->fail(relayRoomFuzzClose(which));
                break;
            }
            case 13:
                client->endRoom([](bool) {});
                break;
            case 14: {
                const std::uint8_t which = input.take();
                // An odd byte resumes the known claim. An even one asks for a new room and answers
                // with 500 or 201 and arbitrary bytes, so a successful status can come with an
                // unreadable claim. Either can happen while a room is already open.
                if (which & 1) {
                    client->resumeClaim(RelayClaim{"0123456789AB", "C1", "token"});
                } else {
                    client->claimRoom();
                    const std::string body = input.takeText();
                    http->answer(RelayHTTPResult::Response{which & 2 ? 500 : 201, bytesOf(body), std::nullopt});
                }
                break;
            }
            default:
                for (const auto& channel : channels) {
                    // A channel may report a frame as sent only while the client is open. Each
                    // channel takes one byte, so the number of channels decides how much input
                    // this uses.
                    if (channel->send(relayRoomFuzzFrame(input.take()))) require(client->isOpen());
                }
                break;
        }
        relayRoomFuzzCheck(*client);
        // A socket the client let go of is closed, as its owner must.
        for (const auto& made : sockets->sockets) {
            // The factory keeps every socket it made, so one dropped several operations ago is
            // still checked. A socket that was never started has nothing to close.
            if (made != sockets->current()) require(made->closed || !made->started);
        }
    }
    (void)linkEvents;
    return 0;
}
