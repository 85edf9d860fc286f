#pragma once

#include "ControllerCore/Link/ControllerClock.hpp"
#include "VideoMonitor/VideoDecodePool.hpp"
#include "VideoMonitor/VideoFormatDescription.hpp"
#include "VideoMonitor/VideoFrameSlot.hpp"
#include "VideoMonitor/VideoPacket.hpp"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vesk {

class VideoDecodeSession;

// Turns one phone's configuration and frame packets into pictures. `configure`,
// `decode` and `reset` run on the main thread and only split, check and queue;
// opening libavcodec's decoder, decoding and scaling run on the process's
// shared decode pool, one piece of work per decoder at a time (an open costs
// about as much as a picture: two hundred streams starting at once would hold
// the main thread for a good part of a second), which puts every picture into `displaySlot`, at
// most once a second calls `onThumbnailCaptured` with it, and then calls
// `onDecodedFrame`. Both callbacks run on a pool thread; an owner that touches
// main-thread state hops there itself, or better takes the newest picture
// from the slot when it wakes (as the stream session does), so that pictures
// never queue up for a busy main thread. A picture that fails to decode is
// lost alone; the stream goes on.
//
// The queue is bounded in time and size. When decoding falls behind (the
// oldest queued frame has waited half a second, or the queue would pass 8 MiB),
// the frames queued before the newest keyframe are dropped; without a keyframe
// to go on from, every queued frame is, and so is every new one until a
// keyframe comes. Pictures then stay under a second behind the stream.
//
// A picture nobody sees costs as little as the stream allows: while the view
// is off screen, a stream whose keyframes come at most `offScreenKeyframeSpacing`
// apart has only a keyframe decoded every `offScreenKeyframeInterval` or more
// (the frames between them are never decoded, and the libavcodec decoder is
// closed between two such keyframes), and any other stream is decoded
// whole but turned into a picture once every `offScreenPictureInterval`. Either
// way a picture comes well inside the three seconds after which a stream
// counts as stalled, so the stream stays live while nobody looks. Back on
// screen, decoding goes on from the next keyframe, and the last picture shows
// until then.
//
// A configuration whose parameter sets match the current ones, as encoders
// send before every keyframe, changes nothing; a new one takes effect after
// the frames queued before it.
//
// The decoder is held by one owner, which drops it (never shares it) when the
// stream stops; dropping it waits only for a picture being made at that moment,
// never for work queued behind other streams, so the callbacks must never wait
// for the main thread. What the decoder held is released on the pool.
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
    // Off screen: the widest keyframe spacing that is decoded keyframes only,
    // the least time between two keyframes decoded then, and between two
    // pictures of a stream decoded whole. All well under the stall threshold.
    static constexpr double offScreenKeyframeSpacing = 2.5;
    static constexpr double offScreenKeyframeInterval = 1.2;
    static constexpr double offScreenPictureInterval = 1.0;

    explicit VideoStreamDecoder(std::shared_ptr<ControllerClock> clock = std::make_shared<MonotonicControllerClock>(),
                                std::shared_ptr<VideoDecodePool> pool = VideoDecodePool::shared());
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
    // Frames never decoded because the view was off screen, and pictures made.
    std::uint64_t framesSkippedOffScreen() const { return framesSkippedOffScreen_; }
    std::uint64_t picturesMade() const;
    // The frames waiting to be decoded, and their bytes.
    std::size_t queuedFrameCount() const;
    std::size_t queuedByteCount() const;

    // The largest picture the view shows (its tile); pictures are scaled to fit
    // inside with their aspect ratio kept. Empty: the stream's own size.
    void setPictureBounds(QSize bounds);
    // Whether the picture is on screen; true until told otherwise.
    void setShown(bool shown);
    bool isShown() const { return shown_; }

    void setOnDecodedFrame(PictureHandler handler);
    void setOnThumbnailCaptured(PictureHandler handler);
    // Asks the owner for a configuration; called on the main thread.
    void setOnNeedsConfig(std::function<void()> handler);

private:
    // Opens a session for the description on the pool, replacing the
    // current one; none closes it.
    struct InstallSession {
        std::optional<VideoFormatDescription> description;
    };
    struct Sample {
        Bytes bytes;
        std::optional<std::int64_t> presentationTicks;
        // When it was queued; a thumbnail is due by these times too.
        ControllerInstant queuedAt;
        bool randomAccess = false;
        // Whether its picture is wanted, or only the decoder's state.
        bool makesPicture = true;
        // A keyframe decoded off screen, which no later frame decoded refers
        // to: the session is closed after it, and its memory with it.
        bool releasesSession = false;
    };
    using Job = std::variant<InstallSession, Sample>;
    // What the pool works on: it outlives the decoder until the pool let go of it.
    struct Worker;

    void rebuildSession();
    // Drops the samples still waiting and has the worker open a new session (or close it).
    void replaceSession(std::optional<VideoFormatDescription> description);
    // Has the worker open a new session once the samples queued so far are decoded.
    void installSessionAfterQueue(VideoFormatDescription description);
    struct OffScreenAdmission {
        bool makesPicture = true;
        bool releasesSession = false;
    };
    // How an off-screen frame is decoded; none when it is not.
    std::optional<OffScreenAdmission> admitOffScreen(bool randomAccess, ControllerInstant arrivedAt);
    void enqueueSample(Sample sample);
    // Under the lock: drops queued samples before `keep` (all of them when it
    // is the end), keeping the sessions to install.
    void dropQueuedSamples(std::deque<Job>::iterator keep);

    const std::shared_ptr<VideoFrameSlot> displaySlot_ = std::make_shared<VideoFrameSlot>();
    const std::shared_ptr<ControllerClock> clock_;
    const std::shared_ptr<VideoDecodePool> pool_;
    const std::shared_ptr<Worker> worker_;
    double videoWidth_ = 0;
    double videoHeight_ = 0;
    std::optional<VideoFormatDescription> formatDescription_;
    std::optional<VideoConfigPacket> cachedConfig_;
    std::function<void()> onNeedsConfig_;
    std::uint64_t unconfiguredFrameCount_ = 0;
    std::uint64_t framesDroppedBehind_ = 0;
    std::uint64_t framesSkippedOffScreen_ = 0;
    // Behind and waiting for a keyframe: frames before it are dropped.
    bool awaitingRandomAccess_ = false;
    // A frame was skipped off screen: the frames before the next keyframe are too.
    bool skippedSinceKeyframe_ = false;
    bool shown_ = true;
    std::optional<ControllerInstant> lastKeyframeAt_;
    std::optional<double> keyframeSpacing_;
    // When the last frame that makes a picture off screen arrived.
    std::optional<ControllerInstant> lastPictureFrameAt_;
};

}  // namespace vesk
