#include "VideoMonitor/RemoteStreamSession.hpp"

#include "support/QtWait.hpp"
#include "support/VideoTestClip.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

using Machine = RemoteStreamSessionMachine;
using State = RemoteStreamSession::State;

// The session's clock is the scheduler's, so one advance moves both.
class SchedulerBackedClock final : public ControllerClock {
public:
    explicit SchedulerBackedClock(std::shared_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}
    ControllerInstant now() override { return ControllerInstant(scheduler_->now()); }

private:
    std::shared_ptr<ManualScheduler> scheduler_;
};

// Stands in for the previews: records what the session asks, at what time.
class RecordingStreamLink final : public RemoteStreamSessionLink {
public:
    explicit RecordingStreamLink(std::shared_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}

    void requestStart() override { starts.push_back(scheduler_->now()); }
    void requestStop() override { stops.push_back(scheduler_->now()); }
    bool connectReceiver() override {
        connects.push_back(scheduler_->now());
        return connectSucceeds;
    }
    void disconnectReceiver() override { ++disconnects; }

    bool connectSucceeds = false;
    std::vector<double> starts;
    std::vector<double> stops;
    std::vector<double> connects;
    int disconnects = 0;

private:
    std::shared_ptr<ManualScheduler> scheduler_;
};

struct StreamSessionFixture {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingStreamLink> link = std::make_shared<RecordingStreamLink>(scheduler);
    int decodersMade = 0;
    std::shared_ptr<RemoteStreamSession> session =
        RemoteStreamSession::make(link, std::make_shared<SchedulerBackedClock>(scheduler), scheduler, [this] {
            ++decodersMade;
            return std::make_unique<VideoStreamDecoder>();
        });

    // Aiming the new session stops it once (it had no target before); count from after that.
    StreamSessionFixture() {
        session->setTargetID("lan:phone-1");
        decodersMade = 0;
        link->disconnects = 0;
    }

    // A picture from the decoder installed now.
    void picture() { session->frameDecoded(QImage(4, 4, QImage::Format_RGB32), session->streamGeneration()); }
    // Started and connected at `at`.
    void connectAt(double at) {
        link->connectSucceeds = true;
        session->start();
        scheduler->advance(at - scheduler->now());
        session->receiverDidConnect();
    }
};

TEST(RemoteStreamSession, FirstAttemptComesTwoTenthsAfterTheStartRequest) {
    StreamSessionFixture f;
    f.link->connectSucceeds = true;
    f.scheduler->advance(1);
    f.session->start();
    EXPECT_EQ(f.session->state().value(), State::starting());
    EXPECT_EQ(f.link->starts, std::vector<double>{1});
    EXPECT_EQ(f.decodersMade, 1) << "a fresh decoder for every start";

    f.scheduler->advance(0.19);
    EXPECT_TRUE(f.link->connects.empty());
    f.scheduler->advance(0.01);
    ASSERT_EQ(f.link->connects.size(), 1u);
    EXPECT_DOUBLE_EQ(f.link->connects[0], 1.2);

    f.session->start();
    EXPECT_EQ(f.link->starts.size(), 1u) << "a second start while wanted";

    f.session->receiverDidConnect();
    EXPECT_EQ(f.session->state().value(), State::noFramesYet());
    f.picture();
    EXPECT_EQ(f.session->state().value(), State::streaming());
    EXPECT_NE(f.session->latestFrame().value(), nullptr);
}

TEST(RemoteStreamSession, RefusedAttemptsBackOffUntilTheStartingDeadlineGivesUp) {
    StreamSessionFixture f;
    f.session->start();
    f.scheduler->advance(14.99);
    const std::vector<double> expected = {0.2, 0.4, 0.8, 1.6, 3.2, 5.2, 7.2, 9.2, 11.2, 13.2};
    ASSERT_EQ(f.link->connects.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(f.link->connects[i], expected[i], 1e-9) << i;
    EXPECT_EQ(f.session->state().value(), State::starting());

    f.scheduler->advance(0.01);
    EXPECT_EQ(f.session->state().value(), State::failed(Machine::couldNotConnectText));
    EXPECT_EQ(f.session->stoppedReason().value(), std::nullopt);
    EXPECT_EQ(f.link->stops.size(), 1u);

    f.scheduler->advance(1);
    EXPECT_EQ(f.link->connects.size(), expected.size()) << "the attempt due at 15.2 does nothing";
}

TEST(RemoteStreamSession, AConnectionThatNeverReportsFailsAtFifteenSecondsWithOneStopRequest) {
    StreamSessionFixture f;
    f.link->connectSucceeds = true;
    f.session->start();
    f.scheduler->advance(20);
    EXPECT_EQ(f.link->connects.size(), 1u);
    EXPECT_EQ(f.session->state().value(), State::failed(Machine::couldNotConnectText));
    EXPECT_EQ(f.link->stops, std::vector<double>{15});
}

TEST(RemoteStreamSession, StallsAfterThreeSecondsWithoutPicturesAndRecovers) {
    StreamSessionFixture f;
    f.connectAt(1);
    f.scheduler->advance(2.99);
    EXPECT_EQ(f.session->state().value(), State::noFramesYet());
    f.scheduler->advance(0.01);
    EXPECT_EQ(f.session->state().value(), State::stalled());

    f.picture();
    EXPECT_EQ(f.session->state().value(), State::streaming());
    const auto continuity = f.session->frameContinuityGeneration();

    f.scheduler->advance(2.9);
    f.picture();
    EXPECT_EQ(f.session->frameContinuityGeneration(), continuity) << "2.9 s apart";
    f.scheduler->advance(2.99);
    EXPECT_EQ(f.session->state().value(), State::streaming());
    f.scheduler->advance(0.01);
    EXPECT_EQ(f.session->state().value(), State::stalled());
    EXPECT_EQ(f.link->stops.size(), 0u) << "a stall keeps the stream wanted";
    f.picture();
    EXPECT_EQ(f.session->frameContinuityGeneration(), continuity + 1) << "3.0 s apart";
    EXPECT_EQ(f.session->state().value(), State::streaming());
}

TEST(RemoteStreamSession, ThreeDropsRestartAndTheFourthEndsTheStream) {
    for (const std::optional<std::string>& reason :
         {std::optional<std::string>("Video protocol error"), std::optional<std::string>()}) {
        StreamSessionFixture f;
        f.connectAt(1);
        for (int drop = 1; drop <= 3; ++drop) {
            f.picture();
            f.session->receiverDidDisconnect(reason);
            EXPECT_EQ(f.session->state().value(), State::starting()) << drop;
            EXPECT_EQ(f.session->latestFrame().value(), nullptr) << drop;
            EXPECT_EQ(f.link->starts.size(), static_cast<std::size_t>(drop + 1)) << drop;
            EXPECT_TRUE(f.link->stops.empty()) << "no stop before a restart";
            const auto connects = f.link->connects.size();
            f.scheduler->advance(0.49);
            EXPECT_EQ(f.link->connects.size(), connects) << drop;
            f.scheduler->advance(0.01);
            EXPECT_EQ(f.link->connects.size(), connects + 1) << "first attempt 0.5 s after a restart";
            f.session->receiverDidConnect();
        }
        f.session->receiverDidDisconnect(reason);
        if (reason) {
            EXPECT_EQ(f.session->state().value(), State::failed(*reason));
            EXPECT_EQ(f.session->stoppedReason().value(), reason);
        } else {
            EXPECT_EQ(f.session->state().value(), State::stopped());
        }
        EXPECT_EQ(f.link->stops.size(), 1u);
    }
}

TEST(RemoteStreamSession, APictureTenSecondsAfterAReconnectionResetsTheRestartCount) {
    StreamSessionFixture f;
    f.connectAt(1);
    for (int drop = 0; drop < 3; ++drop) {
        f.session->receiverDidDisconnect("gone");
        f.scheduler->advance(0.5);
        f.session->receiverDidConnect();
    }
    // Pictures keep the stream from stalling until the count resets.
    for (int second = 0; second < 10; ++second) {
        f.scheduler->advance(1);
        f.picture();
    }
    f.session->receiverDidDisconnect("gone");
    EXPECT_EQ(f.session->state().value(), State::starting()) << "three more restarts are allowed";
}

TEST(RemoteStreamSession, PicturesOfAReplacedDecoderAreDropped) {
    StreamSessionFixture f;
    f.connectAt(1);
    const auto oldGeneration = f.session->streamGeneration();
    f.session->receiverDidDisconnect("gone");
    f.session->receiverDidConnect();
    f.session->frameDecoded(QImage(4, 4, QImage::Format_RGB32), oldGeneration);
    EXPECT_EQ(f.session->latestFrame().value(), nullptr);
    EXPECT_EQ(f.session->state().value(), State::noFramesYet());
}

TEST(RemoteStreamSession, AFrameIsLiveOnlyForTheCurrentTargetStreamAndContinuity) {
    StreamSessionFixture f;
    f.connectAt(1);
    f.picture();
    const std::optional<std::string> id = "lan:phone-1";
    const auto stream = f.session->streamGeneration();
    const auto continuity = f.session->frameContinuityGeneration();
    EXPECT_TRUE(f.session->isFrameLive(id, stream, continuity));
    EXPECT_FALSE(f.session->isFrameLive(std::nullopt, stream, continuity));
    EXPECT_FALSE(f.session->isFrameLive("lan:phone-2", stream, continuity));
    EXPECT_FALSE(f.session->isFrameLive(id, stream + 1, continuity));
    EXPECT_FALSE(f.session->isFrameLive(id, stream, continuity + 1));
    f.scheduler->advance(2.99);
    EXPECT_TRUE(f.session->isFrameLive(id, stream, continuity));
    EXPECT_NEAR(*f.session->secondsSinceLastFrame(), 2.99, 1e-9);
    f.scheduler->advance(0.01);
    EXPECT_FALSE(f.session->isFrameLive(id, stream, continuity)) << "3 s old, and stalled";
}

TEST(RemoteStreamSession, StopWithoutAStartSendsNoStopRequestButTearsTheConnectionDown) {
    StreamSessionFixture f;
    f.session->stop();
    EXPECT_TRUE(f.link->stops.empty());
    EXPECT_EQ(f.link->disconnects, 1);
    EXPECT_EQ(f.session->state().value(), State::stopped());

    f.connectAt(1);
    f.picture();
    f.session->stop();
    EXPECT_EQ(f.link->stops.size(), 1u);
    EXPECT_EQ(f.session->latestFrame().value(), nullptr);
    EXPECT_EQ(f.session->secondsSinceLastFrame(), std::nullopt);
    f.scheduler->advance(30);
    EXPECT_EQ(f.session->state().value(), State::stopped()) << "no deadline outlives a stop";
}

// Real pictures cross from the decoder's thread to the session on the main thread.
TEST(RemoteStreamSession, PacketsOfAWantedStreamBecomeThePublishedPicture) {
    using namespace std::chrono_literals;
    const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 64, 48, 3, 1);
    ASSERT_TRUE(clip.has_value()) << "the test encoder is missing";
    StreamSessionFixture f;

    f.session->handlePacket(VideoPacket::config(clip->config()));
    EXPECT_FALSE(f.session->decoder().cachedConfig().has_value()) << "no stream wanted: packets are dropped";

    f.connectAt(1);
    f.session->handlePacket(VideoPacket::config(clip->config()));
    for (const auto& frame : clip->frames) f.session->handlePacket(VideoPacket::frame(frame));
    ASSERT_TRUE(waitUntil([&] { return f.session->latestFrame().value() != nullptr; }, 10s));
    EXPECT_EQ(f.session->state().value(), State::streaming());
}

// The view's picture size reaches the decoder a later start installs, so the
// pictures come already at the size the tile paints.
TEST(RemoteStreamSession, PictureBoundsReachEveryDecoderTheSessionInstalls) {
    using namespace std::chrono_literals;
    const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 64, 48, 3, 1);
    ASSERT_TRUE(clip.has_value()) << "the test encoder is missing";
    StreamSessionFixture f;
    f.session->setPictureBounds(QSize(32, 32));
    f.connectAt(1);
    EXPECT_EQ(f.decodersMade, 1) << "the start installed a fresh decoder";
    f.session->handlePacket(VideoPacket::config(clip->config()));
    for (const auto& frame : clip->frames) f.session->handlePacket(VideoPacket::frame(frame));
    ASSERT_TRUE(waitUntil([&] { return f.session->latestFrame().value() != nullptr; }, 10s));
    EXPECT_EQ(f.session->latestFrame().value()->size(), QSize(32, 24));
}

TEST(RemoteStreamSession, AViewOffScreenHoldsForEveryDecoderTheSessionInstalls) {
    StreamSessionFixture f;
    EXPECT_TRUE(f.session->decoder().isShown()) << "shown until a view says otherwise";
    f.session->setShown(false);
    EXPECT_FALSE(f.session->decoder().isShown());
    f.connectAt(1);
    EXPECT_EQ(f.decodersMade, 1) << "the start installed a fresh decoder";
    EXPECT_FALSE(f.session->decoder().isShown());
    f.session->setShown(true);
    EXPECT_TRUE(f.session->decoder().isShown());
}

// A main thread held up elsewhere while the decoder goes on: the pictures made
// meanwhile do not queue up for it; it gets the newest one, once.
TEST(RemoteStreamSession, AStalledMainThreadGetsTheNewestPictureNotAQueueOfThem) {
    using namespace std::chrono_literals;
    const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 320, 240, 30, 10);
    ASSERT_TRUE(clip.has_value()) << "the test encoder is missing";
    StreamSessionFixture f;
    f.connectAt(1);
    std::mutex mutex;
    std::vector<QImage> made;
    f.session->decoder().setOnDecodedFrame([&](const QImage& picture) {
        std::lock_guard lock(mutex);
        made.push_back(picture);
    });
    std::vector<RemoteStreamSession::Picture> published;
    const auto subscription = f.session->subscribeToLatestFrame([&](const RemoteStreamSession::Picture& picture) {
        if (picture) published.push_back(picture);
    });

    f.session->handlePacket(VideoPacket::config(clip->config()));
    for (const auto& frame : clip->frames) f.session->handlePacket(VideoPacket::frame(frame));
    // The main thread runs no events until the decoder made every picture.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const auto madeCount = [&] {
        std::lock_guard lock(mutex);
        return made.size();
    };
    while (madeCount() < clip->frames.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(madeCount(), clip->frames.size());
    EXPECT_TRUE(f.session->decoder().displaySlot()->hasWaitingFrame());

    waitUntil([&] { return false; }, 200ms);
    ASSERT_EQ(published.size(), 1u) << "one wake-up, one picture";
    std::lock_guard lock(mutex);
    EXPECT_EQ(*published.front(), made.back());
    EXPECT_FALSE(f.session->decoder().displaySlot()->hasWaitingFrame());
}

TEST(RemoteStreamSession, ADestroyedSessionLeavesNoWorkThatReachesIt) {
    StreamSessionFixture f;
    f.session->start();
    f.session.reset();
    f.scheduler->advance(30);
    EXPECT_TRUE(f.link->connects.empty());
}

}  // namespace
}  // namespace vesk
