#pragma once

#include <optional>
#include <string_view>

namespace vesk {

// The codecs a phone may stream in; the raw values are the text forms.
enum class VideoCodec { hevc, h264 };

std::string_view rawValue(VideoCodec codec);
std::optional<VideoCodec> videoCodecFromRawValue(std::string_view raw);

}  // namespace vesk
