#include "VideoMonitor/VideoAnnexB.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk {

namespace {

struct AnnexBStartCode {
    std::size_t position;
    std::size_t length;
};

// The first start code that begins at `from` or later. Found through the 01
// byte that ends every start code, with memchr: frames are scanned on the main
// thread, two hundred streams ten times a second.
std::optional<AnnexBStartCode> annexBNextStartCode(ByteView data, std::size_t from) {
    const std::size_t size = data.size();
    std::size_t search = from + 2;
    while (search < size) {
        const void* found = std::memchr(data.data() + search, 1, size - search);
        if (found == nullptr) return std::nullopt;
        const auto one = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data.data());
        if (data[one - 1] == 0 && data[one - 2] == 0) {
            if (one >= from + 3 && data[one - 3] == 0) return AnnexBStartCode{one - 3, 4};
            return AnnexBStartCode{one - 2, 3};
        }
        search = one + 1;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ByteView> splitAnnexB(ByteView data) {
    std::vector<ByteView> units;
    std::optional<std::size_t> unitStart;
    std::size_t index = 0;
    while (const auto code = annexBNextStartCode(data, index)) {
        if (unitStart) units.push_back(data.subspan(*unitStart, code->position - *unitStart));
        index = code->position + code->length;
        unitStart = index;
    }
    if (unitStart && *unitStart < data.size()) units.push_back(data.subspan(*unitStart));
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
    constexpr std::uint8_t h264LastSliceType = 5;
    constexpr std::uint8_t hevcFirstRandomAccessType = 16;
    constexpr std::uint8_t hevcLastRandomAccessType = 21;
    constexpr std::uint8_t hevcFirstNonPictureType = 32;
    // Every slice of a picture has the picture's kind, so the first slice
    // decides and the rest of the frame (nearly all of it) is not read.
    const std::size_t size = data.size();
    std::size_t from = 0;
    while (const auto code = annexBNextStartCode(data, from)) {
        const std::size_t unit = code->position + code->length;
        // The units before the first slice (parameter sets, messages) are short.
        from = unit;
        if (unit >= size) break;
        // No unit holds a start code, so one that begins with one is empty.
        const auto following = annexBNextStartCode(data.first(std::min(size, unit + 4)), unit);
        if (following && following->position == unit) continue;
        if (codec == VideoCodec::h264) {
            const auto type = static_cast<std::uint8_t>(data[unit] & 0x1F);
            if (type >= 1 && type <= h264LastSliceType) return type == h264IDRSlice;
        } else {
            const auto type = static_cast<std::uint8_t>((data[unit] >> 1) & 0x3F);
            if (type < hevcFirstNonPictureType) {
                return type >= hevcFirstRandomAccessType && type <= hevcLastRandomAccessType;
            }
        }
    }
    return false;
}

}  // namespace vesk
