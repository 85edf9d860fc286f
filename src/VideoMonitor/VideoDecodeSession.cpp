#include "VideoMonitor/VideoDecodeSession.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QLoggingCategory>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(videoDecoderLog, "com.trellimond.veskcontroller.VideoDecoder")

// FFmpeg's own messages (a damaged picture, a parameter set it does not
// read) go to the decoder's logging category instead of straight to stderr:
// errors as warnings, warnings as information, the rest as debug lines.
void decodeSessionLogFFmpeg(void* object, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) return;
    const QtMsgType type = level <= AV_LOG_ERROR ? QtWarningMsg : level <= AV_LOG_WARNING ? QtInfoMsg : QtDebugMsg;
    if (!videoDecoderLog().isEnabled(type)) return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
    if (length == 0) return;
    switch (type) {
        case QtWarningMsg:
            qCWarning(videoDecoderLog, "%s", line);
            break;
        case QtInfoMsg:
            qCInfo(videoDecoderLog, "%s", line);
            break;
        default:
            qCDebug(videoDecoderLog, "%s", line);
            break;
    }
}

// The machine's VA-API device, looked for once per process; none when there is
// no usable device, which is the common case and costs nothing after the first look.
AVBufferRef* decodeSessionHardwareDevice() {
    static AVBufferRef* device = [] {
        AVBufferRef* made = nullptr;
        if (av_hwdevice_ctx_create(&made, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0)
            return static_cast<AVBufferRef*>(nullptr);
        return made;
    }();
    return device;
}

AVPixelFormat decodeSessionPickFormat(AVCodecContext*, const AVPixelFormat* offered) {
    for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == AV_PIX_FMT_VAAPI) return *format;
    }
    // The first software format the decoder offers.
    for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*format);
        if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *format;
    }
    return AV_PIX_FMT_NONE;
}

// Whether the parameter sets read as their codec's syntax. The decoder itself
// only warns about parameter sets it cannot read and fails every frame after,
// so they are read first by libavcodec's strict syntax reader (through the
// metadata filter, which reads the record when it starts).
bool decodeSessionParameterSetsReadable(const VideoFormatDescription& description) {
    const AVBitStreamFilter* filter =
        av_bsf_get_by_name(description.codec == VideoCodec::hevc ? "hevc_metadata" : "h264_metadata");
    if (filter == nullptr) return true;
    AVBSFContext* reader = nullptr;
    if (av_bsf_alloc(filter, &reader) < 0) return false;
    const std::size_t size = description.configurationRecord.size();
    reader->par_in->codec_type = AVMEDIA_TYPE_VIDEO;
    reader->par_in->codec_id = description.codec == VideoCodec::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    reader->par_in->extradata = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    bool readable = false;
    if (reader->par_in->extradata != nullptr) {
        std::memcpy(reader->par_in->extradata, description.configurationRecord.data(), size);
        reader->par_in->extradata_size = static_cast<int>(size);
        readable = av_bsf_init(reader) >= 0;
    }
    av_bsf_free(&reader);
    return readable;
}

constexpr int decodeSessionRowAlignment = 64;

// The parameter sets judged whose verdicts are kept (see accepts).
constexpr std::size_t decodeSessionKeptVerdicts = 512;

QSize decodeSessionFittedSize(QSize picture, QSize bounds) {
    if (bounds.isEmpty()) return picture;
    QSize fitted = picture.scaled(bounds, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

}  // namespace

bool VideoDecodeSession::accepts(const VideoFormatDescription& description) {
    static std::once_flag logRouted;
    std::call_once(logRouted, [] { av_log_set_callback(decodeSessionLogFFmpeg); });
    // Reading the parameter sets sets up libavcodec's syntax reader, hundreds
    // of kilobytes made and freed, and every stream that starts is judged on
    // the main thread: two hundred of them when the monitor is shown again. A
    // phone sends the same parameter sets at every start, so the verdicts are
    // kept, for more phones than a monitor shows.
    static std::mutex verdictsMutex;
    static std::map<VideoFormatDescription, bool> verdicts;
    {
        std::lock_guard lock(verdictsMutex);
        if (const auto found = verdicts.find(description); found != verdicts.end()) return found->second;
    }
    const AVCodec* codec =
        avcodec_find_decoder(description.codec == VideoCodec::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    const bool accepted = codec != nullptr && decodeSessionParameterSetsReadable(description);
    std::lock_guard lock(verdictsMutex);
    if (verdicts.size() >= decodeSessionKeptVerdicts) verdicts.clear();
    verdicts.emplace(description, accepted);
    return accepted;
}

std::unique_ptr<VideoDecodeSession> VideoDecodeSession::open(const VideoFormatDescription& description) {
    if (!accepts(description)) return nullptr;
    const AVCodec* codec =
        avcodec_find_decoder(description.codec == VideoCodec::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);

    std::unique_ptr<VideoDecodeSession> session(new VideoDecodeSession());
    session->context_ = avcodec_alloc_context3(codec);
    session->packet_ = av_packet_alloc();
    session->frame_ = av_frame_alloc();
    session->transferred_ = av_frame_alloc();
    if (!session->context_ || !session->packet_ || !session->frame_ || !session->transferred_) return nullptr;

    AVCodecContext* context = session->context_;
    const std::size_t recordSize = description.configurationRecord.size();
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(recordSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) return nullptr;
    std::memcpy(context->extradata, description.configurationRecord.data(), recordSize);
    context->extradata_size = static_cast<int>(recordSize);
    // Live pictures: one thread per stream (frame threads would hold pictures
    // back by a frame each) and no waiting for reordering.
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // A damaged picture fails its sample instead of coming out concealed, so
    // that it is lost rather than shown.
    context->err_recognition |= AV_EF_EXPLODE;
    if (AVBufferRef* device = decodeSessionHardwareDevice()) {
        context->hw_device_ctx = av_buffer_ref(device);
        context->get_format = decodeSessionPickFormat;
    }
    if (avcodec_open2(context, codec, nullptr) < 0) return nullptr;
    return session;
}

VideoDecodeSession::~VideoDecodeSession() {
    sws_freeContext(scaler_);
    av_frame_free(&transferred_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

std::optional<std::int64_t> VideoDecodeSession::presentationTicks(double seconds) {
    const double ticks = std::round(seconds * ticksPerSecond);
    // 2^63 is exactly representable; anything from there on is not an int64.
    if (!std::isfinite(ticks) || ticks >= 9.223372036854775808e18 || ticks < -9.223372036854775808e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(ticks);
}

VideoDecodeSession::Outcome VideoDecodeSession::decode(const Bytes& sample,
                                                       std::optional<std::int64_t> presentationTicks, QSize bounds,
                                                       const std::function<void(QImage)>& onPicture) {
    if (sample.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)) {
        return Outcome::pictureLost;
    }
    av_packet_unref(packet_);
    if (av_new_packet(packet_, static_cast<int>(sample.size())) < 0) return Outcome::sessionFailed;
    std::memcpy(packet_->data, sample.data(), sample.size());
    packet_->pts = presentationTicks.value_or(AV_NOPTS_VALUE);
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent == AVERROR_INVALIDDATA) {
        // The decoder may still hold a picture of an earlier sample.
        receivePictures(bounds, onPicture);
        return Outcome::pictureLost;
    }
    if (sent < 0 && sent != AVERROR(EAGAIN)) return Outcome::sessionFailed;
    return receivePictures(bounds, onPicture);
}

VideoDecodeSession::Outcome VideoDecodeSession::receivePictures(QSize bounds,
                                                                const std::function<void(QImage)>& onPicture) {
    Outcome outcome = Outcome::pictureLost;
    while (true) {
        const int received = avcodec_receive_frame(context_, frame_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return outcome;
        if (received == AVERROR_INVALIDDATA) return outcome;
        if (received < 0) return Outcome::sessionFailed;
        const bool damaged = frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        if (!damaged && !onPicture) {
            // Decoded only to keep the stream's references: nobody shows it.
            outcome = Outcome::decoded;
        } else if (!damaged) {
            if (auto picture = convert(*frame_, bounds)) {
                outcome = Outcome::decoded;
                onPicture(std::move(*picture));
            }
        }
        av_frame_unref(frame_);
    }
}

QImage VideoDecodeSession::pictureBuffer(QSize size) {
    // A picture nobody else holds any more is written over: a fresh buffer of
    // this size costs the kernel more than decoding a picture into it.
    for (QImage& recycled : recycled_) {
        if (recycled.size() == size && recycled.isDetached()) {
            // Whoever let go of it last has finished reading it.
            std::atomic_thread_fence(std::memory_order_acquire);
            return recycled;
        }
    }
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the layout of
    // QImage::Format_RGB32. The scaler's vector code writes whole blocks of
    // pixels, past the end of a row: rows are padded to 64 bytes and the
    // buffer gets a spare block behind its last row.
    const int stride =
        (size.width() * 4 + decodeSessionRowAlignment - 1) / decodeSessionRowAlignment * decodeSessionRowAlignment;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height());
    auto* pixels = static_cast<uchar*>(av_malloc(bytes + decodeSessionRowAlignment));
    if (pixels == nullptr) return {};
    QImage picture(pixels, size.width(), size.height(), stride, QImage::Format_RGB32, av_free, pixels);
    if (picture.isNull()) {
        av_free(pixels);
        return {};
    }
    if (recycled_.size() == recycledPictureCount) recycled_.erase(recycled_.begin());
    recycled_.push_back(picture);
    return picture;
}

std::optional<QImage> VideoDecodeSession::convert(const AVFrame& decoded, QSize bounds) {
    const AVFrame* frame = &decoded;
    if (decoded.format == AV_PIX_FMT_VAAPI) {
        av_frame_unref(transferred_);
        if (av_hwframe_transfer_data(transferred_, &decoded, 0) < 0) return std::nullopt;
        frame = transferred_;
    }
    if (frame->width <= 0 || frame->height <= 0) return std::nullopt;
    const QSize size = decodeSessionFittedSize(QSize(frame->width, frame->height), bounds);
    scaler_ =
        sws_getCachedContext(scaler_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return std::nullopt;
    QImage picture = pictureBuffer(size);
    if (picture.isNull()) return std::nullopt;
    // Written through the shared buffer itself: bits() would detach the copy
    // the pool keeps and write into an unpadded duplicate. Nobody else holds it.
    auto* pixels = const_cast<uchar*>(picture.constBits());
    const int stride = static_cast<int>(picture.bytesPerLine());
    std::uint8_t* destination[4] = {pixels, nullptr, nullptr, nullptr};
    const int destinationStride[4] = {stride, 0, 0, 0};
    if (sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, destination, destinationStride) <= 0) {
        return std::nullopt;
    }
    return picture;
}

}  // namespace vesk
