// The saved-groups document as stored in the settings, which anyone with the
// settings file can change.
#include "ControllerCore/Groups/RemoteControlGroupDocument.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const auto decoded = RemoteControlGroupDocument::decode(ByteView(data, size));
    if (!decoded) return 0;
    // A document that loads must survive the next write unchanged, or one edit
    // would turn readable groups into an unreadable document.
    const Bytes written = decoded->encoded();
    const auto again = RemoteControlGroupDocument::decode(written);
    if (!again || *again != *decoded) std::abort();
    if (again->encoded() != written) std::abort();
    return 0;
}
