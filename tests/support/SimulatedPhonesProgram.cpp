// simulated-phones N [FIRST]: N nearby phones for trying the application, and
// for the tests and benchmarks that drive its real binary, without phones. The
// phones are numbered from FIRST (1 when absent), so several runs side by side
// publish distinct ids and names. Run it inside
// tests/support/with-avahi.sh, beside the application: each phone publishes
// itself on that private Avahi daemon, answers the handshake, hello, state and
// commands as a phone does, and streams the test video at the live monitor's
// default size and rate while it is asked to.
//
// Standard output, one JSON object per line, flushed at once:
//   {"event":"ready","phones":[{"deviceId":…,"deviceName":…,"commandPort":…,"videoPort":…},…]}
//       once every phone is published;
//   {"event":"hello","deviceId":…,"at":…}
//       when a phone reads a controller's hello on a new link;
//   {"event":"command","deviceId":…,"at":…,"frame":{…}}
//       for every command a phone reads, with the frame as it came on the wire.
// "at" is when the phone read the frame, in nanoseconds of CLOCK_MONOTONIC,
// which every process on the machine reads alike: a driver compares it with
// the moment it pressed a key.
// It runs until it is ended (SIGTERM or SIGINT); it exits 1 when a phone could
// not start, and 2 on a wrong argument.
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireStreamSettings.hpp"
#include "support/SimulatedNearbyPhone.hpp"
#include "support/VideoTestClip.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

extern "C" {
#include <libavutil/log.h>
}

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

namespace {

constexpr int maximumPhones = 256;
// Numbers stay short enough for the DNS-SD instance names and ids.
constexpr int maximumFirstNumber = 100000;
// Two seconds of pictures at the monitor's rate, with a keyframe every second.
constexpr int clipSeconds = 2;

int signalPipe[2] = {-1, -1};

extern "C" void simulatedPhonesOnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// The small rundown every phone holds: a few beats of the kinds a scene has.
SimulatedPhoneScene simulatedPhonesScene() {
    return {.name = "Kitchen scene",
            .timelineRevision = "rev-1",
            .beats = {{.id = "beat-1", .type = "message", .title = "Text from Sam", .cueLabel = "A"},
                      {.id = "beat-2", .type = "call", .title = "Incoming call", .cueLabel = "B"},
                      {.id = "beat-3", .type = "message", .title = "Reply", .cueLabel = "C"},
                      {.id = "beat-4", .type = "lockscreen", .title = "Lock screen"}}};
}

void printLine(const nlohmann::json& line) {
    std::cout << line.dump() << '\n' << std::flush;
}

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void printFrame(const std::string& deviceID, const WireFrame& frame) {
    // Read first, so that printing this phone's line never delays the stamp.
    const std::int64_t at = monotonicNanoseconds();
    const WireFrameType type = frame.type();
    if (type == WireFrameType::hello) {
        printLine({{"event", "hello"}, {"deviceId", deviceID}, {"at", at}});
        return;
    }
    if (type != WireFrameType::commandRequest && type != WireFrameType::extCommandRequest) return;
    nlohmann::json line{{"event", "command"}, {"deviceId", deviceID}, {"at", at}};
    // Extension commands need their tables to encode; their kind is enough then.
    if (const auto body = WireCodec::encode(frame)) {
        line["frame"] = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
    } else {
        line["frame"] = {{"type", "extCommandRequest"}};
    }
    printLine(line);
}

std::optional<int> numberArgument(std::string_view text, int maximum) {
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || number > maximum) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (text.empty() || number < 1 || number > maximum) return std::nullopt;
    return number;
}

}  // namespace

}  // namespace vesk

int main(int argc, char** argv) {
    using namespace vesk;
    const std::optional<int> count = argc == 2 || argc == 3 ? numberArgument(argv[1], maximumPhones) : std::nullopt;
    const std::optional<int> first = argc == 3 ? numberArgument(argv[2], maximumFirstNumber) : std::optional<int>(1);
    if (!count || !first) {
        std::cerr << "usage: simulated-phones N [FIRST]   (1 to " << maximumPhones
                  << " phones, numbered from FIRST, 1 to " << maximumFirstNumber
                  << "; run inside tests/support/with-avahi.sh)\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    // The encoder's statistics are no command a phone read.
    av_log_set_level(AV_LOG_ERROR);

    // Ends through the event loop, so every phone withdraws its service.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return 1;
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, simulatedPhonesOnSignal);
    std::signal(SIGINT, simulatedPhonesOnSignal);

    const WireStreamSettings& settings = WireStreamSettings::defaultSettings;
    const int width = static_cast<int>(settings.width);
    // A portrait phone screen, 9:16, even as the encoder needs.
    const int height = (width * 16 / 9) & ~1;
    const int fps = static_cast<int>(settings.fps);
    auto clip = vesk::testing::encodeVideoTestClip(VideoCodec::h264, width, height, fps * clipSeconds, fps);
    if (!clip) {
        std::cerr << "simulated-phones: libx264 is missing; the phones would stream nothing\n";
        return 1;
    }
    const auto video = std::make_shared<const vesk::testing::VideoTestClip>(std::move(*clip));

    std::vector<std::unique_ptr<SimulatedNearbyPhone>> phones;
    nlohmann::json ready = nlohmann::json::array();
    for (int index = *first; index < *first + *count; ++index) {
        const std::string number = std::to_string(index);
        SimulatedPhoneProfile profile;
        profile.deviceId = "simulated-phone-" + number;
        profile.deviceName = "Simulated Phone " + number;
        const std::string deviceID = profile.deviceId;
        auto phone = SimulatedNearbyPhone::start(
            {.profile = profile,
             .scene = simulatedPhonesScene(),
             .advertise = true,
             .video = video,
             .frameRead = [deviceID](const WireFrame& frame) { printFrame(deviceID, frame); }});
        if (!phone) {
            std::cerr << "simulated-phones: " << phone.error() << '\n';
            return 1;
        }
        ready.push_back({{"deviceId", profile.deviceId},
                         {"deviceName", profile.deviceName},
                         {"commandPort", (*phone)->commandEndpoint().port},
                         {"videoPort", (*phone)->videoEndpoint().port}});
        phones.push_back(std::move(*phone));
    }
    printLine({{"event", "ready"}, {"phones", ready}});
    const int status = QCoreApplication::exec();
    phones.clear();
    return status;
}
