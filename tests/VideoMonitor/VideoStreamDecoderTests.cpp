/*
 * Runs real encoded clips through the stream decoder and checks the pictures, thumbnails, drop
 * counters and configuration state that come out. A test configures a decoder and queues frames;
 * pool threads decode them and report through callbacks, which the helper classes here either
 * record or block. Time comes from a hand-moved clock in the tests that depend on it, so lateness
 * and thumbnail spacing do not hang on the machine's speed. Further tests cover the decode pool's
 * sharing and thread priorities, the single-picture slot read by the live view, and the splitting
 * of Annex B data.
 */
#include "VideoMonitor/VideoStreamDecoder.hpp"

#include "VideoMonitor/RemoteStreamSessionMachine.hpp"
#include "VideoMonitor/VideoAnnexB.hpp"
#include "VideoMonitor/VideoDecodePool.hpp"
#include "VideoMonitor/VideoDecodeSession.hpp"
#include "support/QtWait.hpp"
#include "support/VideoTestClip.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// libx265, which encodes the HEVC clips, keeps a few blocks until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its unmangled name, which is why it has C linkage and
    // stands outside the namespaces. Leaks whose stack passes through the named library are not
    // reported.
    return "leak:libx265.so\n";
}

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::VideoTestClip;

// Neither side is a multiple of 16, while H.264 codes whole 16 by 16 blocks, so the coded picture
// is 544 by 1184 and has to be cropped. The size checks below therefore cover cropping as well.
constexpr int portraitWidth = 540;
constexpr int portraitHeight = 1170;

// Returns a reference to a clip shared by the tests of the process, so a test that wants altered
// frames has to copy them first.
const VideoTestClip& testClip(VideoCodec codec) {
    // Keyframes at 0 and 5, so that a stream can be picked up again halfway.
    // Each clip is encoded once per process, on first use.
    auto encode = [](VideoCodec which) {
        // Ten frames with a keyframe every five.
        auto clip = testing::encodeVideoTestClip(which, portraitWidth, portraitHeight, 10, 5);
        // Throws because a fatal gtest assertion needs a function returning void. A static whose
        // initialiser throws stays uninitialised, so the next test tries the encoding again.
        if (!clip) throw std::runtime_error("the test encoder is missing");
        return std::move(*clip);
    };
    if (codec == VideoCodec::h264) {
        static const VideoTestClip h264 = encode(VideoCodec::h264);
        return h264;
    }
    static const VideoTestClip hevc = encode(VideoCodec::hevc);
    return hevc;
}

// A clock that never moves: however slowly the machine decodes (under ThreadSanitizer, or while a new session opens),
// no queued frame counts as behind, so every frame a test sends becomes a picture.
std::shared_ptr<ControllerClock> stillClock() {
    // Nothing advances this clock, so the age of a queued frame stays zero.
    return std::make_shared<ManualControllerClock>();
}

// What the decoder's two callbacks delivered, from its thread.
class PictureLog {
public:
    // Registers both callbacks. They run on a decoding thread while the test reads the log from
    // its own, so all access to the members goes through the mutex.
    void attach(VideoStreamDecoder& decoder) {
        decoder.setOnDecodedFrame([this](const QImage& picture) {
            std::lock_guard lock(mutex_);
            pictures_.push_back(picture);
        });
        decoder.setOnThumbnailCaptured([this](const QImage&) {
            std::lock_guard lock(mutex_);
            ++thumbnails_;
        });
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return pictures_.size();
    }
    int thumbnails() const {
        std::lock_guard lock(mutex_);
        return thumbnails_;
    }
    // Returns a copy, so that a test can walk through the pictures without holding the lock.
    // QImage copies share their pixels, so this is cheap, and a decoder writing into a delivered
    // picture's memory could show up here.
    std::vector<QImage> pictures() const {
        std::lock_guard lock(mutex_);
        return pictures_;
    }
    // Waits for at least the expected number. A surplus passes, which is why tests that need an
    // exact count call settle and compare afterwards.
    bool waitFor(std::size_t expected) const {
        return waitUntil([&] { return count() >= expected; }, 10s);
    }
    // Gives pictures still in flight time to arrive, for the checks that no more came.
    void settle() const {
        // Repeats until a full 200 ms window brings no new picture. The predicate is always false,
        // so each wait runs its whole length. If the count goes from 9 to 10 in the first window,
        // a second window has to pass quietly.
        std::size_t before;
        do {
            before = count();
            waitUntil([] { return false; }, 200ms);
        } while (count() != before);
    }

private:
    mutable std::mutex mutex_;
    std::vector<QImage> pictures_;
    int thumbnails_ = 0;
};

// Takes the frame by value, so the shared clip stays intact. Frames of 12 bytes or fewer come back
// unchanged.
VideoFramePacket damaged(VideoFramePacket frame) {
    // Keeps the slice's NAL header and first bytes, and scrambles the rest of the coded picture.
    for (std::size_t index = 12; index < frame.data.size(); ++index) {
        // Neighbouring bytes always differ by 131 modulo 256, and the first one, at index 12, is
        // 43 (1579 modulo 256). Two zeros in a row therefore cannot arise, so the scrambling adds
        // no start code and the frame keeps its unit boundaries.
        frame.data[index] = static_cast<std::uint8_t>(index * 131 + 7);
    }
    return frame;
}

// The suite has no state of its own; it only carries the codec, so that each test below runs once
// for H.264 and once for HEVC.
class VideoStreamDecoderCodecTests : public ::testing::TestWithParam<VideoCodec> {};

TEST_P(VideoStreamDecoderCodecTests, EveryFrameBecomesAPictureOfTheStreamsSizeWithItsColours) {
    const VideoTestClip& clip = testClip(GetParam());
    VideoStreamDecoder decoder(stillClock());
    PictureLog log;
    log.attach(decoder);
    decoder.configure(clip.config());
    ASSERT_TRUE(decoder.isConfigured());
    EXPECT_EQ(decoder.videoWidth(), portraitWidth);
    EXPECT_EQ(decoder.videoHeight(), portraitHeight);
    // All frames are queued at once, without waiting for pictures. The still clock keeps any of
    // them from being dropped as late.
    for (const auto& frame : clip.frames) decoder.decode(frame);
    ASSERT_TRUE(log.waitFor(clip.frames.size()));
    log.settle();
    EXPECT_EQ(log.count(), clip.frames.size());
    for (const QImage& picture : log.pictures()) {
        EXPECT_EQ(picture.size(), QSize(portraitWidth, portraitHeight));
        // Red on the left, blue on the right: the channels are where QImage reads them.
        const QColor left = picture.pixelColor(20, portraitHeight - 20);
        const QColor right = picture.pixelColor(portraitWidth - 20, portraitHeight - 20);
        // The thresholds leave room for lossy coding and colour conversion, yet swapped red and
        // blue channels would fail them clearly.
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
    }
    // Pictures still held are never written over by later ones: the square moved between any two.
    const auto pictures = log.pictures();
    for (std::size_t index = 1; index < pictures.size(); ++index) {
        EXPECT_NE(pictures[index - 1], pictures[index]) << "picture " << index;
    }
    // The live view finds the newest picture waiting.
    const auto waiting = decoder.displaySlot()->take();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->size(), QSize(portraitWidth, portraitHeight));
}

TEST_P(VideoStreamDecoderCodecTests, PicturesAreScaledToFitTheirTileWithTheAspectRatioKept) {
    const VideoTestClip& clip = testClip(GetParam());
    VideoStreamDecoder decoder(stillClock());
    // Set before the first frame, so that the very first picture is already scaled.
    decoder.setPictureBounds(QSize(300, 300));
    PictureLog log;
    log.attach(decoder);
    decoder.configure(clip.config());
    decoder.decode(clip.frames[0]);
    ASSERT_TRUE(log.waitFor(1));
    const QImage picture = log.pictures().front();
    EXPECT_EQ(picture.height(), 300);
    // The height is the tighter limit: 300 / 1170 scales 540 down to about 138.5, so a width
    // rounded either way, to 138 or 139, is accepted.
    EXPECT_NEAR(picture.width(), 300.0 * portraitWidth / portraitHeight, 1.0);
}

TEST_P(VideoStreamDecoderCodecTests, ADamagedFrameIsLostAloneAndDecodingGoesOn) {
    const VideoTestClip& clip = testClip(GetParam());
    VideoStreamDecoder decoder(stillClock());
    PictureLog log;
    log.attach(decoder);
    decoder.configure(clip.config());
    for (std::size_t index = 0; index < clip.frames.size(); ++index) {
        // Frame 2 lies between the keyframes at 0 and 5. Frames 3 and 4 must still give pictures
        // although no keyframe comes before them to repair the damage, which makes nine pictures
        // out of ten.
        decoder.decode(index == 2 ? damaged(clip.frames[index]) : clip.frames[index]);
    }
    ASSERT_TRUE(log.waitFor(clip.frames.size() - 1));
    log.settle();
    EXPECT_EQ(log.count(), clip.frames.size() - 1);
    EXPECT_TRUE(decoder.isConfigured());
}

TEST_P(VideoStreamDecoderCodecTests, ARepeatedConfigurationAtAKeyframeLosesNoPicture) {
    const VideoTestClip& clip = testClip(GetParam());
    VideoStreamDecoder decoder(stillClock());
    PictureLog log;
    log.attach(decoder);
    // As encoders send it: the parameter sets again before every keyframe,
    // while the frames before it still wait to be decoded.
    for (const VideoFramePacket& frame : clip.frames) {
        // For this clip that means before frames 0 and 5. The second call carries the same
        // configuration, so it must neither discard frames 1 to 4 nor lose what is queued.
        if (frame.isKeyframe) decoder.configure(clip.config());
        decoder.decode(frame);
    }
    ASSERT_TRUE(log.waitFor(clip.frames.size()));
    log.settle();
    EXPECT_EQ(log.count(), clip.frames.size());
}

TEST_P(VideoStreamDecoderCodecTests, AChangedConfigurationTakesEffectAfterTheFramesQueuedBeforeIt) {
    const VideoTestClip& portrait = testClip(GetParam());
    // Four frames with one keyframe, in a size that cannot be mistaken for the portrait clip. The
    // size of each picture then tells which configuration decoded it.
    const auto landscape = testing::encodeVideoTestClip(GetParam(), 320, 240, 4, 4);
    ASSERT_TRUE(landscape.has_value());
    VideoStreamDecoder decoder(stillClock());
    PictureLog log;
    log.attach(decoder);
    decoder.configure(portrait.config());
    // Queued without waiting, so the new configuration arrives while some of these may still be
    // undecoded. They must be decoded with the old one.
    for (std::size_t index = 0; index < 5; ++index) decoder.decode(portrait.frames[index]);
    decoder.configure(landscape->config());
    for (const VideoFramePacket& frame : landscape->frames) decoder.decode(frame);
    ASSERT_TRUE(log.waitFor(5 + landscape->frames.size()));
    log.settle();
    const auto pictures = log.pictures();
    ASSERT_EQ(pictures.size(), 5 + landscape->frames.size());
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        EXPECT_EQ(pictures[index].size(), index < 5 ? QSize(portraitWidth, portraitHeight) : QSize(320, 240))
            << "picture " << index;
    }
    // The reported size follows the newest configuration.
    EXPECT_EQ(decoder.videoWidth(), 320);
}

TEST_P(VideoStreamDecoderCodecTests, ConfigurationWithoutUsableParameterSetsFallsBackToTheLastGoodOne) {
    const VideoTestClip& clip = testClip(GetParam());
    VideoStreamDecoder decoder(stillClock());
    PictureLog log;
    log.attach(decoder);
    int needsConfig = 0;
    decoder.setOnNeedsConfig([&] { ++needsConfig; });
    decoder.configure(clip.config());
    for (std::size_t index = 0; index < 5; ++index) decoder.decode(clip.frames[index]);
    // The first five pictures are complete before the broken configurations arrive, so the count
    // of ten at the end can only be reached by frames decoded after the fallback.
    ASSERT_TRUE(log.waitFor(5));

    // Empty, start-code-less and unreadable parameter sets each leave the decoder unconfigured...
    const Bytes garbledH264{0, 0, 0, 1, 0x67, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0x68, 0xFF};
    const Bytes garbledHevc{0,    0,    0,    1,    0x40, 0x01, 0xFF, 0xFF, 0,    0,   1,
                            0x42, 0x01, 0xFF, 0xFF, 0,    0,    1,    0x44, 0x01, 0xFF};
    // Holds a picture parameter set for each codec (0x68 for H.264, 0x44 for HEVC) but no sequence
    // parameter set, without which a decoder cannot be set up.
    const Bytes picturesOnly{0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80, 0, 0, 0, 1, 0x44, 0x01, 0xC1};
    for (const Bytes& parameterSets : {Bytes{}, Bytes{0x67, 0x42, 0x00}, garbledH264, garbledHevc, picturesOnly}) {
        VideoConfigPacket broken = clip.config();
        broken.codec = GetParam();
        broken.parameterSets = parameterSets;
        // A width unlike the clip's shows that two things are tracked apart: the reported size
        // follows the packet just received, while the cached configuration stays at the last
        // usable one.
        broken.width = 100;
        decoder.configure(broken);
        EXPECT_FALSE(decoder.isConfigured());
        EXPECT_EQ(decoder.videoWidth(), 100);
        EXPECT_EQ(*decoder.cachedConfig(), clip.config());
    }
    // ...and the next frame reconfigures from the last good one, without asking for one.
    for (std::size_t index = 5; index < clip.frames.size(); ++index) decoder.decode(clip.frames[index]);
    // Frame 5 is a keyframe, so decoding can start afresh there. Frames 5 to 9 bring the total to
    // ten.
    ASSERT_TRUE(log.waitFor(clip.frames.size()));
    EXPECT_TRUE(decoder.isConfigured());
    EXPECT_EQ(decoder.videoWidth(), portraitWidth);
    EXPECT_EQ(needsConfig, 0);
}

TEST_P(VideoStreamDecoderCodecTests, ResetDropsTheSessionAndTheNextFrameConfiguresAgain) {
    const VideoTestClip& clip = testClip(GetParam());
    VideoStreamDecoder decoder(stillClock());
    PictureLog log;
    log.attach(decoder);
    decoder.configure(clip.config());
    decoder.decode(clip.frames[0]);
    ASSERT_TRUE(log.waitFor(1));
    decoder.reset();
    EXPECT_FALSE(decoder.isConfigured());
    // Frame 5 is a keyframe, which a new session needs as it has no earlier pictures to refer to.
    // No configure call comes in between: decode itself goes back to the cached configuration, and
    // isConfigured is true as soon as it returns.
    decoder.decode(clip.frames[5]);
    EXPECT_TRUE(decoder.isConfigured());
    ASSERT_TRUE(log.waitFor(2));
}

// The codec's raw value becomes the suffix of the test name. Google Test requires these suffixes
// to be unique and free of characters such as dashes and spaces.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoStreamDecoderCodecTests, ::testing::Values(VideoCodec::h264, VideoCodec::hevc),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

TEST(VideoStreamDecoderTests, FramesWithoutAnyConfigurationAreDroppedAndAskForOneAtTheFirstAndEveryThirtieth) {
    VideoStreamDecoder decoder;
    std::vector<int> askedAt;
    int frameNumber = 0;
    // Records the number of the frame being passed in. This relies on the callback running inside
    // decode, before the loop moves on to the next number.
    decoder.setOnNeedsConfig([&] { askedAt.push_back(frameNumber); });
    const VideoFramePacket frame{0, 0, true, {0, 0, 0, 1, 0x65, 0x88}};
    // Runs one past 60 to show that the requests fall on multiples of 30 and not on 31 and 61,
    // thirty after the first.
    for (frameNumber = 1; frameNumber <= 61; ++frameNumber) decoder.decode(frame);
    EXPECT_EQ(askedAt, (std::vector<int>{1, 30, 60}));
    EXPECT_FALSE(decoder.isConfigured());
}

TEST(VideoStreamDecoderTests, ConfigurationSizesOutsideOneTo8192ChangeNothing) {
    const VideoTestClip& clip = testClip(VideoCodec::h264);
    VideoStreamDecoder decoder;
    struct Case {
        std::int64_t width;
        std::int64_t height;
        bool accepted;
    };
    for (const Case test : {Case{8193, 100, false}, Case{100, 0, false}, Case{0, 100, false}, Case{100, 8193, false},
                            Case{8192, 8192, true}, Case{1, 1, true}}) {
        SCOPED_TRACE(::testing::Message() << test.width << "x" << test.height);
        // A new decoder for each case, so a refused size is seen against an untouched state: width
        // 0 and nothing cached.
        VideoStreamDecoder fresh;
        VideoConfigPacket config = clip.config();
        config.width = test.width;
        config.height = test.height;
        fresh.configure(config);
        EXPECT_EQ(fresh.isConfigured(), test.accepted);
        // The clip's parameter sets describe 540 by 1170 throughout, so the reported width has to
        // come from the packet's own field.
        EXPECT_EQ(fresh.videoWidth(), test.accepted ? static_cast<double>(test.width) : 0.0);
        EXPECT_EQ(fresh.cachedConfig().has_value(), test.accepted);
    }
}

TEST(VideoStreamDecoderTests, ThumbnailsComeAtMostOnceASecond) {
    const VideoTestClip& clip = testClip(VideoCodec::h264);
    auto clock = std::make_shared<ManualControllerClock>();
    VideoStreamDecoder decoder(clock);
    PictureLog log;
    log.attach(decoder);
    decoder.configure(clip.config());
    // Seconds since the previous picture, and whether it makes a thumbnail.
    const std::pair<double, bool> steps[] = {{0, true}, {0.5, false}, {0.5, true}, {0.999, false}, {0.001, true}};
    // The second is counted from the last thumbnail, not the last picture, and its end is
    // inclusive: 0.5 + 0.5 is enough, 0.999 is not, and a further 0.001 is.
    int thumbnails = 0;
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        clock->advance(steps[index].first);
        decoder.decode(clip.frames[index]);
        // The clock must not move on before this picture is finished, or the picture would be
        // judged by the next step's time.
        ASSERT_TRUE(log.waitFor(index + 1));
        if (steps[index].second) ++thumbnails;
        EXPECT_EQ(log.thumbnails(), thumbnails) << "picture " << index;
    }
}

// Holds the decoder's thread inside its first picture until the test lets it go.
class DecoderGate {
public:
    // Each picture is counted before its callback blocks, so the test can learn that the thread is
    // held. Waiting on the condition variable releases the mutex, which keeps the other methods
    // usable meanwhile.
    void attach(VideoStreamDecoder& decoder) {
        decoder.setOnDecodedFrame([this](const QImage&) {
            std::unique_lock lock(mutex_);
            ++pictures_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        });
    }
    // Returns false if the pictures have not come within ten seconds, so a stuck decoder fails the
    // test and does not hang it.
    bool waitForPictures(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return pictures_ >= count; });
    }
    int pictures() const {
        std::lock_guard lock(mutex_);
        return pictures_;
    }
    // The gate stays open from here on: later pictures pass straight through, and opening it a
    // second time changes nothing.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int pictures_ = 0;
    bool open_ = false;
};

TEST(VideoStreamDecoderTests, DecodingThatFallsBehindDropsToTheNewestKeyframeAndStaysUnderASecond) {
    // Ten seconds at 25 pictures a second, a keyframe every ten.
    constexpr int framesPerSecond = 25;
    // 250 frames, so the stream runs on far longer than the queue may hold.
    const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 320, 240, 10 * framesPerSecond, 10);
    ASSERT_TRUE(clip.has_value()) << "the test encoder is missing";
    auto clock = std::make_shared<ManualControllerClock>();
    DecoderGate gate;
    VideoStreamDecoder decoder(clock);
    // Declared after the decoder, so it lets the decoder's thread go before the decoder waits for it.
    const std::unique_ptr<DecoderGate, void (*)(DecoderGate*)> opener(&gate, [](DecoderGate* g) { g->open(); });
    gate.attach(decoder);
    decoder.configure(clip->config());

    // The first picture holds the decoder up while the stream goes on.
    decoder.decode(clip->frames[0]);
    // From here the first frame has left the queue and its thread is held, so whatever is sent
    // next can only wait or be dropped.
    ASSERT_TRUE(gate.waitForPictures(1));
    std::size_t mostFrames = 0;
    std::size_t mostBytes = 0;
    for (std::size_t index = 1; index < clip->frames.size(); ++index) {
        // Moves the time by 0.04 seconds a frame, so the waiting frames grow old although the test
        // itself runs much faster.
        clock->advance(1.0 / framesPerSecond);
        decoder.decode(clip->frames[index]);
        // Sampled after each frame, since the queue shrinks whenever it drops. If the delay limit
        // is half a second, the bound below is 25 * 0.5 = 12.5, cut to 12, plus 1, so 13 frames.
        mostFrames = std::max(mostFrames, decoder.queuedFrameCount());
        mostBytes = std::max(mostBytes, decoder.queuedByteCount());
    }
    // Never more than half a second of the stream waits, so memory stays flat.
    EXPECT_LE(mostFrames, static_cast<std::size_t>(framesPerSecond * VideoStreamDecoder::maximumQueueDelay) + 1);
    EXPECT_LE(mostBytes, VideoStreamDecoder::maximumQueuedBytes);
    // The held thread takes nothing from the queue, so this number stays put until the gate opens.
    // Each of the 249 frames sent after the first is either waiting or counted as dropped; with 10
    // waiting, 239 were dropped.
    const std::size_t waiting = decoder.queuedFrameCount();
    EXPECT_GT(waiting, 0u);
    EXPECT_EQ(decoder.framesDroppedBehind(), clip->frames.size() - 1 - waiting) << "the owner sees what was dropped";

    // What waits starts at a keyframe: once the decoder goes on, every frame of it decodes.
    gate.open();
    EXPECT_TRUE(gate.waitForPictures(static_cast<int>(1 + waiting)));
    // Leaves time for surplus pictures to show up before the exact count is checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(gate.pictures(), static_cast<int>(1 + waiting));
}

TEST(VideoStreamDecoderTests, WithoutCallbacksThePicturesStillReachTheLiveView) {
    const VideoTestClip& clip = testClip(VideoCodec::h264);
    VideoStreamDecoder decoder;
    decoder.configure(clip.config());
    decoder.decode(clip.frames[0]);
    // Looks into the slot without taking the picture, since no callback is there to report its
    // arrival.
    EXPECT_TRUE(waitUntil([&] { return decoder.displaySlot()->hasWaitingFrame(); }, 10s));
}

// On Linux the nice value belongs to each thread, and getpriority accepts a thread id in place of
// a process id, so this reads the calling thread's own value.
int decoderTestThreadNice() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(VideoDecodePoolTests, ManyStreamsShareTheBoundedPoolWhoseThreadsRunBelowTheMainThread) {
    const VideoTestClip& clip = testClip(VideoCodec::h264);
    const auto pool = std::make_shared<VideoDecodePool>(2);
    constexpr std::size_t streams = 12;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::set<int> niceValues;
    std::size_t pictures = 0;
    // Declared after the mutex, the sets and the counter that the callbacks use, so the decoders
    // are destroyed before these are.
    std::vector<std::unique_ptr<VideoStreamDecoder>> decoders;
    for (std::size_t n = 0; n < streams; ++n) {
        auto decoder = std::make_unique<VideoStreamDecoder>(stillClock(), pool);
        decoder->setOnDecodedFrame([&](const QImage&) {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            niceValues.insert(decoderTestThreadNice());
            ++pictures;
        });
        decoder->configure(clip.config());
        decoders.push_back(std::move(decoder));
    }
    for (std::size_t index = 0; index < 5; ++index) {
        // Frames are handed out in turn, one to each decoder, so that all twelve streams have work
        // pending together. That makes 60 pictures in all.
        for (const auto& decoder : decoders) decoder->decode(clip.frames[index]);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return pictures == streams * 5;
        },
        20s));
    std::lock_guard lock(mutex);
    EXPECT_LE(threads.size(), 2u);
    EXPECT_LE(pool->startedThreadCount(), 2u);
    // The kernel caps nice values at 19. A test thread already at 15 with an increment of 10 would
    // therefore give 19, not 25.
    const int expected = std::min(decoderTestThreadNice() + VideoDecodePool::workerNiceIncrement, 19);
    // A set with exactly one value shows that each thread that delivered a picture runs at the
    // same lowered priority.
    EXPECT_EQ(niceValues, std::set<int>{expected}) << "the main thread runs at " << decoderTestThreadNice();
}

TEST(VideoDecodePoolTests, AWorkerStartedFromAnotherWorkerRunsAtTheSameLoweredPriority) {
    // Decoders post their next work from a worker; the worker that post starts must not inherit the lowered
    // value and add the increment again.
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> niceValues;
    // Declared after what its work touches: it joins its workers before those go.
    const auto pool = std::make_shared<VideoDecodePool>(2);
    pool->post([&] {
        std::unique_lock lock(mutex);
        niceValues.push_back(decoderTestThreadNice());
        // Still busy here, so this post starts the second worker from this one.
        pool->post([&] {
            // The outer work still holds the mutex when it posts, so this blocks until that work
            // waits on the condition variable. The outer value is therefore the first in the list.
            std::lock_guard inner(mutex);
            niceValues.push_back(decoderTestThreadNice());
            // Two threads wait on this condition, the outer work and the test itself, so waking
            // only one could leave the other until its timeout.
            done.notify_all();
        });
        // Keeps the first worker occupied until the inner work has run, so the inner work needs a
        // second thread. The wait releases the mutex, without which the inner work could not add
        // its value.
        done.wait_for(lock, 20s, [&] { return niceValues.size() == 2; });
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 20s, [&] { return niceValues.size() == 2; }));
    EXPECT_EQ(pool->startedThreadCount(), 2u);
    const int expected = std::min(decoderTestThreadNice() + VideoDecodePool::workerNiceIncrement, 19);
    // If the second worker had added the increment to the inherited value, its entry would be
    // larger than the first, unless both were already capped.
    EXPECT_EQ(niceValues, (std::vector<int>{expected, expected}));
}

TEST(VideoDecodePoolTests, DroppingADecoderDoesNotWaitForTheOtherStreamsQueuedWork) {
    const VideoTestClip& clip = testClip(VideoCodec::h264);
    const auto pool = std::make_shared<VideoDecodePool>(1);
    // The pool's one thread is held inside another stream's picture.
    DecoderGate gate;
    VideoStreamDecoder busy(stillClock(), pool);
    // The deleter frees nothing; it only opens the gate. This also covers an early return from a
    // failed assertion, when the explicit open below is never reached.
    const std::unique_ptr<DecoderGate, void (*)(DecoderGate*)> opener(&gate, [](DecoderGate* g) { g->open(); });
    gate.attach(busy);
    busy.configure(clip.config());
    busy.decode(clip.frames[0]);
    ASSERT_TRUE(gate.waitForPictures(1));

    auto dropped = std::make_unique<VideoStreamDecoder>(stillClock(), pool);
    dropped->configure(clip.config());
    for (std::size_t index = 0; index < 5; ++index) dropped->decode(clip.frames[index]);
    // Resets the smart pointer, so the decoder is destroyed with its work still queued behind the
    // held thread. The gate opens only afterwards, so a destructor that waited for that work would
    // never return.
    dropped.reset();
    gate.open();
    SUCCEED() << "dropped while its work waited behind a held thread";
}

TEST(VideoDecodePoolTests, DecodersOpenOnThePoolSoStreamsStartWhileItIsBusyAndLoseNoPicture) {
    const VideoTestClip& clip = testClip(VideoCodec::h264);
    const auto pool = std::make_shared<VideoDecodePool>(1);
    DecoderGate gate;
    VideoStreamDecoder busy(stillClock(), pool);
    const std::unique_ptr<DecoderGate, void (*)(DecoderGate*)> opener(&gate, [](DecoderGate* g) { g->open(); });
    gate.attach(busy);
    busy.configure(clip.config());
    busy.decode(clip.frames[0]);
    ASSERT_TRUE(gate.waitForPictures(1));

    // With the pool's one thread held, streams are configured and fed: nothing of it waits for the pool.
    constexpr std::size_t streams = 6;
    // Created at full size because a log holds a mutex and cannot be moved, and because the
    // callbacks keep its address. Standing before the decoders, the logs also outlive them.
    std::vector<PictureLog> logs(streams);
    std::vector<std::unique_ptr<VideoStreamDecoder>> decoders;
    for (std::size_t n = 0; n < streams; ++n) {
        auto decoder = std::make_unique<VideoStreamDecoder>(stillClock(), pool);
        logs[n].attach(*decoder);
        decoder->configure(clip.config());
        // True while the only pool thread is held, so being configured means that the
        // configuration was accepted, not that a decoding session is already open.
        EXPECT_TRUE(decoder->isConfigured());
        for (std::size_t index = 0; index < 5; ++index) decoder->decode(clip.frames[index]);
        decoders.push_back(std::move(decoder));
    }
    // One stream ends before its decoder was ever opened, another is reset and fed again.
    decoders.front().reset();
    // This calls the decoder's own reset, whereas the line above empties the smart pointer and
    // destroys its decoder.
    decoders.back()->reset();
    // Starts at the keyframe at frame 5, so the stream can be decoded without the five frames that
    // the reset discarded.
    for (std::size_t index = 5; index < clip.frames.size(); ++index) decoders.back()->decode(clip.frames[index]);
    EXPECT_EQ(logs.front().count(), 0u);

    gate.open();
    // Leaves out the first stream, which was destroyed, and the last, which was reset; streams 1
    // to 4 ran undisturbed.
    for (std::size_t n = 1; n + 1 < streams; ++n) {
        ASSERT_TRUE(logs[n].waitFor(5)) << "stream " << n;
    }
    ASSERT_TRUE(logs.back().waitFor(clip.frames.size() - 5));
    logs.back().settle();
    // Five pictures are due. Had the frames from before the reset survived, there would be up to
    // ten.
    EXPECT_EQ(logs.back().count(), clip.frames.size() - 5) << "the frames queued before the reset are dropped";
}

// Eight pictures a second, a step the clock adds up exactly.
constexpr double offScreenTestStep = 0.125;

struct OffScreenCase {
    const char* name;
    int keyframeInterval;
    int frames;
    // The frames, counted from 0, whose pictures are made off screen.
    std::vector<std::size_t> pictures;
    // How many frames are passed over without being decoded. In the first case frames 0 to 7, 16
    // and 32 are decoded, so 30 of the 40 are skipped. Frames 1 to 7 are decoded without making a
    // picture.
    std::size_t skipped;
};

TEST(VideoStreamDecoderTests, OffScreenAPictureComesWellInsideTheStallThresholdAndFewFramesAreDecoded) {
    const OffScreenCase cases[] = {
        // Keyframes a second apart: once two have shown the spacing, only
        // every other keyframe is decoded and nothing between them.
        {"keyframe every second", 8, 40, {0, 16, 32}, 30},
        // A single keyframe: every frame is decoded, one picture a second made.
        {"one keyframe", 100, 30, {0, 8, 16, 24}, 0},
    };
    for (const OffScreenCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 320, 240, test.frames, test.keyframeInterval);
        ASSERT_TRUE(clip.has_value()) << "the test encoder is missing";
        auto clock = std::make_shared<ManualControllerClock>();
        VideoStreamDecoder decoder(clock);
        // Set before the first frame, so the whole stream is handled as off screen.
        decoder.setShown(false);
        PictureLog log;
        log.attach(decoder);
        decoder.configure(clip->config());
        std::size_t expected = 0;
        for (std::size_t index = 0; index < clip->frames.size(); ++index) {
            // Frame 0 stays at the starting time, so frame n arrives n * 0.125 seconds later and
            // eight frames make exactly one second.
            if (index > 0) clock->advance(offScreenTestStep);
            decoder.decode(clip->frames[index]);
            if (std::find(test.pictures.begin(), test.pictures.end(), index) != test.pictures.end()) ++expected;
            // Each picture is waited for, so that a late one is not taken for a later frame's.
            ASSERT_TRUE(waitUntil([&] { return decoder.queuedFrameCount() == 0 && log.count() >= expected; }, 10s))
                << "frame " << index;
        }
        log.settle();
        EXPECT_EQ(log.count(), test.pictures.size());
        EXPECT_EQ(decoder.framesSkippedOffScreen(), test.skipped);
        for (std::size_t n = 1; n < test.pictures.size(); ++n) {
            // The widest gap is 16 frames, or 2 seconds. It has to stay under the deadline after
            // which the session would treat the stream as stalled, or hiding a stream would look
            // like losing it.
            EXPECT_LT(static_cast<double>(test.pictures[n] - test.pictures[n - 1]) * offScreenTestStep,
                      RemoteStreamSessionMachine::frameDeadline);
        }
    }
}

TEST(VideoStreamDecoderTests, BackOnScreenEveryFrameFromTheNextKeyframeMakesAPicture) {
    const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 320, 240, 40, 8);
    ASSERT_TRUE(clip.has_value()) << "the test encoder is missing";
    auto clock = std::make_shared<ManualControllerClock>();
    VideoStreamDecoder decoder(clock);
    PictureLog log;
    log.attach(decoder);
    decoder.configure(clip->config());
    decoder.setShown(false);
    // Pictures of frames 0 and 16; 8 to 15 and 17 to 19 skipped.
    for (std::size_t index = 0; index < 20; ++index) {
        clock->advance(offScreenTestStep);
        decoder.decode(clip->frames[index]);
        // Waits only for the queue to empty, not for the pictures, so the log is settled before
        // anything is counted.
        ASSERT_TRUE(waitUntil([&] { return decoder.queuedFrameCount() == 0; }, 10s));
    }
    log.settle();
    EXPECT_EQ(log.count(), 2u);
    // Eight frames, 8 to 15, and three, 17 to 19.
    EXPECT_EQ(decoder.framesSkippedOffScreen(), 11u);

    decoder.setShown(true);
    for (std::size_t index = 20; index < clip->frames.size(); ++index) {
        clock->advance(offScreenTestStep);
        decoder.decode(clip->frames[index]);
        ASSERT_TRUE(waitUntil([&] { return decoder.queuedFrameCount() == 0; }, 10s));
    }
    log.settle();
    // 20 to 23 refer to skipped frames and wait for the keyframe at 24; from
    // there every frame becomes a picture, none of them damaged.
    EXPECT_EQ(decoder.framesSkippedOffScreen(), 15u);
    // Frames 24 to 39 give the 16 new pictures; the skipped count above grew by the four frames 20
    // to 23.
    EXPECT_EQ(log.count(), 2u + 16u);
}

TEST(VideoFrameSlotTests, ANewPictureReplacesTheWaitingOneAndWakesTheReaderOnce) {
    VideoFrameSlot slot;
    int wakeUps = 0;
    slot.setOnFrameWaiting([&] { ++wakeUps; });
    QImage first(2, 2, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(3, 3, QImage::Format_RGB32);
    second.fill(Qt::blue);
    slot.put(first);
    slot.put(second);
    // One wake-up is enough for both pictures, because the reader takes whatever is newest when it
    // gets there.
    EXPECT_EQ(wakeUps, 1);
    const auto taken = slot.take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->size(), QSize(3, 3));
    EXPECT_FALSE(slot.take().has_value());
    // Taking the picture emptied the slot, so the next one has to wake the reader again.
    slot.put(first);
    EXPECT_EQ(wakeUps, 2);
}

TEST(VideoAnnexBTests, UnitsAreSplitAtBothStartCodeLengths) {
    // The expected units come without their start codes. Bytes in front of the first start code
    // belong to no unit, so data without one gives an empty list.
    struct Case {
        Bytes data;
        std::vector<Bytes> units;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB}, {{0x67, 0xAA}, {0x68, 0xBB}}},
        {{0xFF, 0, 0, 1, 0x65}, {{0x65}}},
        {{0x65, 0x88, 0x01}, {}},
        {{}, {}},
        // Adjacent start codes give an empty unit; an empty last unit is not emitted.
        {{0, 0, 1, 0, 0, 1, 0x41, 0, 0, 0, 1}, {{}, {0x41}}},
    };
    for (const Case& test : cases) {
        std::vector<Bytes> units;
        // The units are views into the case's data, so they are copied into owned bytes to be
        // compared.
        for (const ByteView unit : splitAnnexB(test.data)) units.emplace_back(unit.begin(), unit.end());
        EXPECT_EQ(units, test.units);
    }
    // The four-byte start code is replaced by the unit's length as a four-byte big-endian number,
    // 2 here. Data without a start code has no unit to measure and gives no result.
    EXPECT_EQ(lengthPrefixedAnnexB(Bytes{0, 0, 0, 1, 0x65, 0x88}), (Bytes{0, 0, 0, 2, 0x65, 0x88}));
    EXPECT_EQ(lengthPrefixedAnnexB(Bytes{0x65, 0x88}), std::nullopt);
}

// The type sits in the low five bits of the first byte for H.264, where 0x65 gives 5 (IDR) and
// 0x41 gives 1, and in the six bits above the lowest for HEVC, where 0x2A gives 21 (CRA) and 0x02
// gives 1. Parameter sets and other units without a slice are passed over, and the first slice
// settles the answer, whatever follows it.
TEST(VideoAnnexBTests, TheFirstSliceTellsWhetherAPictureIsARandomAccessPoint) {
    struct Case {
        const char* what;
        VideoCodec codec;
        Bytes data;
        bool randomAccess;
    };
    const Case cases[] = {
        {"IDR after parameter sets",
         VideoCodec::h264,
         {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB, 0, 0, 1, 0x65, 0x88},
         true},
        {"P slice", VideoCodec::h264, {0, 0, 0, 1, 0x41, 0x9A, 0x01, 0x02}, false},
        {"P slice, then a unit that would read as IDR", VideoCodec::h264, {0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x65}, false},
        {"empty unit before an IDR", VideoCodec::h264, {0, 0, 1, 0, 0, 1, 0x65, 0x88}, true},
        {"one-byte unit before a start code", VideoCodec::h264, {0, 0, 1, 0x06, 0, 0, 1, 0x65}, true},
        {"no start code", VideoCodec::h264, {0x65, 0x88}, false},
        {"HEVC CRA after a VPS", VideoCodec::hevc, {0, 0, 0, 1, 0x40, 0x01, 0, 0, 1, 0x2A, 0x01, 0xAF}, true},
        {"HEVC trailing picture", VideoCodec::hevc, {0, 0, 0, 1, 0x02, 0x01, 0xD0}, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(annexBIsRandomAccessPoint(test.codec, test.data), test.randomAccess) << test.what;
    }
}

TEST(VideoAnnexBTests, PresentationTimesCountNinetyThousandTicksASecond) {
    // 2.5 * 90,000 is 225,000. A time that is not a number, or whose ticks exceed a 64-bit
    // integer, gives no value, since converting such a double to an integer is undefined in C++.
    EXPECT_EQ(VideoDecodeSession::presentationTicks(2.5), 225'000);
    EXPECT_EQ(VideoDecodeSession::presentationTicks(std::nan("")), std::nullopt);
    EXPECT_EQ(VideoDecodeSession::presentationTicks(1e300), std::nullopt);
}

}  // namespace
}  // namespace vesk
