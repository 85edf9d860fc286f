#pragma once

#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::WireCanonicalJSON {

// The one byte form of a JSON value, or nothing when the value cannot be
// written (a non-finite number, a string that is not UTF-8, nesting past
// maxDepth).
std::optional<Bytes> canonicalData(const WireJSONValue& value, std::int64_t maxDepth);
// The same bytes behind leadingBytes zero bytes, room for a header the caller
// writes in place instead of copying the document once more.
std::optional<Bytes> canonicalData(const WireJSONValue& value, std::int64_t maxDepth, std::size_t leadingBytes);

// The value the whole buffer encodes, or nothing. Unless allowsAnyNumberText
// is set, the buffer must be canonical byte for byte.
std::optional<WireJSONValue> parse(ByteView bytes, std::int64_t maxDepth, bool allowsAnyNumberText);
// The same, read into a value kept from an earlier parse: its strings and
// containers are filled again where the shapes agree, rather than freed and
// built anew. Gives whether the buffer encodes a value; when it does not,
// reused is left null.
bool parse(ByteView bytes, std::int64_t maxDepth, bool allowsAnyNumberText, WireJSONValue& reused);

// Whether the buffer is canonical at the shared wire schema's nesting depth.
bool isCanonical(ByteView bytes);

// ECMAScript's Number-to-String text of a finite double.
std::string numberText(double value);

// The order of two UTF-8 texts whose first difference is at byte i, where
// both bytes are 0xEE or above; the rest of utf16Precedes, out of line.
bool utf16PrecedesFromByte(std::string_view a, std::string_view b, std::size_t i);

// Whether a sorts strictly before b in UTF-16 code-unit order. Always
// inline: object lookups, the schema's walk and the key-order checks of the
// parser and the writer call it for every member, and the compiler left
// alone keeps it out of line.
[[gnu::always_inline]] inline bool utf16Precedes(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    // Keys often share a long start ("isBlackOverlay", "isBlackScreen"): the
    // shared part is passed over eight bytes at a time; on a little-endian
    // machine the lowest differing bit of two words is in their first
    // differing byte.
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= common; i += 8) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a.data() + i, sizeof x);
            std::memcpy(&y, b.data() + i, sizeof y);
            if (x != y) {
                i += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
                break;
            }
        }
    }
    for (; i < common; ++i) {
        const auto x = static_cast<std::uint8_t>(a[i]);
        const auto y = static_cast<std::uint8_t>(b[i]);
        if (x == y) continue;
        // Byte order is code-unit order unless one side is above U+FFFF (lead
        // byte 0xF0 or more) and the other at U+E000 or above (0xEE or more).
        if (x < 0xEE || y < 0xEE) return x < y;
        return utf16PrecedesFromByte(a, b, i);
    }
    return a.size() < b.size();
}

// Whether n bytes, from one to two words long, are the same in x and y:
// the first word and the last, which may overlap, decide.
template <typename Word>
inline bool sameWordEnds(const char* x, const char* y, std::size_t n) {
    Word x0, x1, y0, y1;
    std::memcpy(&x0, x, sizeof(Word));
    std::memcpy(&y0, y, sizeof(Word));
    std::memcpy(&x1, x + n - sizeof(Word), sizeof(Word));
    std::memcpy(&y1, y + n - sizeof(Word), sizeof(Word));
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

// Whether two keys are the same text. Inline, and without a call into
// memcmp for keys of up to 16 bytes, which most are: readers and the schema
// check compare a key for every member they look at.
inline bool sameKey(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n >= 8 && n <= 16) return sameWordEnds<std::uint64_t>(x, y, n);
    if (n >= 4 && n < 8) return sameWordEnds<std::uint32_t>(x, y, n);
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            if (x[i] != y[i]) return false;
        }
        return true;
    }
    return std::memcmp(x, y, n) == 0;
}

// A slot of a small per-thread table of guesses (where a key was last
// found), chosen by the address of the key's text: a key asked for by text
// that stays where it is lands in the same slot each time. A guess is only
// ever taken after its key is compared.
template <std::size_t slotCount>
inline std::size_t textSlot(const char* text) {
    static_assert(std::has_single_bit(slotCount) && slotCount > 1);
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(text) * 0x9E3779B97F4A7C15u) >>
                                    (64 - std::countr_zero(slotCount)));
}

// The strings in ascending utf16Precedes order (stable).
std::vector<std::string> sortKeys(std::vector<std::string> keys);

}  // namespace vesk::WireCanonicalJSON
