#include "VideoMonitor/VideoPacketParser.hpp"
#include "support/VideoPacketWriter.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace vesk;

void require(bool condition) {
    if (!condition) std::abort();
}

// Packets compared by their bytes on the wire: a timestamp may be NaN, which
// equals nothing, not even itself.
bool sameVideoPackets(const std::vector<VideoPacket>& a, const std::vector<VideoPacket>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (vesk::testing::videoPacketBytes(a[index]) != vesk::testing::videoPacketBytes(b[index])) return false;
    }
    return true;
}

}  // namespace

// The first byte picks how the rest is cut into chunks. The stream is parsed
// whole and in chunks: both must give the same packets, or fail alike.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t cut = data[0];
    const ByteView stream(data + 1, size - 1);

    VideoPacketParser whole;
    const auto all = whole.append(stream);

    VideoPacketParser chunked;
    std::vector<VideoPacket> pieces;
    std::optional<VideoPacketParserError> chunkedError;
    std::uint32_t state = cut * 2654435761u + 1;
    for (std::size_t at = 0; at < stream.size() && !chunkedError;) {
        state = state * 1103515245u + 12345u;
        // Mostly tiny chunks, so that packets split inside their length fields.
        const std::size_t length = cut % 4 == 0 ? 1 : 1 + (state >> 16) % (cut % 4 == 1 ? 7 : 300);
        const auto part = stream.subspan(at, std::min(length, stream.size() - at));
        at += part.size();
        auto packets = chunked.append(part);
        if (!packets) {
            chunkedError = packets.error();
            break;
        }
        pieces.insert(pieces.end(), packets->begin(), packets->end());
    }

    if (all) {
        require(!chunkedError);
        require(sameVideoPackets(pieces, *all));
        require(whole.bufferedByteCount() == chunked.bufferedByteCount());
        for (const VideoPacket& packet : *all) {
            if (const auto* config = packet.configPacket()) require(config->width >= 0 && config->width <= 0xFFFF);
        }
    } else {
        require(chunkedError && *chunkedError == all.error());
    }
    return 0;
}
