#include "Foundation/Uuid.hpp"

#include "Foundation/Hex.hpp"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vesk {
namespace {

constexpr std::size_t kTextLength = 36;

constexpr bool isDashPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

std::string text(const Uuid::Bytes& bytes, Hex::Letters letters) {
    const ByteView all(bytes);
    return Hex::encode(all.first(4), letters) + '-' + Hex::encode(all.subspan(4, 2), letters) + '-' +
           Hex::encode(all.subspan(6, 2), letters) + '-' + Hex::encode(all.subspan(8, 2), letters) + '-' +
           Hex::encode(all.subspan(10), letters);
}

}  // namespace

namespace {

// Identifiers are drawn by the hundred (one per command a press sends to each
// phone), so the system's random source is read a block at a time per thread
// rather than once per identifier. A forked child drops what its parent drew,
// so that the two never hand out the same identifier.
struct UuidRandomPool {
    std::array<std::uint8_t, 16 * 32> bytes{};
    std::size_t used = bytes.size();
};

thread_local UuidRandomPool uuidRandomPool;

void uuidDropPoolInForkedChild() { uuidRandomPool.used = uuidRandomPool.bytes.size(); }

void uuidFillFromSystem(std::uint8_t* out, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(out + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without a random source no identifier would be unique; nothing
            // sensible can continue.
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace

Uuid Uuid::random() {
    static const bool forkHandlerInstalled = pthread_atfork(nullptr, nullptr, uuidDropPoolInForkedChild) == 0;
    (void)forkHandlerInstalled;
    UuidRandomPool& pool = uuidRandomPool;
    Bytes bytes{};
    if (pool.used + bytes.size() > pool.bytes.size()) {
        uuidFillFromSystem(pool.bytes.data(), pool.bytes.size());
        pool.used = 0;
    }
    std::copy_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), bytes.size(), bytes.begin());
    // Handed-out bytes do not stay behind in the pool.
    std::fill_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), bytes.size(), std::uint8_t{0});
    pool.used += bytes.size();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view textForm) {
    if (textForm.size() != kTextLength) return std::nullopt;
    Bytes bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < kTextLength;) {
        if (isDashPosition(i)) {
            if (textForm[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const auto high = Hex::digitValue(textForm[i]);
        const auto low = Hex::digitValue(textForm[i + 1]);
        if (!high || !low) return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(*high << 4 | *low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::upperText() const {
    return text(bytes_, Hex::Letters::upper);
}
std::string Uuid::lowerText() const {
    return text(bytes_, Hex::Letters::lower);
}

}  // namespace vesk
