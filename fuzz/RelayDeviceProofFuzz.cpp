// The feature list of a relay phone's hello, one item per line, read as a device proof: a proof that parses must
// write back to items that parse to the same proof, and checking it must never fail loudly.
#include "ControllerCore/Relay/RelayDeviceProof.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto proof = vesk::RelayDeviceProof::fromFields(items);
    if (!proof) return 0;
    if (proof->deviceID.empty() || proof->publicKey.size() != 65 || proof->signature.size() != 64) std::abort();
    const auto again = vesk::RelayDeviceProof::fromFields(proof->encodedFields());
    if (!again || *again != *proof) std::abort();
    (void)proof->verify("K7Q2M9", "controller-peer", "phone-peer");
    (void)proof->matchesPublicKey(proof->publicKey);
    return 0;
}
