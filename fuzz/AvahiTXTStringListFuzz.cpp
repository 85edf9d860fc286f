// TXT record data as it comes off the network: counted strings, read into an
// Avahi string list the way the daemon's resolver hands it over (in record
// order), then into a record and every value the controller derives from it.
// Entries may hold any byte, zero bytes included.

#include "ControllerCore/Nearby/AvahiServiceTable.hpp"
#include "ControllerCore/Nearby/LANAdvertisement.hpp"

#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

bool isKey(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key) {
        if (c < 0x20 || c > 0x7e || c == '=') return false;
    }
    return true;
}

bool survivesUTF8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString() == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    AvahiStringList* list = nullptr;
    if (avahi_string_list_parse(data, size, &list) < 0) return 0;
    // The parser lists the entries last first; the resolver hands them over first first.
    list = avahi_string_list_reverse(list);
    const TXTRecord record = txtRecordFromStringList(list);

    // The entries as the bytes lay them out, each a length byte and that many bytes.
    std::map<std::string_view, std::vector<std::string_view>> valuesByKey;
    std::size_t entryCount = 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = static_cast<std::uint8_t>(bytes[at]);
        const std::string_view entry = bytes.substr(at + 1, length);
        at += 1 + length;
        if (entry.empty()) continue;
        ++entryCount;
        const auto equals = entry.find('=');
        const std::string_view key = entry.substr(0, equals);
        valuesByKey[key].push_back(equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1));
    }
    require(record.size() <= entryCount);
    // Only keys from the record, each with the value of its first entry; a key
    // is present exactly when it is printable ASCII and that first value is
    // clean UTF-8, zero bytes and all.
    for (const auto& [key, value] : record) {
        const auto found = valuesByKey.find(key);
        require(found != valuesByKey.end() && found->second.front() == value);
    }
    for (const auto& [key, values] : valuesByKey) {
        const bool readable = isKey(key) && survivesUTF8(values.front());
        require(record.contains(std::string(key)) == readable);
    }

    const NetworkBrowseResult result{LANServiceEndpoint{"Phone", "_trellimond._tcp", "local", {{"127.0.0.1", 1}}},
                                     record};
    const auto advertisement = LANAdvertisement::fromBrowseResult(result, NearbyRouteLane::peerCapable);
    (void)advertisement.deviceID();
    (void)advertisement.supportsAuthProtocol();
    (void)advertisement.protocolTooOld();
    (void)advertisement.protocolVersion();
    const auto video = advertisement.videoPort();
    const auto scene = advertisement.sceneTransferPort();
    require(!(video && *video == 0) && !(scene && *scene == 0));
    avahi_string_list_free(list);
    return 0;
}
