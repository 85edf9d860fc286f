#include "Foundation/Base64.hpp"

#include <cstdint>

namespace vesk::Base64 {
namespace {

constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string encode(ByteView bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out.push_back(base64Alphabet[n >> 18]);
        out.push_back(base64Alphabet[(n >> 12) & 0x3F]);
        out.push_back(base64Alphabet[(n >> 6) & 0x3F]);
        out.push_back(base64Alphabet[n & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        out.push_back(base64Alphabet[n >> 18]);
        out.push_back(base64Alphabet[(n >> 12) & 0x3F]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(base64Alphabet[n >> 18]);
        out.push_back(base64Alphabet[(n >> 12) & 0x3F]);
        out.push_back(base64Alphabet[(n >> 6) & 0x3F]);
        out.push_back('=');
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int v = 0;
            if (k < digits) {
                v = base64Value(text[i + k]);
                if (v < 0) return std::nullopt;
            }
            n = n << 6 | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (digits >= 3) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (digits == 4) out.push_back(static_cast<std::uint8_t>(n));
        if (digits == 2 && (n & 0xFFFF) != 0) return std::nullopt;
        if (digits == 3 && (n & 0xFF) != 0) return std::nullopt;
    }
    return out;
}

}  // namespace vesk::Base64
