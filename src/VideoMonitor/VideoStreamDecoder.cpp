#include "VideoMonitor/VideoStreamDecoder.hpp"

#include "VideoMonitor/VideoAnnexB.hpp"
#include "VideoMonitor/VideoDecodeSession.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <utility>

namespace vesk {

namespace {

constexpr double streamDecoderThumbnailInterval = 1.0;
// Jobs one decoder works through before the pool turns to the other streams.
constexpr int streamDecoderJobsPerTurn = 4;
// Seconds between two returns of freed decoder memory to the system.
constexpr double streamDecoderTrimInterval = 2.0;

// Decoders opened and closed by two hundred streams at once leave the decode
// threads' heaps full of free holes that glibc keeps: handed back, at most
// once every couple of seconds, from the thread that just closed one.
void streamDecoderReturnFreedMemory() {
    static std::atomic<std::int64_t> lastTrimAt{0};
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    std::int64_t last = lastTrimAt.load();
    if (now - last < static_cast<std::int64_t>(streamDecoderTrimInterval * 1000)) return;
    if (!lastTrimAt.compare_exchange_strong(last, now)) return;
    ::malloc_trim(0);
}

}  // namespace

struct VideoStreamDecoder::Worker {
    Worker(const std::shared_ptr<VideoDecodePool>& decodePool, std::shared_ptr<VideoFrameSlot> slot)
        : pool(decodePool), displaySlot(std::move(slot)) {}

    // Takes the worker's next turn in the pool; at most one is there at a time.
    static void drain(const std::shared_ptr<Worker>& self);
    void deliver(QImage picture, ControllerInstant queuedAt);

    // Weak: the last turn of a decoder must not be what keeps the pool, or
    // the pool would end on its own thread. The decoder holds it.
    const std::weak_ptr<VideoDecodePool> pool;
    const std::shared_ptr<VideoFrameSlot> displaySlot;

    // Guards what follows down to the drain's own fields; never held while
    // decoding or calling out.
    std::mutex mutex;
    std::condition_variable jobFinished;
    std::deque<Job> jobs;
    std::size_t queuedBytes = 0;
    bool stopping = false;
    // A turn is in the pool or running.
    bool posted = false;
    // A job is being worked on.
    bool busy = false;
    bool sessionRebuildNeeded = false;
    std::uint64_t picturesMade = 0;
    QSize pictureBounds;
    std::shared_ptr<const PictureHandler> onDecodedFrame;
    std::shared_ptr<const PictureHandler> onThumbnailCaptured;

    // The turn's own; the decoder touches them only when no turn is posted.
    std::unique_ptr<VideoDecodeSession> session;
    std::optional<VideoFormatDescription> sessionDescription;
    std::optional<ControllerInstant> lastThumbnailAt;
};

void VideoStreamDecoder::Worker::drain(const std::shared_ptr<Worker>& self) {
    for (int done = 0;; ++done) {
        Job job;
        QSize bounds;
        {
            std::unique_lock lock(self->mutex);
            if (self->stopping && self->session) {
                // The decoder is gone: its libavcodec state goes here, not on
                // the main thread, and while the turn still counts as posted,
                // since the decoder's destructor reads the session only when
                // no turn is.
                lock.unlock();
                self->session.reset();
                streamDecoderReturnFreedMemory();
                lock.lock();
            }
            if (self->stopping || self->jobs.empty()) {
                self->posted = false;
                return;
            }
            if (done >= streamDecoderJobsPerTurn) {
                // The other streams first; this turn stays posted. A pool
                // that is going away runs it to the end here.
                if (const auto pool = self->pool.lock()) {
                    lock.unlock();
                    pool->post([self] { drain(self); });
                    return;
                }
            }
            job = std::move(self->jobs.front());
            self->jobs.pop_front();
            if (const auto* sample = std::get_if<Sample>(&job)) self->queuedBytes -= sample->bytes.size();
            bounds = self->pictureBounds;
            self->busy = true;
        }
        if (auto* install = std::get_if<InstallSession>(&job)) {
            // The old one first: two decoders' memory at once, two hundred times over, is felt.
            self->session.reset();
            self->sessionDescription = std::move(install->description);
            // A decoder that will not open now is tried again at the next sample.
            if (self->sessionDescription) self->session = VideoDecodeSession::open(*self->sessionDescription);
        } else if (!self->session && self->sessionDescription) {
            // Released after an off-screen keyframe: opened again for the next one.
            self->session = VideoDecodeSession::open(*self->sessionDescription);
        }
        if (const auto* queued = std::get_if<Sample>(&job); queued && self->session) {
            const Sample& sample = *queued;
            const ControllerInstant queuedAt = sample.queuedAt;
            Worker* worker = self.get();
            std::function<void(QImage)> onPicture;
            if (sample.makesPicture) {
                onPicture = [worker, queuedAt](QImage picture) { worker->deliver(std::move(picture), queuedAt); };
            }
            const auto outcome = self->session->decode(sample.bytes, sample.presentationTicks, bounds, onPicture);
            if (outcome == VideoDecodeSession::Outcome::sessionFailed) {
                std::lock_guard lock(self->mutex);
                self->sessionRebuildNeeded = true;
            }
            if (sample.releasesSession) {
                self->session.reset();
                streamDecoderReturnFreedMemory();
            }
        }
        // Released outside the lock: a session can take a while to close.
        job = Sample{};
        {
            std::lock_guard lock(self->mutex);
            self->busy = false;
        }
        self->jobFinished.notify_all();
    }
}

void VideoStreamDecoder::Worker::deliver(QImage picture, ControllerInstant queuedAt) {
    std::shared_ptr<const PictureHandler> decodedHandler;
    std::shared_ptr<const PictureHandler> thumbnailHandler;
    {
        std::lock_guard lock(mutex);
        decodedHandler = onDecodedFrame;
        thumbnailHandler = onThumbnailCaptured;
        ++picturesMade;
    }
    displaySlot->put(picture);

    // Timed by when the frame was queued, read on the main thread: the worker
    // never reads the clock, and a picture made late keeps its frame's time.
    if (!lastThumbnailAt || queuedAt.difference(*lastThumbnailAt) >= streamDecoderThumbnailInterval) {
        lastThumbnailAt = queuedAt;
        // QImage shares its pixels: the thumbnail costs no copy.
        if (thumbnailHandler) (*thumbnailHandler)(picture);
    }
    if (decodedHandler) (*decodedHandler)(picture);
}

VideoStreamDecoder::VideoStreamDecoder(std::shared_ptr<ControllerClock> clock, std::shared_ptr<VideoDecodePool> pool)
    : clock_(std::move(clock)), pool_(std::move(pool)), worker_(std::make_shared<Worker>(pool_, displaySlot_)) {}

VideoStreamDecoder::~VideoStreamDecoder() {
    std::unique_lock lock(worker_->mutex);
    worker_->stopping = true;
    worker_->jobs.clear();
    worker_->queuedBytes = 0;
    // Only the picture being made now, which may be reaching a callback.
    worker_->jobFinished.wait(lock, [this] { return !worker_->busy; });
    if (worker_->posted || !worker_->session) return;
    worker_->posted = true;
    lock.unlock();
    pool_->post([worker = worker_] { Worker::drain(worker); });
}

void VideoStreamDecoder::configure(const VideoConfigPacket& config) {
    if (config.width < 1 || config.width > maximumDimension || config.height < 1 || config.height > maximumDimension) {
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
    // Judged here, opened on the pool.
    if (!description || !VideoDecodeSession::accepts(*description)) {
        formatDescription_.reset();
        return;
    }
    const bool configured = formatDescription_.has_value();
    formatDescription_ = description;
    cachedConfig_ = config;
    // Frames queued before a changed configuration belong to the session they
    // were sent for; from an unconfigured decoder nothing is queued.
    if (configured) {
        installSessionAfterQueue(std::move(*description));
    } else {
        replaceSession(std::move(description));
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
        std::lock_guard lock(worker_->mutex);
        rebuild = std::exchange(worker_->sessionRebuildNeeded, false);
    }
    if (rebuild) rebuildSession();

    const ControllerInstant arrivedAt = clock_->now();
    const bool randomAccess = annexBIsRandomAccessPoint(formatDescription_->codec, frame.data);
    if (randomAccess) {
        if (lastKeyframeAt_) keyframeSpacing_ = arrivedAt.difference(*lastKeyframeAt_);
        lastKeyframeAt_ = arrivedAt;
    }
    // Judged before the frame is copied: most frames off screen go no further.
    // The frames after a skipped one refer to it: nothing decodes again
    // before the next keyframe, on screen or off.
    if (skippedSinceKeyframe_ && !randomAccess) {
        ++framesSkippedOffScreen_;
        return;
    }
    OffScreenAdmission admission;
    if (!shown_) {
        const auto admitted = admitOffScreen(randomAccess, arrivedAt);
        if (!admitted) return;
        admission = *admitted;
    }
    auto sample = lengthPrefixedAnnexB(frame.data);
    if (!sample) return;
    unconfiguredFrameCount_ = 0;
    skippedSinceKeyframe_ = false;
    enqueueSample(Sample{std::move(*sample), VideoDecodeSession::presentationTicks(frame.timestamp), arrivedAt,
                         randomAccess, admission.makesPicture, admission.releasesSession});
}

std::optional<VideoStreamDecoder::OffScreenAdmission> VideoStreamDecoder::admitOffScreen(bool randomAccess,
                                                                                         ControllerInstant arrivedAt) {
    const bool keyframesOnly = keyframeSpacing_ && *keyframeSpacing_ <= offScreenKeyframeSpacing;
    const double interval = keyframesOnly ? offScreenKeyframeInterval : offScreenPictureInterval;
    const bool pictureDue = !lastPictureFrameAt_ || arrivedAt.difference(*lastPictureFrameAt_) >= interval;
    if (keyframesOnly && !(randomAccess && pictureDue)) {
        ++framesSkippedOffScreen_;
        skippedSinceKeyframe_ = true;
        return std::nullopt;
    }
    if (pictureDue) lastPictureFrameAt_ = arrivedAt;
    return OffScreenAdmission{.makesPicture = pictureDue, .releasesSession = keyframesOnly};
}

void VideoStreamDecoder::reset() {
    formatDescription_.reset();
    awaitingRandomAccess_ = false;
    skippedSinceKeyframe_ = false;
    replaceSession(std::nullopt);
}

std::size_t VideoStreamDecoder::queuedFrameCount() const {
    std::lock_guard lock(worker_->mutex);
    return static_cast<std::size_t>(std::count_if(worker_->jobs.begin(), worker_->jobs.end(),
                                                  [](const Job& job) { return std::holds_alternative<Sample>(job); }));
}

std::size_t VideoStreamDecoder::queuedByteCount() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->queuedBytes;
}

std::uint64_t VideoStreamDecoder::picturesMade() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->picturesMade;
}

void VideoStreamDecoder::setPictureBounds(QSize bounds) {
    std::lock_guard lock(worker_->mutex);
    worker_->pictureBounds = bounds;
}

void VideoStreamDecoder::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // Off screen again: the first frame that arrives makes a picture at once.
    lastPictureFrameAt_.reset();
}

void VideoStreamDecoder::setOnDecodedFrame(PictureHandler handler) {
    std::lock_guard lock(worker_->mutex);
    worker_->onDecodedFrame = handler ? std::make_shared<const PictureHandler>(std::move(handler)) : nullptr;
}

void VideoStreamDecoder::setOnThumbnailCaptured(PictureHandler handler) {
    std::lock_guard lock(worker_->mutex);
    worker_->onThumbnailCaptured = handler ? std::make_shared<const PictureHandler>(std::move(handler)) : nullptr;
}

void VideoStreamDecoder::setOnNeedsConfig(std::function<void()> handler) {
    onNeedsConfig_ = std::move(handler);
}

void VideoStreamDecoder::rebuildSession() {
    replaceSession(formatDescription_);
}

void VideoStreamDecoder::replaceSession(std::optional<VideoFormatDescription> description) {
    std::deque<Job> dropped;
    bool post;
    {
        std::lock_guard lock(worker_->mutex);
        // Samples of the old session would only reach the new one as garbage.
        dropped = std::exchange(worker_->jobs, {});
        worker_->queuedBytes = 0;
        worker_->jobs.push_back(InstallSession{std::move(description)});
        post = !std::exchange(worker_->posted, true);
    }
    if (post) pool_->post([worker = worker_] { Worker::drain(worker); });
}

void VideoStreamDecoder::installSessionAfterQueue(VideoFormatDescription description) {
    bool post;
    {
        std::lock_guard lock(worker_->mutex);
        auto& jobs = worker_->jobs;
        // A session that no sample would reach is replaced, not kept waiting.
        if (!jobs.empty() && std::holds_alternative<InstallSession>(jobs.back())) jobs.pop_back();
        jobs.push_back(InstallSession{std::move(description)});
        post = !std::exchange(worker_->posted, true);
    }
    if (post) pool_->post([worker = worker_] { Worker::drain(worker); });
}

void VideoStreamDecoder::enqueueSample(Sample sample) {
    bool post;
    {
        std::lock_guard lock(worker_->mutex);
        auto& jobs = worker_->jobs;
        if (awaitingRandomAccess_ && !sample.randomAccess) {
            ++framesDroppedBehind_;
            return;
        }
        awaitingRandomAccess_ = false;
        const auto oldest =
            std::find_if(jobs.begin(), jobs.end(), [](const Job& job) { return std::holds_alternative<Sample>(job); });
        const bool late =
            oldest != jobs.end() && sample.queuedAt.difference(std::get<Sample>(*oldest).queuedAt) >= maximumQueueDelay;
        const bool full = oldest != jobs.end() && worker_->queuedBytes + sample.bytes.size() > maximumQueuedBytes;
        if (late || full) {
            // Behind: go on from the newest keyframe, this one or a queued one
            // that is not the oldest (which would leave as far behind).
            if (sample.randomAccess) {
                dropQueuedSamples(jobs.end());
            } else {
                const auto newest = std::find_if(jobs.rbegin(), jobs.rend(), [](const Job& job) {
                    const auto* queued = std::get_if<Sample>(&job);
                    return queued != nullptr && queued->randomAccess;
                });
                if (newest != jobs.rend() && std::prev(newest.base()) != oldest) {
                    dropQueuedSamples(std::prev(newest.base()));
                } else {
                    dropQueuedSamples(jobs.end());
                    ++framesDroppedBehind_;
                    awaitingRandomAccess_ = true;
                    return;
                }
            }
        }
        worker_->queuedBytes += sample.bytes.size();
        jobs.push_back(std::move(sample));
        post = !std::exchange(worker_->posted, true);
    }
    if (post) pool_->post([worker = worker_] { Worker::drain(worker); });
}

void VideoStreamDecoder::dropQueuedSamples(std::deque<Job>::iterator keep) {
    auto& jobs = worker_->jobs;
    std::deque<Job> kept;
    for (auto job = jobs.begin(); job != jobs.end(); ++job) {
        const auto* sample = std::get_if<Sample>(&*job);
        if (job >= keep || sample == nullptr) {
            // Of two sessions in a row, the first would decode nothing.
            if (sample == nullptr && !kept.empty() && std::holds_alternative<InstallSession>(kept.back())) {
                kept.pop_back();
            }
            kept.push_back(std::move(*job));
            continue;
        }
        worker_->queuedBytes -= sample->bytes.size();
        ++framesDroppedBehind_;
    }
    jobs = std::move(kept);
}

}  // namespace vesk
