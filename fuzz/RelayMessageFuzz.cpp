/*
 * Decodes the input in two independent ways, writes each result back as JSON and requires the
 * second decoding to equal the first. This catches fields that are lost, mixed up or accepted
 * beyond their bounds. relayFuzzServerJSON checks identifiers while it writes, so a message is
 * screened before it is compared.
 */
#include "ControllerCore/Relay/RelayClaim.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayIdentifier.hpp"
#include "ControllerCore/Relay/RelayServerMessage.hpp"
#include "Foundation/Overloaded.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vesk;
using Json = nlohmann::json;

void require(bool condition) {
    if (!condition) std::abort();
}

// Applied to every peer id that comes out of a decoder, since those must refuse an identifier
// outside the bounds, not pass it on.
void requireIdentifier(const std::string& text) {
    require(RelayIdentifier::isWithinBounds(text));
}

// The message written back as the relay would send it.
Json relayFuzzServerJSON(const RelayServerMessage& message) {
    // There is no catch-all among the handlers, so a new kind of message fails to compile until it
    // is written here. The type and field names must be spelled exactly as fromText reads them,
    // underscores included, or the comparison fails.
    return std::visit(
        Overloaded{
            [](const RelayServerMessage::Connected& m) {
                // Starts as an array so that a room without phones is written as [] and not as
                // null.
                Json phones = Json::array();
                for (const RelaySeat& seat : m.phones) {
                    requireIdentifier(seat.peerId);
                    phones.push_back({{"peerId", seat.peerId}, {"approved", seat.approved}, {"connected", seat.connected}});
                }
                requireIdentifier(m.peerId);
                return Json{{"type", "connected"}, {"peerId", m.peerId}, {"phones", phones}};
            },
            [](const RelayServerMessage::JoinRequested& m) {
                requireIdentifier(m.peerId);
                return Json{{"type", "joinRequested"}, {"peerId", m.peerId}};
            },
            [](const RelayServerMessage::PhoneConnected& m) {
                requireIdentifier(m.peerId);
                return Json{{"type", "phoneConnected"}, {"peerId", m.peerId}};
            },
            [](const RelayServerMessage::PhoneDisconnected& m) {
                requireIdentifier(m.peerId);
                return Json{{"type", "phoneDisconnected"}, {"peerId", m.peerId}};
            },
            [](const RelayServerMessage::Relay& m) {
                requireIdentifier(m.from);
                // The relayed text goes in as a JSON string, not as parsed JSON. dump escapes it,
                // so quotes inside it survive the trip.
                return Json{{"type", "relay"}, {"from", m.from}, {"message", m.message}};
            },
            [](const RelayServerMessage::RecipientOffline& m) {
                requireIdentifier(m.peerId);
                return Json{{"type", "recipient_offline"}, {"peerId", m.peerId}};
            },
            [](const RelayServerMessage::PhoneLeft& m) {
                requireIdentifier(m.peerId);
                return Json{{"type", "phoneLeft"}, {"peerId", m.peerId}};
            },
            [](const RelayServerMessage::RateLimited&) { return Json{{"type", "rate_limited"}}; },
            [](const RelayServerMessage::HeartbeatAck&) { return Json{{"type", "heartbeatAck"}}; },
            [](const RelayServerMessage::Ended&) { return Json{{"type", "ended"}}; },
        },
        message.value);
}

}  // namespace

// The same bytes are read as a socket message and as a claim answer. Whatever
// decodes keeps its identifiers in bounds and reads back unchanged from the
// JSON the relay would write for it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);

    if (const auto message = RelayServerMessage::fromText(textOf(bytes))) {
        const std::string written = relayFuzzServerJSON(*message).dump();
        // Both sides are optionals: if the written text no longer decodes, the empty result
        // differs from the message and the check fails as well.
        require(RelayServerMessage::fromText(written) == message);
    }

    // Runs whether or not the bytes were also a socket message, as neither decoder depends on the
    // other.
    if (const auto claim = RelayClaim::fromJSON(bytes)) {
        require(RelayRoomCode::isCanonical(claim->code));
        requireIdentifier(claim->peerId);
        // An empty token must already make decoding fail, so a claim that exists can be relied on
        // to carry one.
        require(!claim->token.empty());
        const std::string written = Json{{"code", claim->code}, {"peerId", claim->peerId}, {"token", claim->token}}.dump();
        require(RelayClaim::fromJSON(bytesOf(written)) == claim);
    }
    return 0;
}
