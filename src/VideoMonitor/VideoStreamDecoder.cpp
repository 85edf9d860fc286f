#include "VideoMonitor/VideoStreamDecoder.hpp"

#include "VideoMonitor/VideoAnnexB.hpp"
#include "VideoMonitor/VideoDecodeSession.hpp"

#include <algorithm>
#include <iterator>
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
        queuedBytes_ = 0;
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
    // The same parameter sets again, as encoders repeat them before every
    // keyframe: the session goes on, with the frames queued for it.
    if (description && description == formatDescription_) {
        cachedConfig_ = config;
        return;
    }
    std::unique_ptr<VideoDecodeSession> session;
    if (description) session = VideoDecodeSession::open(*description);
    if (!session) {
        formatDescription_.reset();
        return;
    }
    const bool configured = formatDescription_.has_value();
    formatDescription_ = std::move(description);
    cachedConfig_ = config;
    // Frames queued before a changed configuration belong to the session they
    // were sent for; from an unconfigured decoder nothing is queued.
    if (configured) {
        installSessionAfterQueue(std::move(session));
    } else {
        replaceSession(std::move(session));
    }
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
    enqueueSample(Sample{std::move(*sample), VideoDecodeSession::presentationTicks(frame.timestamp), clock_->now(),
                         annexBIsRandomAccessPoint(formatDescription_->codec, frame.data)});
}

void VideoStreamDecoder::reset() {
    formatDescription_.reset();
    awaitingRandomAccess_ = false;
    replaceSession(nullptr);
}

std::size_t VideoStreamDecoder::queuedFrameCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return std::holds_alternative<Sample>(job); }));
}

std::size_t VideoStreamDecoder::queuedByteCount() const {
    std::lock_guard lock(mutex_);
    return queuedBytes_;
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
        queuedBytes_ = 0;
        jobs_.push_back(InstallSession{std::move(session)});
    }
    jobsChanged_.notify_one();
}

void VideoStreamDecoder::installSessionAfterQueue(std::unique_ptr<VideoDecodeSession> session) {
    {
        std::lock_guard lock(mutex_);
        // A session that no sample would reach is replaced, not kept waiting.
        if (!jobs_.empty() && std::holds_alternative<InstallSession>(jobs_.back())) jobs_.pop_back();
        jobs_.push_back(InstallSession{std::move(session)});
    }
    jobsChanged_.notify_one();
}

void VideoStreamDecoder::enqueueSample(Sample sample) {
    {
        std::lock_guard lock(mutex_);
        if (awaitingRandomAccess_ && !sample.randomAccess) {
            ++framesDroppedBehind_;
            return;
        }
        awaitingRandomAccess_ = false;
        const auto oldest = std::find_if(jobs_.begin(), jobs_.end(),
                                         [](const Job& job) { return std::holds_alternative<Sample>(job); });
        const bool late = oldest != jobs_.end() &&
                          sample.queuedAt.difference(std::get<Sample>(*oldest).queuedAt) >= maximumQueueDelay;
        const bool full = oldest != jobs_.end() && queuedBytes_ + sample.bytes.size() > maximumQueuedBytes;
        if (late || full) {
            // Behind: go on from the newest keyframe, this one or a queued one
            // that is not the oldest (which would leave as far behind).
            if (sample.randomAccess) {
                dropQueuedSamples(jobs_.end());
            } else {
                const auto newest = std::find_if(jobs_.rbegin(), jobs_.rend(), [](const Job& job) {
                    const auto* queued = std::get_if<Sample>(&job);
                    return queued != nullptr && queued->randomAccess;
                });
                if (newest != jobs_.rend() && std::prev(newest.base()) != oldest) {
                    dropQueuedSamples(std::prev(newest.base()));
                } else {
                    dropQueuedSamples(jobs_.end());
                    ++framesDroppedBehind_;
                    awaitingRandomAccess_ = true;
                    return;
                }
            }
        }
        queuedBytes_ += sample.bytes.size();
        jobs_.push_back(std::move(sample));
    }
    jobsChanged_.notify_one();
}

void VideoStreamDecoder::dropQueuedSamples(std::deque<Job>::iterator keep) {
    std::deque<Job> kept;
    for (auto job = jobs_.begin(); job != jobs_.end(); ++job) {
        const auto* sample = std::get_if<Sample>(&*job);
        if (job >= keep || sample == nullptr) {
            // Of two sessions in a row, the first would decode nothing.
            if (sample == nullptr && !kept.empty() && std::holds_alternative<InstallSession>(kept.back())) {
                kept.pop_back();
            }
            kept.push_back(std::move(*job));
            continue;
        }
        queuedBytes_ -= sample->bytes.size();
        ++framesDroppedBehind_;
    }
    jobs_ = std::move(kept);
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
            if (const auto* sample = std::get_if<Sample>(&job)) queuedBytes_ -= sample->bytes.size();
            bounds = pictureBounds_;
        }
        if (auto* install = std::get_if<InstallSession>(&job)) {
            session_ = std::move(install->session);
            continue;
        }
        if (!session_) continue;
        const auto& sample = std::get<Sample>(job);
        const ControllerInstant queuedAt = sample.queuedAt;
        const auto outcome =
            session_->decode(sample.bytes, sample.presentationTicks, bounds,
                             [this, queuedAt](QImage picture) { deliver(std::move(picture), queuedAt); });
        if (outcome == VideoDecodeSession::Outcome::sessionFailed) {
            std::lock_guard lock(mutex_);
            sessionRebuildNeeded_ = true;
        }
    }
    session_.reset();
}

void VideoStreamDecoder::deliver(QImage picture, ControllerInstant queuedAt) {
    std::shared_ptr<const PictureHandler> onDecodedFrame;
    std::shared_ptr<const PictureHandler> onThumbnailCaptured;
    {
        std::lock_guard lock(mutex_);
        onDecodedFrame = onDecodedFrame_;
        onThumbnailCaptured = onThumbnailCaptured_;
    }
    displaySlot_->put(picture);

    // Timed by when the frame was queued, read on the main thread: the worker
    // never reads the clock, and a picture made late keeps its frame's time.
    if (!lastThumbnailAt_ || queuedAt.difference(*lastThumbnailAt_) >= streamDecoderThumbnailInterval) {
        lastThumbnailAt_ = queuedAt;
        // QImage shares its pixels: the thumbnail costs no copy.
        if (onThumbnailCaptured) (*onThumbnailCaptured)(picture);
    }
    if (onDecodedFrame) (*onDecodedFrame)(picture);
}

}  // namespace vesk
