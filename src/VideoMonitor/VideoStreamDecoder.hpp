#pragma once

#include "ControllerCore/Link/ControllerClock.hpp"
#include "VideoMonitor/VideoFormatDescription.hpp"
#include "VideoMonitor/VideoFrameSlot.hpp"
#include "VideoMonitor/VideoPacket.hpp"

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace vesk {

class VideoDecodeSession;

// Turns one phone's configuration and frame packets into pictures. `configure`,
// `decode` and `reset` run on the main thread and only split, check and queue;
// decoding and scaling run on the decoder's own thread, which puts every
// picture into `displaySlot`, at most once a second calls `onThumbnailCaptured`
// with it, and then calls `onDecodedFrame`. Both callbacks run on that thread;
// an owner that touches main-thread state hops there itself, or better takes
// the newest picture from the slot when it wakes (as the stream session does),
// so that pictures never queue up for a busy main thread. A picture that fails
// to decode is lost alone; the stream goes on.
//
// The queue is bounded in time and size. When decoding falls behind (the
// oldest queued frame has waited half a second, or the queue would pass 8 MiB),
// the frames queued before the newest keyframe are dropped; without a keyframe
// to go on from, every queued frame is, and so is every new one until a
// keyframe comes. Pictures then stay under a second behind the stream.
//
// A configuration whose parameter sets match the current ones, as encoders
// send before every keyframe, changes nothing; a new one takes effect after
// the frames queued before it.
//
// The decoder is held by one owner, which drops it (never shares it) when the
// stream stops; dropping it waits for the picture being made, so the callbacks
// must never wait for the main thread.
class VideoStreamDecoder {
public:
    using PictureHandler = std::function<void(const QImage&)>;

    // Pictures at most this large either way; anything else is ignored.
    static constexpr std::int64_t maximumDimension = 8192;
    // Frames that come without a usable configuration ask for one at the 1st and every 30th.
    static constexpr std::uint64_t needsConfigInterval = 30;
    // Seconds the oldest queued frame may wait before decoding counts as behind.
    static constexpr double maximumQueueDelay = 0.5;
    // The most bytes of frames queued at once; a single larger frame is still taken.
    static constexpr std::size_t maximumQueuedBytes = 8 << 20;

    explicit VideoStreamDecoder(std::shared_ptr<ControllerClock> clock = std::make_shared<MonotonicControllerClock>());
    ~VideoStreamDecoder();
    VideoStreamDecoder(const VideoStreamDecoder&) = delete;
    VideoStreamDecoder& operator=(const VideoStreamDecoder&) = delete;

    void configure(const VideoConfigPacket& config);
    void decode(const VideoFramePacket& frame);
    // Leaves the decoder unconfigured and drops what waits to be decoded; the
    // last good configuration and the callbacks stay, so a later frame
    // configures it again.
    void reset();

    // Where the live view picks up the newest picture.
    const std::shared_ptr<VideoFrameSlot>& displaySlot() const { return displaySlot_; }
    // The size of the last accepted configuration; 0 before one.
    double videoWidth() const { return videoWidth_; }
    double videoHeight() const { return videoHeight_; }
    bool isConfigured() const { return formatDescription_.has_value(); }
    const std::optional<VideoConfigPacket>& cachedConfig() const { return cachedConfig_; }
    // Frames dropped because decoding fell behind, since the decoder was made.
    std::uint64_t framesDroppedBehind() const { return framesDroppedBehind_; }
    // The frames waiting to be decoded, and their bytes.
    std::size_t queuedFrameCount() const;
    std::size_t queuedByteCount() const;

    // The largest picture the view shows (its tile); pictures are scaled to fit
    // inside with their aspect ratio kept. Empty: the stream's own size.
    void setPictureBounds(QSize bounds);

    void setOnDecodedFrame(PictureHandler handler);
    void setOnThumbnailCaptured(PictureHandler handler);
    // Asks the owner for a configuration; called on the main thread.
    void setOnNeedsConfig(std::function<void()> handler);

private:
    struct InstallSession {
        std::unique_ptr<VideoDecodeSession> session;
    };
    struct Sample {
        Bytes bytes;
        std::optional<std::int64_t> presentationTicks;
        // When it was queued; a thumbnail is due by these times too.
        ControllerInstant queuedAt;
        bool randomAccess = false;
    };
    using Job = std::variant<InstallSession, Sample>;

    void rebuildSession();
    // Drops the samples still waiting and hands the worker a new session (or none).
    void replaceSession(std::unique_ptr<VideoDecodeSession> session);
    // Hands the worker a new session once the samples queued so far are decoded.
    void installSessionAfterQueue(std::unique_ptr<VideoDecodeSession> session);
    void enqueueSample(Sample sample);
    // Under the lock: drops queued samples before `keep` (all of them when it
    // is the end), keeping the sessions to install.
    void dropQueuedSamples(std::deque<Job>::iterator keep);
    void runWorker();
    void deliver(QImage picture, ControllerInstant queuedAt);

    const std::shared_ptr<VideoFrameSlot> displaySlot_ = std::make_shared<VideoFrameSlot>();
    const std::shared_ptr<ControllerClock> clock_;
    double videoWidth_ = 0;
    double videoHeight_ = 0;
    std::optional<VideoFormatDescription> formatDescription_;
    std::optional<VideoConfigPacket> cachedConfig_;
    std::function<void()> onNeedsConfig_;
    std::uint64_t unconfiguredFrameCount_ = 0;
    std::uint64_t framesDroppedBehind_ = 0;
    // Behind and waiting for a keyframe: frames before it are dropped.
    bool awaitingRandomAccess_ = false;

    // Guards the callbacks, the bounds, the rebuild flag and the job queue,
    // which the worker reads; never held while decoding or calling out.
    mutable std::mutex mutex_;
    std::condition_variable jobsChanged_;
    std::deque<Job> jobs_;
    std::size_t queuedBytes_ = 0;
    bool stopping_ = false;
    bool sessionRebuildNeeded_ = false;
    QSize pictureBounds_;
    std::shared_ptr<const PictureHandler> onDecodedFrame_;
    std::shared_ptr<const PictureHandler> onThumbnailCaptured_;

    // Worker only.
    std::unique_ptr<VideoDecodeSession> session_;
    std::optional<ControllerInstant> lastThumbnailAt_;

    std::thread worker_;
};

}  // namespace vesk
