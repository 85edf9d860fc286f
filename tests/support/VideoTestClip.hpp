#pragma once

// Short real H.264 and HEVC streams for the video tests and benchmarks, encoded
// here with libavcodec (libx264, libx265) in the form a phone sends: the
// parameter sets apart as an Annex B stream, each picture as Annex B slices.

#include "Foundation/Bytes.hpp"
#include "VideoMonitor/VideoCodec.hpp"
#include "VideoMonitor/VideoPacket.hpp"
#include "support/TestingNamespace.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::testing {

struct VideoTestClip {
    VideoCodec codec = VideoCodec::h264;
    int width = 0;
    int height = 0;
    Bytes parameterSets;
    std::vector<VideoFramePacket> frames;

    VideoConfigPacket config() const { return {codec, width, height, parameterSets}; }
};

// The left half of every picture is red and the right half blue, with a grey
// square moving down the middle so that every picture differs from the last.
// With `grain`, every picture gets fresh noise in its brightness, which leaves
// the encoder no flat areas: the costly case for a decoder.
inline void paintVideoTestPicture(AVFrame& frame, int index, bool grain) {
    std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(index);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const bool square = x >= frame.width / 2 - 40 && x < frame.width / 2 + 40 &&
                                y >= (index * 37) % (frame.height - 80) && y < (index * 37) % (frame.height - 80) + 80;
            int value = square ? 128 : (x < frame.width / 2 ? 81 : 41);
            if (grain) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                value += static_cast<int>(noise % 17) - 8;
            }
            frame.data[0][y * frame.linesize[0] + x] = static_cast<std::uint8_t>(value);
        }
    }
    for (int y = 0; y < frame.height / 2; ++y) {
        for (int x = 0; x < frame.width / 2; ++x) {
            const bool left = x < frame.width / 4;
            frame.data[1][y * frame.linesize[1] + x] = left ? 90 : 240;
            frame.data[2][y * frame.linesize[2] + x] = left ? 240 : 110;
        }
    }
}

// Encodes `frameCount` pictures at 10 per second with a keyframe every
// `keyframeInterval`; none when the encoder is missing.
inline std::optional<VideoTestClip> encodeVideoTestClip(VideoCodec codec, int width, int height, int frameCount,
                                                        int keyframeInterval, bool grain = false) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec == VideoCodec::h264 ? "libx264" : "libx265");
    if (encoder == nullptr) return std::nullopt;
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::optional<VideoTestClip> clip;
    auto finish = [&] {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
        return clip;
    };
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 10};
    context->framerate = AVRational{10, 1};
    context->gop_size = keyframeInterval;
    context->max_b_frames = 0;
    context->thread_count = 1;
    context->bit_rate = grain ? 2'000'000 : 1'000'000;
    // Parameter sets apart from the pictures, as the phone sends them.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (codec == VideoCodec::hevc) {
        const std::string params = "log-level=error:keyint=" + std::to_string(keyframeInterval) +
                                   ":min-keyint=" + std::to_string(keyframeInterval) + ":scenecut=0:bframes=0";
        av_opt_set(context->priv_data, "x265-params", params.c_str(), 0);
    } else {
        av_opt_set(context->priv_data, "x264-params", "scenecut=0", 0);
    }
    if (avcodec_open2(context, encoder, nullptr) < 0) return finish();

    VideoTestClip made;
    made.codec = codec;
    made.width = width;
    made.height = height;
    made.parameterSets.assign(context->extradata, context->extradata + context->extradata_size);

    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) return finish();
    auto drain = [&]() -> bool {
        while (true) {
            const int received = avcodec_receive_packet(context, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return false;
            VideoFramePacket out;
            out.sequenceNumber = made.frames.size();
            out.timestamp = static_cast<double>(packet->pts) / 10.0;
            out.isKeyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            out.data.assign(packet->data, packet->data + packet->size);
            made.frames.push_back(std::move(out));
            av_packet_unref(packet);
        }
    };
    for (int index = 0; index < frameCount; ++index) {
        if (av_frame_make_writable(frame) < 0) return finish();
        paintVideoTestPicture(*frame, index, grain);
        frame->pts = index;
        if (avcodec_send_frame(context, frame) < 0 || !drain()) return finish();
    }
    if (avcodec_send_frame(context, nullptr) < 0 || !drain()) return finish();
    clip = std::move(made);
    return finish();
}

}  // namespace vesk::testing
