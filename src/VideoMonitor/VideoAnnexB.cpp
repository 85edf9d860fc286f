#include "VideoMonitor/VideoAnnexB.hpp"

#include <cstddef>
#include <cstdint>

namespace vesk {

std::vector<ByteView> splitAnnexB(ByteView data) {
    std::vector<ByteView> units;
    std::optional<std::size_t> unitStart;
    std::size_t index = 0;
    const std::size_t size = data.size();
    while (index < size) {
        std::size_t codeLength = 0;
        if (index + 3 < size && data[index] == 0 && data[index + 1] == 0 && data[index + 2] == 0 &&
            data[index + 3] == 1) {
            codeLength = 4;
        } else if (index + 2 < size && data[index] == 0 && data[index + 1] == 0 && data[index + 2] == 1) {
            codeLength = 3;
        }
        if (codeLength == 0) {
            ++index;
            continue;
        }
        if (unitStart) units.push_back(data.subspan(*unitStart, index - *unitStart));
        index += codeLength;
        unitStart = index;
    }
    if (unitStart && *unitStart < size) units.push_back(data.subspan(*unitStart));
    return units;
}

std::optional<Bytes> lengthPrefixedAnnexB(ByteView data) {
    const auto units = splitAnnexB(data);
    if (units.empty()) return std::nullopt;
    std::size_t total = 0;
    for (const ByteView unit : units) total += 4 + unit.size();
    Bytes out;
    out.reserve(total);
    for (const ByteView unit : units) {
        const auto length = static_cast<std::uint32_t>(unit.size());
        out.push_back(static_cast<std::uint8_t>(length >> 24));
        out.push_back(static_cast<std::uint8_t>(length >> 16));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

bool annexBIsRandomAccessPoint(VideoCodec codec, ByteView data) {
    constexpr std::uint8_t h264IDRSlice = 5;
    constexpr std::uint8_t hevcFirstRandomAccessType = 16;
    constexpr std::uint8_t hevcLastRandomAccessType = 21;
    for (const ByteView unit : splitAnnexB(data)) {
        if (unit.empty()) continue;
        if (codec == VideoCodec::h264) {
            if ((unit[0] & 0x1F) == h264IDRSlice) return true;
        } else {
            const auto type = static_cast<std::uint8_t>((unit[0] >> 1) & 0x3F);
            if (type >= hevcFirstRandomAccessType && type <= hevcLastRandomAccessType) return true;
        }
    }
    return false;
}

}  // namespace vesk
