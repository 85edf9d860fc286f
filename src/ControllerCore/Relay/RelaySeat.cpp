/*
 * Builds a seat from one JSON element; an element with an unusable peer id is refused whole, while
 * the two flags cannot cause a refusal.
 */
#include "ControllerCore/Relay/RelaySeat.hpp"

#include "ControllerCore/Relay/RelayIdentifier.hpp"

#include <nlohmann/json.hpp>

namespace vesk {

namespace {

bool relaySeatFlag(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    // The type is tested before get, which throws on a non-Boolean: "approved": 1 gives false.
    return member != object.end() && member->is_boolean() && member->get<bool>();
}

}  // namespace

std::optional<RelaySeat> RelaySeat::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto peerId = object.find("peerId");
    if (peerId == object.end() || !peerId->is_string()) return std::nullopt;
    const auto& text = peerId->get_ref<const std::string&>();
    if (!RelayIdentifier::isWithinBounds(text)) return std::nullopt;
    return RelaySeat{text, relaySeatFlag(object, "approved"), relaySeatFlag(object, "connected")};
}

}  // namespace vesk
