#pragma once

#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::WireCanonicalJSON {

// The one byte form of a JSON value, or nothing when the value cannot be
// written (a non-finite number, a string that is not UTF-8, nesting past
// maxDepth).
std::optional<Bytes> canonicalData(const WireJSONValue& value, std::int64_t maxDepth);

// The value the whole buffer encodes, or nothing. Unless allowsAnyNumberText
// is set, the buffer must be canonical byte for byte.
std::optional<WireJSONValue> parse(ByteView bytes, std::int64_t maxDepth, bool allowsAnyNumberText);

// Whether the buffer is canonical at the shared wire schema's nesting depth.
bool isCanonical(ByteView bytes);

// ECMAScript's Number-to-String text of a finite double.
std::string numberText(double value);

// Whether a sorts strictly before b in UTF-16 code-unit order.
bool utf16Precedes(std::string_view a, std::string_view b);

// The strings in ascending utf16Precedes order (stable).
std::vector<std::string> sortKeys(std::vector<std::string> keys);

}  // namespace vesk::WireCanonicalJSON
