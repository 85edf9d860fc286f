/*
 * Turns controller messages for the relay into the JSON text sent on the room socket, and builds
 * the relay case from a wire frame. Both frame factories encode the frame with WireCodec and hand
 * the outcome to one helper, which passes on the codec's error or wraps the body as message text.
 * Encoding then visits the variant, picks the members of the case it holds and writes them as one
 * object.
 */
#include "ControllerCore/Relay/RelayClientMessage.hpp"

#include "Foundation/Overloaded.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace vesk {

namespace {

// The body is taken by value so that its error can be moved out; peerId is dropped when the codec
// refused the frame.
Expected<RelayClientMessage, WireFrameEncodingError> relayClientMessageFromBody(
    std::string peerId, Expected<Bytes, WireFrameEncodingError> body) {
    if (!body) return Unexpected(std::move(body.error()));
    return RelayClientMessage(RelayClientMessage::Relay{std::move(peerId), std::string(textOf(*body))});
}

}  // namespace

// A Relay body goes in as a JSON string, not as a nested object, so its quotes come out escaped:
// {"a":1} is written as "{\"a\":1}". A case added to the variant does not compile until it has a
// lambda here.
std::string RelayClientMessage::encodedText() const {
    // nlohmann's objects keep their members sorted by name, and its writer
    // leaves slashes alone.
    nlohmann::json object = std::visit(
        Overloaded{
            [](const Approve& m) { return nlohmann::json{{"type", "approve"}, {"peerId", m.peerId}}; },
            [](const Reject& m) { return nlohmann::json{{"type", "reject"}, {"peerId", m.peerId}}; },
            [](const Release& m) { return nlohmann::json{{"type", "release"}, {"peerId", m.peerId}}; },
            [](const Relay& m) { return nlohmann::json{{"type", "relay"}, {"to", m.to}, {"message", m.message}}; },
            [](const End&) { return nlohmann::json{{"type", "end"}}; },
            [](const Leave&) { return nlohmann::json{{"type", "leave"}}; },
            [](const Heartbeat&) { return nlohmann::json{{"type", "heartbeat"}}; },
        },
        value);
    // Bytes that are not UTF-8 (which no relay id or frame body holds) become
    // U+FFFD instead of making the writer throw.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Expected<RelayClientMessage, WireFrameEncodingError> RelayClientMessage::relayFrame(std::string peerId,
                                                                                    const WireFrame& frame,
                                                                                    const WireTableSet& tables) {
    return relayClientMessageFromBody(std::move(peerId), WireCodec::encodeWithTables(frame, tables));
}

Expected<RelayClientMessage, WireFrameEncodingError> RelayClientMessage::relayFrameV1(std::string peerId,
                                                                                      const WireFrame& frame) {
    return relayClientMessageFromBody(std::move(peerId), WireCodec::encode(frame));
}

}  // namespace vesk
