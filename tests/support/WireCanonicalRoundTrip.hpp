#pragma once

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "support/TestingNamespace.hpp"

#include <optional>
#include <string>

namespace vesk::testing {

// The nesting bound of every wire body.
inline constexpr std::int64_t wireMaxDepth = 8;

// The value's canonical text, or nothing when it has none.
inline std::optional<std::string> canonicalText(const WireJSONValue& value) {
    const std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, wireMaxDepth);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The value written canonically and read back by the strict parser, as a
// receiver would see it; nothing when either direction refuses it.
inline std::optional<WireJSONValue> canonicalRoundTrip(const WireJSONValue& value) {
    const std::optional<Bytes> bytes = WireCanonicalJSON::canonicalData(value, wireMaxDepth);
    if (!bytes) return std::nullopt;
    return WireCanonicalJSON::parse(*bytes, wireMaxDepth, false);
}

}  // namespace vesk::testing
