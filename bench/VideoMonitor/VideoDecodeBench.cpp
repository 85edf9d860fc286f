// The live picture's cost: our receive, parse, decode and QImage path against
// bare libavcodec and libswscale on the same H.264 stream, and sixteen of our
// streams at once. Times are CPU time of the whole process per picture, since
// our decoding runs on a thread of its own.

#include "VideoMonitor/RemoteVideoReceiver.hpp"
#include "VideoMonitor/VideoStreamDecoder.hpp"
#include "support/VideoPacketWriter.hpp"
#include "support/VideoTestClip.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vesk {
namespace {

constexpr int benchWidth = 540;
constexpr int benchHeight = 1170;
constexpr int benchFrameCount = 30;

const vesk::testing::VideoTestClip& benchClip() {
    // One keyframe per run through the clip, as a phone's long keyframe interval
    // gives; grain so that the decoder has real work.
    static const auto clip =
        vesk::testing::encodeVideoTestClip(VideoCodec::h264, benchWidth, benchHeight, benchFrameCount, benchFrameCount, true);
    if (!clip) throw std::runtime_error("libx264 is missing");
    return *clip;
}

// The bytes a phone sends for the clip's frames, cut as the network delivers them.
const std::vector<Bytes>& benchChunks() {
    static const std::vector<Bytes> chunks = [] {
        Bytes stream;
        for (const auto& frame : benchClip().frames) {
            const Bytes bytes = vesk::testing::framePacketBytes(frame);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
        }
        std::vector<Bytes> cut;
        for (std::size_t at = 0; at < stream.size(); at += 65536) {
            cut.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                             stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + 65536)));
        }
        return cut;
    }();
    return chunks;
}

// Each frame's packet bytes on their own, for streams fed at the phone's pace.
const std::vector<Bytes>& benchFramePackets() {
    static const std::vector<Bytes> packets = [] {
        std::vector<Bytes> out;
        for (const auto& frame : benchClip().frames) out.push_back(vesk::testing::framePacketBytes(frame));
        return out;
    }();
    return packets;
}

void benchEnsureApplication() {
    static int argc = 1;
    static char name[] = "vesk_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

double benchProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Bare libavcodec on the Annex B stream, and libswscale into one reused buffer.
class BenchBareDecoder {
public:
    BenchBareDecoder() {
        const auto& clip = benchClip();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = avcodec_alloc_context3(codec);
        context_->extradata =
            static_cast<std::uint8_t*>(av_mallocz(clip.parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context_->extradata, clip.parameterSets.data(), clip.parameterSets.size());
        context_->extradata_size = static_cast<int>(clip.parameterSets.size());
        context_->thread_count = 1;
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(context_, codec, nullptr) < 0) throw std::runtime_error("no decoder");
    }
    ~BenchBareDecoder() {
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }
    BenchBareDecoder(const BenchBareDecoder&) = delete;
    BenchBareDecoder& operator=(const BenchBareDecoder&) = delete;

    // The pictures made.
    std::int64_t decodeClip() {
        std::int64_t pictures = 0;
        for (const auto& coded : benchClip().frames) {
            av_new_packet(packet_, static_cast<int>(coded.data.size()));
            std::memcpy(packet_->data, coded.data.data(), coded.data.size());
            avcodec_send_packet(context_, packet_);
            av_packet_unref(packet_);
            while (avcodec_receive_frame(context_, frame_) == 0) {
                scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                               static_cast<AVPixelFormat>(frame_->format), benchWidth, benchHeight,
                                               AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
                std::uint8_t* destination[4] = {picture_.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {stride_, 0, 0, 0};
                sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, destination, strides);
                benchmark::DoNotOptimize(picture_.data());
                ++pictures;
                av_frame_unref(frame_);
            }
        }
        return pictures;
    }

private:
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = av_packet_alloc();
    AVFrame* frame_ = av_frame_alloc();
    SwsContext* scaler_ = nullptr;
    // Rows of 64-byte multiples and a spare block at the end, as the scaler's vector code needs.
    const int stride_ = (benchWidth * 4 + 63) / 64 * 64;
    std::vector<std::uint8_t> picture_ = std::vector<std::uint8_t>(static_cast<std::size_t>(stride_) * benchHeight + 64);
};

void BM_BareLibavcodecDecode(benchmark::State& state) {
    BenchBareDecoder bare;
    std::int64_t pictures = 0;
    const double started = benchProcessSeconds();
    for (auto _ : state) pictures += bare.decodeClip();
    const double cpu = benchProcessSeconds() - started;
    state.counters["cpu_us_per_picture"] = cpu / static_cast<double>(pictures) * 1e6;
    state.SetItemsProcessed(pictures);
}
BENCHMARK(BM_BareLibavcodecDecode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A stream whose reads complete at once with the next chunk the phone sent.
class BenchVideoStream final : public RemoteVideoAuthorizedStream {
public:
    Uuid id() const override { return id_; }
    void receive(ReceiveCompletion completion) override { pending_ = std::move(completion); }
    void close() override {}

    bool deliver(const Bytes& chunk) {
        if (!pending_) return false;
        auto completion = std::move(pending_);
        pending_ = nullptr;
        completion(chunk, false, std::nullopt);
        return true;
    }

private:
    Uuid id_ = Uuid::random();
    ReceiveCompletion pending_;
};

// One of our streams: receiver, parser and decoder, with a count of pictures made.
struct BenchPipeline {
    std::shared_ptr<BenchVideoStream> stream = std::make_shared<BenchVideoStream>();
    std::shared_ptr<RemoteVideoReceiver> receiver = RemoteVideoReceiver::make();
    std::unique_ptr<VideoStreamDecoder> decoder = std::make_unique<VideoStreamDecoder>();
    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t pictures = 0;

    BenchPipeline() {
        decoder->setPictureBounds(QSize(benchWidth, benchHeight));
        decoder->setOnDecodedFrame([this](const QImage& picture) {
            benchmark::DoNotOptimize(picture.constBits());
            {
                std::lock_guard lock(mutex);
                ++pictures;
            }
            changed.notify_one();
        });
        receiver->setOnPacket([this](const VideoPacket& packet) {
            if (const auto* config = packet.configPacket()) decoder->configure(*config);
            if (const auto* frame = packet.framePacket()) decoder->decode(*frame);
        });
        receiver->adopt(stream, vesk::testing::configPacketBytes(benchClip().config()));
        if (!decoder->isConfigured()) throw std::runtime_error("not configured");
    }
    void feedClip() {
        for (const Bytes& chunk : benchChunks()) {
            stream->deliver(chunk);
            QCoreApplication::sendPostedEvents();
        }
    }
    void feedFrame(std::size_t index) {
        stream->deliver(benchFramePackets()[index]);
        QCoreApplication::sendPostedEvents();
    }
    void waitFor(std::int64_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return pictures >= count; });
    }
};

void BM_VideoMonitorReceiveDecode(benchmark::State& state) {
    benchEnsureApplication();
    const int streams = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<BenchPipeline>> pipelines;
    for (int index = 0; index < streams; ++index) pipelines.push_back(std::make_unique<BenchPipeline>());
    std::int64_t expected = 0;
    const double started = benchProcessSeconds();
    for (auto _ : state) {
        expected += benchFrameCount;
        for (auto& pipeline : pipelines) pipeline->feedClip();
        for (auto& pipeline : pipelines) pipeline->waitFor(expected);
    }
    const double cpu = benchProcessSeconds() - started;
    const double pictures = static_cast<double>(expected) * streams;
    state.counters["cpu_us_per_picture"] = cpu / pictures * 1e6;
    // The share of one core that sixteen streams at ten pictures a second would take at this cost.
    state.counters["cores_for_16x10fps"] = cpu / pictures * 160;
    state.SetItemsProcessed(static_cast<std::int64_t>(pictures));
}
BENCHMARK(BM_VideoMonitorReceiveDecode)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Bare and ours in turns, one clip each, so that both see the same machine:
// the ratio of their CPU time per picture.
void BM_VideoMonitorVersusBareLibavcodec(benchmark::State& state) {
    benchEnsureApplication();
    BenchBareDecoder bare;
    BenchPipeline ours;
    double bareCPU = 0;
    double oursCPU = 0;
    std::int64_t barePictures = 0;
    std::int64_t oursPictures = 0;
    for (auto _ : state) {
        double started = benchProcessSeconds();
        barePictures += bare.decodeClip();
        bareCPU += benchProcessSeconds() - started;
        started = benchProcessSeconds();
        oursPictures += benchFrameCount;
        ours.feedClip();
        ours.waitFor(oursPictures);
        oursCPU += benchProcessSeconds() - started;
    }
    const double bareEach = bareCPU / static_cast<double>(barePictures);
    const double oursEach = oursCPU / static_cast<double>(oursPictures);
    state.counters["bare_us_per_picture"] = bareEach * 1e6;
    state.counters["ours_us_per_picture"] = oursEach * 1e6;
    state.counters["ours_over_bare"] = oursEach / bareEach;
}
BENCHMARK(BM_VideoMonitorVersusBareLibavcodec)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Sixteen streams fed at ten pictures a second each, as sixteen phones send
// them: the share of one core the process takes over the clip's three seconds.
void BM_VideoMonitorSixteenStreamsAtTenPerSecond(benchmark::State& state) {
    benchEnsureApplication();
    constexpr int streams = 16;
    std::vector<std::unique_ptr<BenchPipeline>> pipelines;
    for (int index = 0; index < streams; ++index) pipelines.push_back(std::make_unique<BenchPipeline>());
    std::int64_t expected = 0;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuStarted = benchProcessSeconds();
        const auto started = std::chrono::steady_clock::now();
        for (int tick = 0; tick < benchFrameCount; ++tick) {
            std::this_thread::sleep_until(started + tick * std::chrono::milliseconds(100));
            for (auto& pipeline : pipelines) pipeline->feedFrame(static_cast<std::size_t>(tick));
        }
        expected += benchFrameCount;
        for (auto& pipeline : pipelines) pipeline->waitFor(expected);
        cpu += benchProcessSeconds() - cpuStarted;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["cores"] = cpu / wall;
    state.counters["cpu_us_per_picture"] = cpu / static_cast<double>(expected * streams) * 1e6;
}
BENCHMARK(BM_VideoMonitorSixteenStreamsAtTenPerSecond)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vesk
