#pragma once

#include "Foundation/Bytes.hpp"
#include "VideoMonitor/VideoCodec.hpp"

#include <optional>
#include <vector>

namespace vesk {

// The NAL units of an Annex B byte stream, in order. Bytes before the first
// start code (00 00 01 or 00 00 00 01) are dropped; two adjacent start codes
// give an empty unit between them; no start code at all gives no units.
std::vector<ByteView> splitAnnexB(ByteView data);

// The same units each behind its length as 4 big-endian bytes, the form the
// decoder is opened for; none when the data holds no unit.
std::optional<Bytes> lengthPrefixedAnnexB(ByteView data);

// Whether the picture can be decoded without any before it: it holds an IDR
// slice (H.264) or an intra random access point (HEVC: BLA, IDR or CRA).
bool annexBIsRandomAccessPoint(VideoCodec codec, ByteView data);

}  // namespace vesk
