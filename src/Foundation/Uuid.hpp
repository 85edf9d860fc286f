#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// A 128-bit UUID. Text forms are the usual 8-4-4-4-12 hexadecimal groups; the
// protocol writes some identifiers upper-case and others lower-case, and reads
// either.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A version 4 UUID from the operating system's random source.
    static Uuid random();

    // Accepts hexadecimal digits of either case; nothing else (no braces, no
    // surrounding space).
    static std::optional<Uuid> parse(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    std::string upperText() const;
    std::string lowerText() const;

    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace vesk
