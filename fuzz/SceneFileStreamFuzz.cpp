// A phone's side of a scene-file connection as the sender reads it: messages
// of a 4-byte big-endian length and a JSON body, the challenge first and then
// replies. A length of zero or above the message limit ends the read before
// any body byte; a message that is read frames back to exactly its bytes.

#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

template <typename Message>
void checkMessage(vesk::ByteView body) {
    const auto decoded = Message::decode(body);
    if (!decoded) return;
    const auto written = decoded->encoded();
    require(written.has_value());
    const auto again = Message::decode(*written);
    require(again.has_value() && *again == *decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const ByteView stream(data, size);
    std::size_t offset = 0;
    bool first = true;
    while (stream.size() - offset >= 4) {
        const ByteView prefix = stream.subspan(offset, 4);
        const std::uint32_t length = SceneFileChannel::framedLength(prefix);
        require(length == (std::uint32_t{prefix[0]} << 24 | std::uint32_t{prefix[1]} << 16 |
                           std::uint32_t{prefix[2]} << 8 | prefix[3]));
        if (length == 0 || length > SceneFileChannel::maxMessageBytes) return 0;
        if (stream.size() - offset - 4 < length) return 0;
        const ByteView body = stream.subspan(offset + 4, length);
        const Bytes framed = SceneFileChannel::framed(body);
        const ByteView original = stream.subspan(offset, 4 + length);
        require(std::equal(framed.begin(), framed.end(), original.begin(), original.end()));
        if (first) {
            checkMessage<SceneFileChannel::Challenge>(body);
        } else {
            checkMessage<SceneFileChannel::Reply>(body);
        }
        offset += 4 + length;
        first = false;
    }
    return 0;
}
