#pragma once

#include "Foundation/Bytes.hpp"
#include "VideoMonitor/VideoCodec.hpp"

#include <cstdint>
#include <variant>

namespace vesk {

// What the phone streams in: the codec, the picture size and the parameter
// sets as an Annex B byte stream. Nothing here is checked yet: the decoder
// judges the values.
struct VideoConfigPacket {
    VideoCodec codec = VideoCodec::h264;
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes parameterSets;

    friend bool operator==(const VideoConfigPacket&, const VideoConfigPacket&) = default;
};

// One coded picture as an Annex B byte stream. Only `timestamp` (seconds) and
// `data` reach the decoder; the rest is for the owner.
struct VideoFramePacket {
    std::uint64_t sequenceNumber = 0;
    double timestamp = 0;
    bool isKeyframe = false;
    Bytes data;

    friend bool operator==(const VideoFramePacket&, const VideoFramePacket&) = default;
};

struct VideoPacket {
    std::variant<VideoConfigPacket, VideoFramePacket> value;

    static VideoPacket config(VideoConfigPacket packet) { return {std::move(packet)}; }
    static VideoPacket frame(VideoFramePacket packet) { return {std::move(packet)}; }

    const VideoConfigPacket* configPacket() const { return std::get_if<VideoConfigPacket>(&value); }
    const VideoFramePacket* framePacket() const { return std::get_if<VideoFramePacket>(&value); }

    friend bool operator==(const VideoPacket&, const VideoPacket&) = default;
};

}  // namespace vesk
