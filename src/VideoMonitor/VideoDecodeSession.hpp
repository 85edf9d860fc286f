#pragma once

#include "Foundation/Bytes.hpp"
#include "VideoMonitor/VideoFormatDescription.hpp"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace vesk {

// One libavcodec decoder opened for a format description, and the scaler
// that writes its pictures straight into QImages. Uses VA-API when the machine
// offers a device, software otherwise. Belongs to one thread at a time. The
// first session opened routes FFmpeg's log to the category
// "com.trellimond.veskcontroller.VideoDecoder" for the rest of the process.
class VideoDecodeSession {
public:
    enum class Outcome {
        decoded,
        // The sample did not decode, or its picture came out damaged: only that
        // picture is lost.
        pictureLost,
        // The decoder cannot go on; a new session is needed.
        sessionFailed,
    };

    // Whether a decoder would take the parameter sets: the codec is there and
    // they read as its syntax. Cheap next to opening one.
    static bool accepts(const VideoFormatDescription& description);
    // None when the decoder refuses the parameter sets.
    static std::unique_ptr<VideoDecodeSession> open(const VideoFormatDescription& description);

    ~VideoDecodeSession();
    VideoDecodeSession(const VideoDecodeSession&) = delete;
    VideoDecodeSession& operator=(const VideoDecodeSession&) = delete;

    // Decodes one length-prefixed sample and hands each picture it completes,
    // scaled to fit `bounds` with its aspect ratio kept (its own size when
    // `bounds` is empty), to `onPicture`. Without `onPicture` the pictures are
    // decoded and not converted: the stream stays decodable, nothing is shown.
    Outcome decode(const Bytes& sample, std::optional<std::int64_t> presentationTicks, QSize bounds,
                   const std::function<void(QImage)>& onPicture);

    // Presentation times count ticks of 1/90,000 s; none for a time no tick count can hold.
    static constexpr std::int64_t ticksPerSecond = 90'000;
    static std::optional<std::int64_t> presentationTicks(double seconds);

private:
    VideoDecodeSession() = default;
    Outcome receivePictures(QSize bounds, const std::function<void(QImage)>& onPicture);
    std::optional<QImage> convert(const AVFrame& frame, QSize bounds);
    QImage pictureBuffer(QSize size);

    // Pictures handed out lately, whose buffers are used again once their
    // holders let go: the live view, the session's picture and a thumbnail.
    static constexpr std::size_t recycledPictureCount = 4;

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* transferred_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<QImage> recycled_;
};

}  // namespace vesk
