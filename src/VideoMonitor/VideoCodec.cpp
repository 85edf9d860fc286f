#include "VideoMonitor/VideoCodec.hpp"

namespace vesk {

std::string_view rawValue(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::hevc:
            return "hevc";
        case VideoCodec::h264:
            return "h264";
    }
    return "h264";
}

std::optional<VideoCodec> videoCodecFromRawValue(std::string_view raw) {
    if (raw == "hevc") return VideoCodec::hevc;
    if (raw == "h264") return VideoCodec::h264;
    return std::nullopt;
}

}  // namespace vesk
