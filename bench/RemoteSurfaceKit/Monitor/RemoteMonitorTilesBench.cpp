// The live monitor pane as the operator watches it: sixteen phones streaming
// the 540-pixel test clip at ten pictures a second, decoded by their own
// sessions and painted into sixteen tiles of one offscreen window, for twenty
// seconds of wall time. Figures: the share of one core the whole process
// used (decoding threads included), the cost per tile, and how many pictures
// the main thread had to scale once the tiles kept their size (the goal is
// none: the decoders make pictures at the size the tiles paint them).

#include "RemoteSurfaceKit/Monitor/RemoteConfidenceMonitorPanel.hpp"
#include "RemoteSurfaceKit/Style/RemoteApplicationStyle.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/FixedWallClock.hpp"
#include "support/VideoTestClip.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int monitorBenchTiles = 16;
constexpr int monitorBenchSeconds = 20;
constexpr int monitorBenchFrameCount = 30;

const vesk::testing::VideoTestClip& monitorBenchClip() {
    static const auto clip = vesk::testing::encodeVideoTestClip(VideoCodec::h264, 540, 1170, monitorBenchFrameCount,
                                                                monitorBenchFrameCount, true);
    if (!clip) throw std::runtime_error("libx264 is missing");
    return *clip;
}

double monitorBenchProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool monitorBenchApplication() {
    if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    static int argc = 1;
    static char name[] = "vesk_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* application = new QApplication(argc, argv);
    RemoteApplicationStyle::apply(*application);
    return true;
}

// `count` connected nearby phones, every one of them monitored, numbered from
// `firstID` so two cases never share an id.
std::vector<RemotePeer> monitorBenchMonitoredPhones(testing::FakeRemoteSurfaceController& controller, int count,
                                                    int firstID) {
    std::vector<RemotePeer> peers;
    std::set<std::string> live;
    for (int n = 0; n < count; ++n) {
        const std::string id = "lan:phone-" + std::to_string(firstID + n);
        peers.push_back(RemotePeer::make(id, "stable-" + id, "Phone " + std::to_string(n + 1), std::nullopt,
                                         RemotePeer::ConnectionStatus{RemotePeer::ConnectionStatus::Connected{}},
                                         std::nullopt, std::nullopt, std::nullopt,
                                         RemotePeer::ConnectionKind::localNetwork, {}, true));
        live.insert(id);
    }
    controller.peersField.set(peers);
    controller.liveMonitors = live;
    return peers;
}

// Tiles 240 wide, on the fake controller's stream scheduler.
RemoteConfidenceMonitorPanel::Environment monitorBenchEnvironment(testing::FakeRemoteSurfaceController& controller) {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    (void)defaults->set(RemoteConfidenceMonitorPanel::tileWidthKey, UserDefaultsValue::number(240));
    RemoteConfidenceMonitorPanel::Environment environment;
    environment.defaults = defaults;
    environment.scheduler = controller.streams.scheduler;
    environment.now = testing::fixedWallClock();
    return environment;
}

// Runs the event loop for `seconds` of wall time, feeding every stream its
// next picture each tenth of a second; the loop sleeps between events.
void monitorBenchRun(double seconds, const std::vector<std::shared_ptr<RemoteStreamSession>>& sessions,
                     std::size_t& nextFrame) {
    const auto& frames = monitorBenchClip().frames;
    QEventLoop loop;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const VideoFramePacket& frame = frames[nextFrame % frames.size()];
        for (const auto& session : sessions) session->handlePacket(VideoPacket::frame(frame));
        ++nextFrame;
    });
    feed.start(100);
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_MonitorPaneSixteenTilesAtTenPerSecond(benchmark::State& state) {
    if (!monitorBenchApplication()) {
        state.SkipWithError("needs a QApplication; run it alone with --benchmark_filter");
        return;
    }
    for (auto _ : state) {
        testing::FakeRemoteSurfaceController controller;
        const std::vector<RemotePeer> peers = monitorBenchMonitoredPhones(controller, monitorBenchTiles, 100);
        RemoteConfidenceMonitorPanel panel(
            controller, nullptr, nullptr, [] {}, monitorBenchEnvironment(controller));
        // Four columns of 240 and four rows, every tile on screen.
        panel.resize(4 * 240 + 3 * 12 + 16 + 8, 2900);
        panel.show();

        std::vector<std::shared_ptr<RemoteStreamSession>> sessions;
        for (const RemotePeer& peer : peers) {
            const auto session = controller.streams.session(peer.id);
            controller.streams.driveTo(peer.id, RemoteStreamSessionState::Kind::noFramesYet);
            session->handlePacket(VideoPacket::config(monitorBenchClip().config()));
            sessions.push_back(session);
        }
        std::size_t nextFrame = 0;
        // The tiles settle and the decoders learn their sizes.
        monitorBenchRun(2, sessions, nextFrame);
        std::uint64_t rescalesBefore = 0;
        for (const RemotePeer& peer : peers) rescalesBefore += panel.tile(peer.id)->streamMonitor()->rescaleCount();

        const double cpuStart = monitorBenchProcessSeconds();
        QElapsedTimer wall;
        wall.start();
        const std::size_t framesStart = nextFrame;
        monitorBenchRun(monitorBenchSeconds, sessions, nextFrame);
        const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
        const double cpuSeconds = monitorBenchProcessSeconds() - cpuStart;

        std::uint64_t rescales = 0;
        int streaming = 0;
        for (const RemotePeer& peer : peers) {
            rescales += panel.tile(peer.id)->streamMonitor()->rescaleCount();
            if (panel.tile(peer.id)->streamMonitor()->isPictureLive()) ++streaming;
        }
        const double picturesFed = static_cast<double>(nextFrame - framesStart) * monitorBenchTiles;
        state.counters["cores"] = cpuSeconds / wallSeconds;
        state.counters["cpu_ms_per_tile_second"] = cpuSeconds / wallSeconds / monitorBenchTiles * 1000;
        state.counters["cpu_us_per_picture"] = cpuSeconds / picturesFed * 1e6;
        state.counters["steady_rescales"] = static_cast<double>(rescales - rescalesBefore);
        state.counters["live_tiles"] = streaming;
        state.SetIterationTime(wallSeconds);
    }
}
BENCHMARK(BM_MonitorPaneSixteenTilesAtTenPerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One line of /proc/self/status, as a number ("VmRSS" in kB, "Threads").
double monitorBenchStatus(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
    }
    return 0;
}

// The pane of a 1920 x 1080 window with many phones (the third argument)
// streaming the 540-pixel test clip at ten pictures a second, a keyframe every
// first-argument pictures (10: every second, as the simulated phones send).
// Two hundred phones show eight to twelve tiles, the rest below the fold;
// twenty get a pane tall enough to show them all. With the second argument
// set every stream is decoded as if on screen, as the pane did before it told
// its sessions what is out of sight. Figures: the longest main-thread block
// while the monitors start and their first configurations arrive, the share
// of one core the whole process used once they stream, the longest gap of a
// 10 ms main-thread timer meanwhile, pictures a second made for tiles on and
// off screen, streams counted as streaming, resident memory and threads.
void BM_MonitorPaneManyStreams(benchmark::State& state) {
    if (!monitorBenchApplication()) {
        state.SkipWithError("needs a QApplication; run it alone with --benchmark_filter");
        return;
    }
    const int streams = static_cast<int>(state.range(2));
    const int keyframeSpacing = static_cast<int>(state.range(0));
    const bool everyStreamShown = state.range(1) != 0;
    const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 540, 1170, 60, keyframeSpacing, true);
    if (!clip) {
        state.SkipWithError("libx264 is missing");
        return;
    }
    for (auto _ : state) {
        testing::FakeRemoteSurfaceController controller;
        const std::vector<RemotePeer> peers = monitorBenchMonitoredPhones(controller, streams, 1000);
        RemoteConfidenceMonitorPanel panel(
            controller, nullptr, nullptr, [] {}, monitorBenchEnvironment(controller));
        // The middle pane of a full-HD window; for a few phones one tall
        // enough to show every tile (a portrait display).
        panel.resize(1100, streams <= 20 ? 2800 : 1000);
        panel.show();
        QCoreApplication::processEvents();

        // Start: every session starts, connects and takes its configuration,
        // each as one main-thread event, as the streams' first bytes arrive.
        std::vector<std::shared_ptr<RemoteStreamSession>> sessions;
        double longestStartMs = 0;
        QElapsedTimer startWall;
        startWall.start();
        for (const RemotePeer& peer : peers) {
            QElapsedTimer one;
            one.start();
            const auto session = controller.streams.session(peer.id);
            controller.streams.driveTo(peer.id, RemoteStreamSessionState::Kind::noFramesYet);
            session->handlePacket(VideoPacket::config(clip->config()));
            sessions.push_back(session);
            longestStartMs = std::max(longestStartMs, static_cast<double>(one.nsecsElapsed()) * 1e-6);
        }
        const double startAllMs = static_cast<double>(startWall.nsecsElapsed()) * 1e-6;

        const auto& frames = clip->frames;
        std::size_t nextFrame = 0;
        const auto run = [&](double seconds, double* longestGapMs) {
            QEventLoop loop;
            QTimer feed;
            feed.setTimerType(Qt::PreciseTimer);
            QObject::connect(&feed, &QTimer::timeout, [&] {
                const VideoFramePacket& frame = frames[nextFrame % frames.size()];
                for (const auto& session : sessions) {
                    if (everyStreamShown) session->setShown(true);
                    session->handlePacket(VideoPacket::frame(frame));
                }
                ++nextFrame;
            });
            feed.start(100);
            QElapsedTimer sinceBeat;
            sinceBeat.start();
            QTimer beat;
            beat.setTimerType(Qt::PreciseTimer);
            QObject::connect(&beat, &QTimer::timeout, [&] {
                if (longestGapMs) *longestGapMs = std::max(*longestGapMs, sinceBeat.nsecsElapsed() * 1e-6);
                sinceBeat.restart();
            });
            beat.start(10);
            QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
            loop.exec();
        };
        // The tiles settle and the decoders learn their sizes; the panel's tick runs on its scheduler.
        for (int second = 0; second < 3; ++second) {
            run(1, nullptr);
            controller.streams.scheduler->advance(1);
        }

        const auto visible = [&](std::size_t index) {
            return !panel.tile(peers[index].id)->streamMonitor()->visibleRegion().isEmpty();
        };
        const auto picturesMade = [&](bool onScreen) {
            std::uint64_t made = 0;
            for (std::size_t index = 0; index < sessions.size(); ++index) {
                if (visible(index) == onScreen) made += sessions[index]->decoder().picturesMade();
            }
            return made;
        };
        const std::uint64_t shownBefore = picturesMade(true);
        const std::uint64_t hiddenBefore = picturesMade(false);
        const double cpuStart = monitorBenchProcessSeconds();
        QElapsedTimer wall;
        wall.start();
        double longestGapMs = 0;
        for (int second = 0; second < monitorBenchSeconds; ++second) {
            run(1, &longestGapMs);
            controller.streams.scheduler->advance(1);
        }
        const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
        const double cpuSeconds = monitorBenchProcessSeconds() - cpuStart;

        int onScreen = 0;
        int streaming = 0;
        for (std::size_t index = 0; index < sessions.size(); ++index) {
            if (visible(index)) ++onScreen;
        }
        for (const auto& session : sessions) {
            if (session->state().value().kind == RemoteStreamSessionState::Kind::streaming) ++streaming;
        }
        state.counters["start_longest_ms"] = longestStartMs;
        state.counters["start_all_ms"] = startAllMs;
        state.counters["cores"] = cpuSeconds / wallSeconds;
        state.counters["main_gap_ms"] = longestGapMs;
        state.counters["tiles_on_screen"] = onScreen;
        state.counters["pictures_per_s_on_screen"] =
            static_cast<double>(picturesMade(true) - shownBefore) / wallSeconds;
        state.counters["pictures_per_s_off_screen"] =
            static_cast<double>(picturesMade(false) - hiddenBefore) / wallSeconds;
        state.counters["streaming"] = streaming;
        state.counters["rss_mb"] = monitorBenchStatus("VmRSS") / 1024;
        state.counters["threads"] = monitorBenchStatus("Threads");
        state.SetIterationTime(wallSeconds);
    }
}
BENCHMARK(BM_MonitorPaneManyStreams)
    ->Args({10, 0, 200})
    ->Args({30, 0, 200})
    ->Args({10, 1, 200})
    ->Args({10, 0, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vesk
