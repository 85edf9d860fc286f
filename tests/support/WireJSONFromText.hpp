#pragma once

#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace vesk {

// A wire JSON value from any JSON (spaces and key order free), so that tests can
// write bodies as readable text. Every number becomes a double, as on the wire.
inline WireJSONValue wireJSON(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::boolean:
            return json.get<bool>();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return json.get<double>();
        case nlohmann::json::value_t::string:
            return json.get<std::string>();
        case nlohmann::json::value_t::array: {
            WireJSONArray array;
            for (const auto& element : json) array.push_back(wireJSON(element));
            return array;
        }
        case nlohmann::json::value_t::object: {
            WireJSONObject object;
            for (const auto& [key, value] : json.items()) object.set(key, wireJSON(value));
            return object;
        }
        default:
            return nullptr;
    }
}

inline WireJSONValue wireJSONFromText(std::string_view text) {
    return wireJSON(nlohmann::json::parse(text));
}

}  // namespace vesk
