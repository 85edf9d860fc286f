#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <algorithm>

namespace vesk::WireCanonicalJSON {
namespace {

// The scalar starting at byte i of a UTF-8 string, mapped to a number whose
// order is the order of the scalar's UTF-16 code units: scalars above U+FFFF
// start with a high surrogate (0xD800 to 0xDBFF), so they sort after U+D7FF
// and before U+E000.
std::uint32_t utf16OrderKey(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(k < s.size() ? s[k] : 0); };
    const std::uint8_t lead = byte(i);
    std::uint32_t scalar;
    if (lead < 0x80) {
        scalar = lead;
    } else if (lead < 0xE0) {
        scalar = (lead & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
    } else if (lead < 0xF0) {
        scalar = (lead & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
    } else {
        scalar =
            (lead & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 | (byte(i + 2) & 0x3Fu) << 6 | (byte(i + 3) & 0x3Fu);
    }
    if (scalar >= 0xE000 && scalar <= 0xFFFF) return scalar + 0x110000;
    return scalar;
}

}  // namespace

bool utf16Precedes(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) return a.size() < b.size();
    // UTF-8 byte order is scalar order; only the scalar holding the first
    // difference decides, so step back to its first byte (shared by both).
    while (i > 0 && (static_cast<std::uint8_t>(a[i]) & 0xC0) == 0x80) --i;
    return utf16OrderKey(a, i) < utf16OrderKey(b, i);
}

std::vector<std::string> sortKeys(std::vector<std::string> keys) {
    std::stable_sort(keys.begin(), keys.end(), utf16Precedes);
    return keys;
}

}  // namespace vesk::WireCanonicalJSON
