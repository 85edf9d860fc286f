/*
 * Turns one text from the relay into a typed message by comparing its "type" with the known names
 * in turn. Identifiers go through one bounds-checking helper and the seats through
 * RelaySeat::fromJSON. A message that lacks a member it needs becomes none as a whole, whereas a
 * bad seat is merely left out.
 */
#include "ControllerCore/Relay/RelayServerMessage.hpp"

#include "ControllerCore/Relay/RelayIdentifier.hpp"

#include <nlohmann/json.hpp>

namespace vesk {

namespace {

// The result is a copy, since the parsed object lives only as long as the call to fromText.
std::optional<std::string> relayServerIdentifier(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string()) return std::nullopt;
    const auto& text = member->get_ref<const std::string&>();
    if (!RelayIdentifier::isWithinBounds(text)) return std::nullopt;
    return text;
}

// The "connected" list is authoritative: a phone missing from it is taken to
// have left. One bad element therefore costs only itself, never the seats
// listed beside it.
std::vector<RelaySeat> relayServerSeats(const nlohmann::json& object) {
    std::vector<RelaySeat> seats;
    const auto phones = object.find("phones");
    if (phones == object.end() || !phones->is_array()) return seats;
    for (const auto& element : *phones) {
        // The list's order is kept, and a peer id listed twice gives two seats.
        if (auto seat = RelaySeat::fromJSON(element)) seats.push_back(std::move(*seat));
    }
    return seats;
}

// Serves the messages whose one member is a peer id; Message must be constructible from a single
// string in braces.
template <typename Message>
std::optional<RelayServerMessage> relayServerPeerMessage(const nlohmann::json& object) {
    auto peerId = relayServerIdentifier(object, "peerId");
    if (!peerId) return std::nullopt;
    return RelayServerMessage(Message{std::move(*peerId)});
}

}  // namespace

std::optional<RelayServerMessage> RelayServerMessage::fromText(std::string_view text) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // is_object test then refuses.
    const nlohmann::json object = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!object.is_object() || object.empty()) return std::nullopt;
    const auto typeMember = object.find("type");
    if (typeMember == object.end() || !typeMember->is_string()) return std::nullopt;
    const auto& type = typeMember->get_ref<const std::string&>();

    // A bad own peer id loses the seats too. With "peerId": "a" and no "phones", the result is
    // Connected with an empty list.
    if (type == "connected") {
        auto peerId = relayServerIdentifier(object, "peerId");
        if (!peerId) return std::nullopt;
        return RelayServerMessage(Connected{std::move(*peerId), relayServerSeats(object)});
    }
    if (type == "joinRequested") return relayServerPeerMessage<JoinRequested>(object);
    if (type == "phoneConnected") return relayServerPeerMessage<PhoneConnected>(object);
    if (type == "phoneDisconnected") return relayServerPeerMessage<PhoneDisconnected>(object);
    if (type == "relay") {
        auto from = relayServerIdentifier(object, "from");
        const auto message = object.find("message");
        // The body must be a JSON string, so a nested object is refused, while "" passes.
        if (!from || message == object.end() || !message->is_string()) return std::nullopt;
        return RelayServerMessage(Relay{std::move(*from), message->get<std::string>()});
    }
    if (type == "recipient_offline") return relayServerPeerMessage<RecipientOffline>(object);
    if (type == "phoneLeft") return relayServerPeerMessage<PhoneLeft>(object);
    // These three carry no data, so whatever other members the object has are ignored.
    if (type == "rate_limited") return RelayServerMessage(RateLimited{});
    if (type == "heartbeatAck") return RelayServerMessage(HeartbeatAck{});
    if (type == "ended") return RelayServerMessage(Ended{});
    return std::nullopt;
}

}  // namespace vesk
