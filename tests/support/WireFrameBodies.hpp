#pragma once

#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "support/WireCanonicalRoundTrip.hpp"
#include "support/TestingNamespace.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::testing {

// A frame body as the codec lays it out: the record's members with "type"
// beside them.
inline WireJSONValue frameBody(std::string_view type, WireJSONObject members) {
    members.set("type", std::string(type));
    return members;
}

// The body as a receiver gets it: written canonically, read back strictly and
// accepted by the schema as a frame of that type. Fails the test and gives
// nothing otherwise.
inline std::optional<WireJSONValue> receivedFrame(std::string_view type, WireJSONObject members) {
    const std::optional<WireJSONValue> received = canonicalRoundTrip(frameBody(type, std::move(members)));
    EXPECT_TRUE(received.has_value()) << type << " has no canonical form";
    if (!received) return std::nullopt;
    const auto validated = WireSchema::shared().validateFrame(*received);
    EXPECT_TRUE(validated.has_value()) << validated.error().text();
    if (!validated) return std::nullopt;
    EXPECT_EQ(*validated, type);
    return received;
}

}  // namespace vesk::testing
