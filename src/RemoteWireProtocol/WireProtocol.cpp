/*
 * Hands out the protocol's constants by reading the shared schema on each call. The text and list
 * getters return references into that schema, so callers share its storage and must not expect
 * their own copy.
 */
#include "RemoteWireProtocol/WireProtocol.hpp"

#include "RemoteWireProtocol/WireSchema.hpp"

namespace vesk::WireProtocol {

std::int64_t protocolVersion() {
    return WireSchema::shared().protocolVersion;
}

std::int64_t minProtocolVersion() {
    return WireSchema::shared().minProtocolVersion;
}

std::int64_t maxFrameBytes() {
    return WireSchema::shared().maxFrameBytes;
}

const std::string& txtProtocolVersionKey() {
    return WireSchema::shared().txtProtocolVersionKey;
}

const std::string& txtAuthProtocolKey() {
    return WireSchema::shared().txtAuthProtocolKey;
}

const std::vector<std::string>& authProtocols() {
    return WireSchema::shared().authProtocols;
}

}  // namespace vesk::WireProtocol
