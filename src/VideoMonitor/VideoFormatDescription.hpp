#pragma once

#include "Foundation/Bytes.hpp"
#include "VideoMonitor/VideoCodec.hpp"
#include "VideoMonitor/VideoPacket.hpp"

#include <optional>

namespace vesk {

// A stream's parameter sets as the decoder is opened with them: the ISO/IEC
// 14496-15 configuration record (avcC for H.264, hvcC for HEVC) with 4-byte
// NAL unit lengths, so that frames go to the decoder length-prefixed.
struct VideoFormatDescription {
    VideoCodec codec = VideoCodec::h264;
    Bytes configurationRecord;

    // None when the parameter sets hold no unit, lack a kind the codec needs
    // (H.264: sequence and picture; HEVC: video, sequence and picture), or hold
    // a unit over 65,535 bytes, which the record cannot carry.
    // Whether the decoder takes them is the decode session's judgement.
    static std::optional<VideoFormatDescription> make(const VideoConfigPacket& config);

    friend auto operator<=>(const VideoFormatDescription&, const VideoFormatDescription&) = default;
};

}  // namespace vesk
