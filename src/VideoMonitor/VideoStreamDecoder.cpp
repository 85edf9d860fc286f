#include "VideoMonitor/VideoStreamDecoder.hpp"

#include "VideoMonitor/VideoAnnexB.hpp"
#include "VideoMonitor/VideoDecodeSession.hpp"

#include <utility>

namespace vesk {

namespace {

constexpr double streamDecoderThumbnailInterval = 1.0;

}  // namespace

VideoStreamDecoder::VideoStreamDecoder(std::shared_ptr<ControllerClock> clock)
    : clock_(std::move(clock)), worker_([this] { runWorker(); }) {}

VideoStreamDecoder::~VideoStreamDecoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobsChanged_.notify_one();
    worker_.join();
}

void VideoStreamDecoder::configure(const VideoConfigPacket& config) {
    if (config.width < 1 || config.width > maximumDimension || config.height < 1 ||
        config.height > maximumDimension) {
        return;
    }
    videoWidth_ = static_cast<double>(config.width);
    videoHeight_ = static_cast<double>(config.height);
    // The decoder's refusal of the parameter sets counts like parameter sets
    // without a unit: the stream stays unconfigured until a good configuration.
    auto description = VideoFormatDescription::make(config);
    std::unique_ptr<VideoDecodeSession> session;
    if (description) session = VideoDecodeSession::open(*description);
    if (!session) {
        formatDescription_.reset();
        return;
    }
    formatDescription_ = std::move(description);
    cachedConfig_ = config;
    replaceSession(std::move(session));
}

void VideoStreamDecoder::decode(const VideoFramePacket& frame) {
    if (!formatDescription_ && cachedConfig_) configure(*cachedConfig_);
    if (!formatDescription_) {
        ++unconfiguredFrameCount_;
        if ((unconfiguredFrameCount_ == 1 || unconfiguredFrameCount_ % needsConfigInterval == 0) && onNeedsConfig_) {
            // A copy: the handler may replace itself.
            const auto handler = onNeedsConfig_;
            handler();
        }
        return;
    }
    bool rebuild;
    {
        std::lock_guard lock(mutex_);
        rebuild = std::exchange(sessionRebuildNeeded_, false);
    }
    if (rebuild) rebuildSession();

    auto sample = lengthPrefixedAnnexB(frame.data);
    if (!sample) return;
    unconfiguredFrameCount_ = 0;
    enqueue(Sample{std::move(*sample), VideoDecodeSession::presentationTicks(frame.timestamp)});
}

void VideoStreamDecoder::reset() {
    formatDescription_.reset();
    replaceSession(nullptr);
}

void VideoStreamDecoder::setPictureBounds(QSize bounds) {
    std::lock_guard lock(mutex_);
    pictureBounds_ = bounds;
}

void VideoStreamDecoder::setOnDecodedFrame(PictureHandler handler) {
    std::lock_guard lock(mutex_);
    onDecodedFrame_ = handler ? std::make_shared<const PictureHandler>(std::move(handler)) : nullptr;
}

void VideoStreamDecoder::setOnThumbnailCaptured(PictureHandler handler) {
    std::lock_guard lock(mutex_);
    onThumbnailCaptured_ = handler ? std::make_shared<const PictureHandler>(std::move(handler)) : nullptr;
}

void VideoStreamDecoder::setOnNeedsConfig(std::function<void()> handler) {
    onNeedsConfig_ = std::move(handler);
}

void VideoStreamDecoder::rebuildSession() {
    replaceSession(formatDescription_ ? VideoDecodeSession::open(*formatDescription_) : nullptr);
}

void VideoStreamDecoder::replaceSession(std::unique_ptr<VideoDecodeSession> session) {
    {
        std::lock_guard lock(mutex_);
        // Samples of the old session would only reach the new one as garbage.
        jobs_.clear();
        jobs_.push_back(InstallSession{std::move(session)});
    }
    jobsChanged_.notify_one();
}

void VideoStreamDecoder::enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    jobsChanged_.notify_one();
}

void VideoStreamDecoder::runWorker() {
    while (true) {
        Job job;
        QSize bounds;
        {
            std::unique_lock lock(mutex_);
            jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            bounds = pictureBounds_;
        }
        if (auto* install = std::get_if<InstallSession>(&job)) {
            session_ = std::move(install->session);
            continue;
        }
        if (!session_) continue;
        const auto& sample = std::get<Sample>(job);
        const auto outcome = session_->decode(sample.bytes, sample.presentationTicks, bounds,
                                              [this](QImage picture) { deliver(std::move(picture)); });
        if (outcome == VideoDecodeSession::Outcome::sessionFailed) {
            std::lock_guard lock(mutex_);
            sessionRebuildNeeded_ = true;
        }
    }
    session_.reset();
}

void VideoStreamDecoder::deliver(QImage picture) {
    std::shared_ptr<const PictureHandler> onDecodedFrame;
    std::shared_ptr<const PictureHandler> onThumbnailCaptured;
    {
        std::lock_guard lock(mutex_);
        onDecodedFrame = onDecodedFrame_;
        onThumbnailCaptured = onThumbnailCaptured_;
    }
    displaySlot_->put(picture);
    if (onDecodedFrame) (*onDecodedFrame)(picture);

    const ControllerInstant now = clock_->now();
    if (lastThumbnailAt_ && now.difference(*lastThumbnailAt_) < streamDecoderThumbnailInterval) return;
    lastThumbnailAt_ = now;
    // QImage shares its pixels: the thumbnail costs no copy.
    if (onThumbnailCaptured) (*onThumbnailCaptured)(picture);
}

}  // namespace vesk
