// Base64 text as phones and stored items carry it. Only the one text the
// encoder writes for some bytes is read, and it reads back to those bytes;
// and any bytes encode to a text that reads back to them.

#include "Foundation/Base64.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = Base64::decode(text)) {
        require(Base64::encode(*decoded) == text);
    }

    const ByteView bytes(data, size);
    const std::string encoded = Base64::encode(bytes);
    require(encoded.size() == (size + 2) / 3 * 4);
    const auto again = Base64::decode(encoded);
    require(again && Bytes(bytes.begin(), bytes.end()) == *again);
    return 0;
}
