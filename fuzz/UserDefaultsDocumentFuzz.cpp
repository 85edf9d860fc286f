// The settings file as it may be found on disk: edited by hand, cut short or
// written by another version.
#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const auto decoded = UserDefaultsDocument::decode(ByteView(data, size));
    if (!decoded) return 0;
    // Whatever is read is written back whole and reads the same.
    const Bytes written = UserDefaultsDocument::encode(*decoded);
    const auto again = UserDefaultsDocument::decode(written);
    if (!again || *again != *decoded) std::abort();
    if (UserDefaultsDocument::encode(*again) != written) std::abort();
    return 0;
}
