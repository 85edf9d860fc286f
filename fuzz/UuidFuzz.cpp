// UUID text as the handshake, stored identities and scene-file headers carry
// it: what parses is exactly the 8-4-4-4-12 form in either case, and writes
// back the same text in that case.

#include "Foundation/Uuid.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

bool lowered(std::string_view text, std::string_view expected) {
    return std::equal(text.begin(), text.end(), expected.begin(), expected.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = Uuid::parse(text);
    if (!parsed) return 0;
    require(size == 36);
    const std::string lower = parsed->lowerText();
    require(lowered(text, lower));
    require(parsed->upperText().size() == 36);
    require(Uuid::parse(lower) == parsed && Uuid::parse(parsed->upperText()) == parsed);
    return 0;
}
