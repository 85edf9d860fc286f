/*
 * Writes the JSON body of a claim request and reads the answer, checking structure first, then
 * member types, then values, so that a claim is returned only whole.
 */
#include "ControllerCore/Relay/RelayClaim.hpp"

#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayIdentifier.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"

#include <nlohmann/json.hpp>

namespace vesk {

Bytes RelayClaim::requestBody() {
    const nlohmann::json body = {{"protocolVersion", WireProtocol::protocolVersion()}};
    return bytesOf(body.dump());
}

std::optional<RelayClaim> RelayClaim::fromJSON(ByteView body) {
    // The last argument turns parse exceptions off; malformed text yields a discarded value, which
    // is no object and so fails the next test.
    const nlohmann::json json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!json.is_object() || json.empty()) return std::nullopt;

    const auto code = json.find("code");
    const auto peerId = json.find("peerId");
    const auto token = json.find("token");
    if (code == json.end() || peerId == json.end() || token == json.end()) return std::nullopt;
    // Must precede the get calls below, which throw on a member of another type.
    if (!code->is_string() || !peerId->is_string() || !token->is_string()) return std::nullopt;

    RelayClaim claim{code->get<std::string>(), peerId->get<std::string>(), token->get<std::string>()};
    if (!RelayRoomCode::isCanonical(claim.code)) return std::nullopt;
    if (!RelayIdentifier::isWithinBounds(claim.peerId)) return std::nullopt;
    if (claim.token.empty()) return std::nullopt;
    return claim;
}

}  // namespace vesk
