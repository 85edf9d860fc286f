// Arbitrary bytes as one datagram from a NETLINK_ROUTE socket, then whatever
// reads as messages through the path table.
#include "ControllerCore/Nearby/NetlinkMessage.hpp"
#include "ControllerCore/Nearby/NetworkPathTable.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto messages = vesk::NetlinkMessage::parseDatagram(vesk::ByteView(data, size));
    if (!messages) return 0;
    vesk::NetworkPathTable table;
    for (const auto& message : *messages) table.apply(message);
    const auto report = table.report([](const std::string& name) { return name.size() % 2 == 0; });
    for (const auto& line : report.signature) {
        if (line.empty()) __builtin_trap();
    }
    return 0;
}
