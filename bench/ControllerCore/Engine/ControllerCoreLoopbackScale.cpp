// The engine against many nearby phones, end to end: the real engine, dialer and
// handshake over loopback TCP, and simulated phones in child processes (this same
// program, started with --phone-host), so that the controller's figures are its own.
// Each child hosts a share of the phones and writes one line per phone when it
// listens and one per GO a phone reads, stamped with the system's monotonic clock,
// which both processes read alike.
//
// Per phone count and scene size it reports: the time from handing the engine the
// phones' advertisements until every phone is live (connected, state and rundown
// in, clock estimate made); GO from the intent until every phone's process has read
// it, and until every receipt is back, as p50/p99 over the presses; presses that did
// not reach every phone, records that ended unknown ("No answer" among them) and GOs
// a phone read more than once; the controller's CPU per second while idle with every
// phone live and the ledger as full as the presses made it; and the controller's
// resident memory per phone.
//
// Usage: vesk_bench_scale [--phones 1,10,50,200] [--beats 64,400] [--presses 50]
//                         [--phones-per-process 25] [--smoke]

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Nearby/AvahiServiceTable.hpp"
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"
#include "OperatorAuthorization/OperatorIdentityProviding.hpp"
#include "OperatorAuthorization/SystemNearbyAuthorizationClock.hpp"
#include "OperatorAuthorization/SystemNearbyAuthorizationScheduler.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/FakeNetworkBrowserFactory.hpp"
#include "support/SimulatedNearbyPhone.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Passed to posix_spawn so that the children run in the parent's environment.
extern char** environ;

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

// Whole nanoseconds, so that a child can print the stamp as text and the parent can subtract its
// own stamp from it without rounding.
std::int64_t scaleNowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Ids count from 0 and names from 1: index 0 is "scale-phone-0" and "Phone 1". The child's phone
// and the parent's advertisement both derive them from the index, which is what makes the two
// agree.
std::string scalePhoneDeviceID(int index) { return "scale-phone-" + std::to_string(index); }
std::string scalePhoneName(int index) { return "Phone " + std::to_string(index + 1); }

// Ids, titles and cue labels count from 1. The beat count matters beyond the size of the scene:
// the parent takes a phone as live only when its rundown has exactly this many beats.
SimulatedPhoneScene scaleScene(int beatCount) {
    SimulatedPhoneScene scene{.name = "Scale", .timelineRevision = "rev-1", .beats = {}};
    for (int beat = 0; beat < beatCount; ++beat) {
        scene.beats.push_back({.id = "beat-" + std::to_string(beat + 1),
                               .title = "Beat " + std::to_string(beat + 1),
                               .cueLabel = "Cue " + std::to_string(beat + 1)});
    }
    return scene;
}

// ---- The child: phones that report what they read ----

int runPhoneHost(int argc, char** argv, int first, int count, int beatCount) {
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<SimulatedNearbyPhone>> phones;
    for (int index = first; index < first + count; ++index) {
        auto started = SimulatedNearbyPhone::start({
            .profile = {.deviceId = scalePhoneDeviceID(index), .deviceName = scalePhoneName(index)},
            .scene = scaleScene(beatCount),
            .frameRead =
                [index](const WireFrame& frame) {
                    // Stamped before the frame is even looked at, so that sorting out GOs and
                    // printing the line stay out of the measured time.
                    const std::int64_t at = scaleNowNanoseconds();
                    const auto* command = std::get_if<WireFrame::CommandRequest>(&frame.value);
                    if (!command || command->request.command.kind() != WireCommandKind::go) return;
                    std::printf("go %d %s %lld\n", index, command->request.id.c_str(), static_cast<long long>(at));
                    // Output to a pipe is buffered in blocks. Without the flush a GO's line could
                    // sit in the child while the parent waits for it.
                    std::fflush(stdout);
                },
        });
        if (!started) {
            // The parent then gets fewer "phone" lines than it expects and gives up the run when
            // its wait for them ends.
            std::fprintf(stderr, "phone %d did not start: %s\n", index, started.error().c_str());
            return 1;
        }
        // Kept here so that the phones live until the event loop returns.
        phones.push_back(std::move(*started));
        std::printf("phone %d %u %u\n", index, phones.back()->commandEndpoint().port,
                    phones.back()->videoEndpoint().port);
    }
    std::fflush(stdout);
    // The parent closes our input when it is done, or by dying.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::array<char, 256> buffer{};
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        // The bytes themselves mean nothing. A read of 0 is the end of the input, which comes once
        // no process holds the pipe's write end any more.
        if (got <= 0) app.quit();
    });
    return app.exec();
}

// ---- The parent: the engine, and the children it listens to ----

struct ScalePhoneHost {
    // One child as the parent sees it. The parent owns both pipe ends and the process id until
    // stopHosts has closed the pipes and reaped the child; -1 means not open or not running.
    pid_t pid = -1;
    // Nothing is ever written here: closing it is the whole message.
    int toChild = -1;
    int fromChild = -1;
    // The start of a line whose end has not been read yet.
    std::string unread;
    std::unique_ptr<QSocketNotifier> notifier;
};

// One row of the table. The vectors get at most one entry per measured press, while the record
// counts grow by one per record, so a single press to many phones can add several. NAN stands for
// a figure that was not measured, as 0 would look like a result.
struct ScaleRunFigures {
    int phones = 0;
    int beats = 0;
    double liveSeconds = NAN;
    // How long sendIntent took, and when the first phone read the GO: where the reach time goes.
    std::vector<double> pressMilliseconds;
    // Like the reach times, filled only for presses that every phone read, so the two describe the
    // same presses.
    std::vector<double> firstReadMilliseconds;
    std::vector<double> reachMilliseconds;
    std::vector<double> receiptMilliseconds;
    int pressesNotReachingAll = 0;
    int pressesWithoutAllReceipts = 0;
    int noAnswerRecords = 0;
    int otherUnknownRecords = 0;
    int repeatedGOs = 0;
    std::size_t ledgerSize = 0;
    double idleCPUMillisecondsPerSecond = NAN;
    double residentKiBPerPhone = NAN;
};

// The first two fields of statm are the total and the resident size in pages, hence the
// multiplication: 2,500 pages of 4,096 bytes are 10,240,000 bytes.
long scaleResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// User and system time of all threads of this process. RUSAGE_SELF leaves the children out, so the
// simulated phones' work does not count as the controller's.
double scaleCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The nearest-rank percentile, so the result is always one of the measured values. With 50 values,
// p50 is rank 25, at index 24, and p99 is rank ceil(49.5) = 50, the largest. The values come by
// copy because sorting must not reorder the caller's.
double scalePercentile(std::vector<double> values, double fraction) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Runs the event loop until the condition holds or the time is up. The loop
// sleeps between events; a coarse timer wakes it for the deadline.
bool scaleRunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The condition is tested before the deadline, so one that the last batch of events fulfilled
    // still counts as met. If it holds at the start, no event is processed at all. The wait may
    // overrun its time by about one timer interval plus the events then being handled.
    const auto deadline = Clock::now() + timeout;
    QTimer wake;
    wake.start(50);
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Sleeps through the event loop rather than blocking the thread, so sockets, timers and the engine
// keep working meanwhile.
void scaleRunFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// One measurement for one phone count and scene size, good for a single run() since its figures
// and stamps only accumulate. Everything happens on the event loop's thread: readHost fills ports_
// and goReads_ from notifier callbacks, so those change only while scaleRunUntil or scaleRunFor
// lets the loop run. The steps depend on each other: the ports must be known before phones can be
// advertised, all phones must be live before targets_ is filled, and the idle measurement wants
// the ledger the presses left.
class ScaleRun {
public:
    ScaleRun(int phoneCount, int beatCount, int presses, int phonesPerProcess)
        : phoneCount_(phoneCount), beatCount_(beatCount), presses_(presses), phonesPerProcess_(phonesPerProcess) {
        figures_.phones = phoneCount;
        figures_.beats = beatCount;
    }
    // Ends the children on the early returns of run() too, including those started before a later
    // one failed.
    ~ScaleRun() { stopHosts(); }

    std::optional<ScaleRunFigures> run() {
        if (!startHosts()) return std::nullopt;
        if (!scaleRunUntil([&] { return static_cast<int>(ports_.size()) == phoneCount_; }, std::chrono::seconds(60))) {
            std::fprintf(stderr, "the phones did not all start listening\n");
            return std::nullopt;
        }
        buildEngine();
        if (!connectAll()) return std::nullopt;
        pressAll();
        measureIdle();
        // The engine goes while the children still run, so its links are closed from this side
        // rather than by phones that vanish.
        engine_->stop();
        engine_.reset();
        // The links' sockets go through the event loop.
        scaleRunFor(std::chrono::milliseconds(200));
        // Deletions put off with deleteLater are carried out now, so that this run's objects do
        // not linger into the next measurement.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return figures_;
    }

private:
    bool startHosts() {
        // Shares the phones out in runs of consecutive indices: 60 phones at 25 per process give
        // hosts starting at 0, 25 and 50 with 25, 25 and 10 phones. The share must be at least 1
        // or the loop would not advance; runScale sees to that.
        for (int first = 0; first < phoneCount_; first += phonesPerProcess_) {
            const int count = std::min(phonesPerProcess_, phoneCount_ - first);
            std::array<int, 2> input{};
            std::array<int, 2> output{};
            // Close-on-exec keeps these ends out of the children started later. If one of them
            // inherited the write end of an earlier child's input, closing it here would no longer
            // end that input. The copies made by dup2 below do stay open in the child.
            if (pipe2(input.data(), O_CLOEXEC) != 0 || pipe2(output.data(), O_CLOEXEC) != 0) return false;
            const std::vector<std::string> arguments{"/proc/self/exe", "--phone-host", std::to_string(first),
                                                     std::to_string(count), std::to_string(beatCount_)};
            std::vector<char*> argv;
            // The pointers refer to the strings in arguments, which has to stay unchanged until
            // the spawn. The cast only satisfies the signature, which takes pointers to non-const
            // characters.
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
            auto host = std::make_unique<ScalePhoneHost>();
            const int spawned = posix_spawn(&host->pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            // These ends now belong to the child. An output end left open here would keep the
            // parent from ever seeing the end of the child's output.
            close(input[0]);
            close(output[1]);
            if (spawned != 0) {
                close(input[1]);
                close(output[0]);
                // posix_spawn returns its error number instead of setting errno, so that is what
                // gets translated.
                std::fprintf(stderr, "could not start a phone host: %s\n", std::strerror(spawned));
                return false;
            }
            host->toChild = input[1];
            host->fromChild = output[0];
            // readHost reads until the pipe is empty. On a blocking descriptor its last read would
            // stall the event loop, and the engine with it.
            fcntl(host->fromChild, F_SETFL, fcntl(host->fromChild, F_GETFL) | O_NONBLOCK);
            host->notifier = std::make_unique<QSocketNotifier>(host->fromChild, QSocketNotifier::Read);
            // The callback may keep this pointer because hosts_ holds the hosts by unique_ptr:
            // when the vector grows, the pointers move but the hosts stay where they are.
            ScalePhoneHost* raw = host.get();
            QObject::connect(host->notifier.get(), &QSocketNotifier::activated, host->notifier.get(),
                             [this, raw] { readHost(*raw); });
            hosts_.push_back(std::move(host));
        }
        return true;
    }

    // Drains the pipe first and then takes the complete lines. A line may be split between two
    // reads: "go 3 AB" stays in unread until a later read brings the rest and its line break.
    void readHost(ScalePhoneHost& host) {
        std::array<char, 8192> buffer{};
        for (;;) {
            const ssize_t got = ::read(host.fromChild, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // A pipe at its end stays readable, so an enabled notifier would fire again and
                // again and spoil the CPU figure.
                if (got == 0) host.notifier->setEnabled(false);
                break;
            }
            host.unread.append(buffer.data(), static_cast<std::size_t>(got));
        }
        std::size_t lineStart = 0;
        for (std::size_t end; (end = host.unread.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
            takeLine(std::string_view(host.unread).substr(lineStart, end - lineStart));
        }
        // Removed in one go after the loop, since the lines passed to takeLine are views into this
        // string.
        host.unread.erase(0, lineStart);
    }

    // Takes "phone 7 40123 40124" as phone 7's command and video ports and "go 7 <id>
    // <nanoseconds>" as a GO that was read. Lines of another kind are ignored.
    void takeLine(std::string_view line) {
        std::istringstream words{std::string(line)};
        std::string kind;
        words >> kind;
        if (kind == "phone") {
            int index = 0;
            unsigned commandPort = 0;
            unsigned videoPort = 0;
            words >> index >> commandPort >> videoPort;
            ports_[index] = {commandPort, videoPort};
        } else if (kind == "go") {
            int index = 0;
            std::string commandID;
            long long at = 0;
            words >> index >> commandID >> at;
            // emplace leaves an existing entry alone, so the first read's stamp is kept and a
            // second one only raises the count. The id alone is the key, so this relies on every
            // phone's request having its own. Repeats during the warm-up presses count too.
            if (!goReads_.emplace(commandID, at).second) ++figures_.repeatedGOs;
        }
    }

    void stopHosts() {
        // All inputs are closed before any child is waited for, so that the children wind down
        // side by side instead of one after another.
        for (const auto& host : hosts_) {
            if (host->toChild >= 0) close(host->toChild);
            host->toChild = -1;
        }
        for (const auto& host : hosts_) {
            if (host->pid <= 0) continue;
            int status = 0;
            // A child that does not notice its input closing is ended.
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            // With WNOHANG, 0 means the child is still running. Its process id or an error ends
            // the loop.
            while (waitpid(host->pid, &status, WNOHANG) == 0) {
                if (Clock::now() >= deadline) {
                    kill(host->pid, SIGKILL);
                    // Even a killed child has to be waited for, or it would remain as a zombie.
                    waitpid(host->pid, &status, 0);
                    break;
                }
                usleep(10000);
            }
            host->pid = -1;
            // The notifier goes before its descriptor is closed; otherwise it would watch a number
            // that the system may already have given to another file.
            host->notifier.reset();
            close(host->fromChild);
        }
        hosts_.clear();
    }

    LANAdvertisement advertisement(int index) const {
        // at() throws for a phone that has not reported its ports, so this may be called only
        // after run() has waited for all of them.
        const auto& [commandPort, videoPort] = ports_.at(index);
        const SimulatedPhoneTXT txt{.deviceId = scalePhoneDeviceID(index),
                                    .displayName = scalePhoneName(index),
                                    .videoPort = std::to_string(videoPort),
                                    .sceneTransferPort = "",
                                    .protocolVersion = "1"};
        const TXTEntries entries = txt.entries();
        // The views point into entries, which therefore has to outlive their use below.
        const std::vector<std::string_view> views(entries.begin(), entries.end());
        return LANAdvertisement::fromBrowseResult(
            serviceResult(scalePhoneName(index) + " scale", txtRecordFromEntries(views),
                          LANHostPortEndpoint{"127.0.0.1", static_cast<std::uint16_t>(commandPort)}),
            NearbyRouteLane::lanRestricted);
    }

    void buildEngine() {
        SystemTrustRandomness randomness;
        const OperatorIdentity identity{Uuid::random(), "Stage Left",
                                        P256SigningIdentity::generate(randomness).value()};
        // One client serves both the dialer and the video authorizer. Its last argument runs the
        // work it is given at once, on the calling thread.
        auto client = NearbyOperatorAuthorizationClient::make(
            std::make_shared<StaticOperatorIdentityProvider>(identity),
            std::make_shared<SystemNearbyAuthorizationClock>(), std::make_shared<SystemNearbyAuthorizationScheduler>(),
            std::make_shared<SystemTrustRandomness>(), [](std::function<void()> start) { start(); });
        // The dialer takes its wire tables from this before it is moved into the parts. Designated
        // initializers are evaluated in the order written, so .dialer has to stay ahead of
        // .composition.
        ControllerComposition composition = ControllerComposition::copyStandard();
        // Discovery is the part that is faked: connectAll calls its handler with the
        // advertisements, so no time spent browsing enters the figures.
        discovery_ = std::make_shared<testing::FakeLANDiscovery>();
        engine_ = ControllerCore::make(ControllerCore::Parts{
            .identity = ControllerIdentity{"linux-SCALE", "Stage Left", "1.0", "linux"},
            .clock = std::make_shared<MonotonicControllerClock>(),
            .wallClock = [] { return std::chrono::system_clock::now(); },
            .discovery = discovery_,
            .dialer = std::make_shared<NearbyLANDialer>(composition.wireTables(), client),
            .videoAuthorizer = client,
            .makeRelayRoom = nullptr,
            .relayCredentials = nullptr,
            .composition = std::move(composition),
            .excludedLANDeviceIDs = {},
            .scheduler = std::make_shared<MainThreadScheduler>(),
            .pathWatcher = nullptr,
            .discoveryDeferred = false,
        });
        engine_->start();
    }

    // The beats are counted so that a phone with only part of its rundown, say 300 of 400 beats,
    // is not yet taken as live.
    bool isLive(const PhoneSnapshot& row) const {
        return row.status.isConnected() && row.state && row.rundown &&
               row.rundown->beats.list().size() == static_cast<std::size_t>(beatCount_) &&
               engine_->phoneClockEstimate(row.id).has_value();
    }

    int liveCount() const {
        const auto& roster = engine_->phones().value();
        return static_cast<int>(
            std::count_if(roster.begin(), roster.end(), [&](const PhoneSnapshot& row) { return isLive(row); }));
    }

    bool connectAll() {
        LANDiscoverySnapshot snapshot{.advertisements = {}, .isBrowsing = true, .failure = std::nullopt,
                                      .isBlocked = false};
        for (int index = 0; index < phoneCount_; ++index) snapshot.advertisements.push_back(advertisement(index));
        // Read after the engine and the advertisements exist, so that the difference below is
        // growth from connecting and not the engine's fixed cost. Growth of 51,200 KiB over 200
        // phones is reported as 256 KiB per phone.
        const long residentBefore = scaleResidentBytes();
        const auto started = Clock::now();
        // The clock is already running, so the engine's own handling of the snapshot is part of
        // the time to live.
        discovery_->handler(snapshot);
        if (!scaleRunUntil([&] { return liveCount() == phoneCount_; }, std::chrono::seconds(120))) {
            std::fprintf(stderr, "%d of %d phones live after 120 s\n", liveCount(), phoneCount_);
            return false;
        }
        figures_.liveSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        figures_.residentKiBPerPhone =
            static_cast<double>(scaleResidentBytes() - residentBefore) / 1024.0 / phoneCount_;
        // Taken from the roster once all phones are live, so the presses address them by the ids
        // the engine itself uses.
        for (const PhoneSnapshot& row : engine_->phones().value()) targets_.push_back(row.id);
        return true;
    }

    // Presses GO to all phones, one press at a time: each is waited for until it has been read and
    // settled or 15 seconds have passed, and only then comes the next. The read times are the
    // children's stamps, so it does not matter how late this process gets to their lines.
    void pressAll() {
        // A few presses before the measured ones, so that the first measured one
        // finds the caches and the sockets as every later one does.
        constexpr int warmUpPresses = 3;
        const OperatorIntent go = OperatorIntent::go();
        for (int press = 0; press < warmUpPresses + presses_; ++press) {
            const bool measured = press >= warmUpPresses;
            const std::int64_t intentAt = scaleNowNanoseconds();
            const Uuid pressID = engine_->sendIntent(go, targets_);
            const std::int64_t returnedAt = scaleNowNanoseconds();
            const std::vector<CommandRecordRef> records = engine_->ledger().pressSummary(pressID).records;
            std::vector<std::string> ids;
            // Ids are kept rather than records, so that each later look at the ledger finds the
            // record's current state.
            for (const CommandRecordRef& record : records) ids.push_back(record->id);

            // The position only moves forward, as entries of goReads_ are never removed. Each id
            // is thus passed once per press, however often the condition is tested.
            std::size_t readUpTo = 0;
            const auto allRead = [&] {
                while (readUpTo < ids.size() && goReads_.contains(ids[readUpTo])) ++readUpTo;
                return readUpTo == ids.size();
            };
            std::size_t settledUpTo = 0;
            std::optional<std::int64_t> receiptsAt;
            const auto allSettled = [&] {
                while (settledUpTo < ids.size()) {
                    // A record that is no longer in the ledger counts as settled, or the wait
                    // could never end for it.
                    const auto record = engine_->ledger().record(ids[settledUpTo]);
                    if (record && (*record)->state.isPending()) return false;
                    ++settledUpTo;
                }
                return true;
            };
            // Receipts are noted as the engine takes them in, not when this loop next looks.
            const auto subscription = engine_->ledgerRevision().subscribe([&](const std::uint64_t&) {
                if (!receiptsAt && allSettled()) receiptsAt = scaleNowNanoseconds();
            });
            const bool reached = scaleRunUntil([&] { return allRead() && (receiptsAt || allSettled()); },
                                               std::chrono::seconds(15));
            // Covers records that settled without the subscription noting it, for instance before
            // it was made.
            if (!receiptsAt && allSettled()) receiptsAt = scaleNowNanoseconds();
            // Warm-up presses are waited for like the others, so none of their traffic is normally
            // left when the measured ones begin.
            if (!measured) continue;
            // The counts are compared as well: a press that made records for only 199 of 200
            // phones did not reach everyone, even if all 199 were read.
            if (allRead() && records.size() == targets_.size()) {
                std::int64_t lastRead = intentAt;
                std::int64_t firstRead = std::numeric_limits<std::int64_t>::max();
                for (const std::string& id : ids) {
                    lastRead = std::max(lastRead, goReads_.at(id));
                    firstRead = std::min(firstRead, goReads_.at(id));
                }
                figures_.pressMilliseconds.push_back(static_cast<double>(returnedAt - intentAt) / 1e6);
                // With the intent at 1,000,000 ns and reads at 3,000,000 and 5,000,000, the first
                // read took 2 ms and the reach 4 ms.
                figures_.firstReadMilliseconds.push_back(static_cast<double>(firstRead - intentAt) / 1e6);
                figures_.reachMilliseconds.push_back(static_cast<double>(lastRead - intentAt) / 1e6);
            } else {
                ++figures_.pressesNotReachingAll;
            }
            // Being reached includes the reads, so a press with a GO still unread at the time
            // limit counts here as well as above.
            if (reached && receiptsAt) {
                figures_.receiptMilliseconds.push_back(static_cast<double>(*receiptsAt - intentAt) / 1e6);
            } else {
                ++figures_.pressesWithoutAllReceipts;
            }
            // A receipt that came after its record was given up on still leaves a
            // "No answer" behind for the operator to have seen.
            for (const std::string& id : ids) {
                const auto record = engine_->ledger().record(id);
                if (!record) continue;
                const auto* unknown = std::get_if<CommandReceiptState::Unknown>(&(*record)->state.value);
                if ((unknown && unknown->reason == CommandUnknown::noAnswer) || (*record)->answeredLate) {
                    ++figures_.noAnswerRecords;
                } else if (unknown) {
                    ++figures_.otherUnknownRecords;
                }
            }
        }
    }

    void measureIdle() {
        // Quiet first: the last receipts' publishes and the next heartbeat.
        scaleRunFor(std::chrono::seconds(1));
        const double cpuBefore = scaleCPUSeconds();
        const auto started = Clock::now();
        scaleRunFor(std::chrono::seconds(6));
        // Measured instead of assuming 6 seconds, because the loop may return late. CPU time of
        // 0.03 s over 6.0 s comes out as 5 ms per second.
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        figures_.idleCPUMillisecondsPerSecond = (scaleCPUSeconds() - cpuBefore) * 1000.0 / elapsed;
        figures_.ledgerSize = engine_->ledger().size();
        // Only a warning: the row is still printed and the run does not count as failed for it.
        if (liveCount() != phoneCount_) std::fprintf(stderr, "a phone stopped being live while idle\n");
    }

    const int phoneCount_;
    const int beatCount_;
    const int presses_;
    const int phonesPerProcess_;
    std::vector<std::unique_ptr<ScalePhoneHost>> hosts_;
    // By phone index, the command port first and the video port second. Its size tells run() when
    // every phone is listening.
    std::map<int, std::pair<unsigned, unsigned>> ports_;
    // By command id, the time a phone first read that GO. It is kept for the whole run, so a
    // repeat that arrives after its press is over is still noticed.
    std::map<std::string, std::int64_t, std::less<>> goReads_;
    std::shared_ptr<testing::FakeLANDiscovery> discovery_;
    std::shared_ptr<ControllerCore> engine_;
    std::vector<PhoneID> targets_;
    ScaleRunFigures figures_;
};

// Turns "1,10,50" into 1, 10 and 50. Each item has to begin with a number, as std::stoi throws
// otherwise.
std::vector<int> scaleNumbers(const char* text) {
    std::vector<int> numbers;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) numbers.push_back(std::stoi(item));
    return numbers;
}

// The first field is the 1-minute average. NAN remains if the file cannot be opened.
double scaleLoad() {
    double load = NAN;
    std::ifstream loadavg("/proc/loadavg");
    loadavg >> load;
    return load;
}

// The order and widths of the columns have to match the heading that runScale prints. The load
// after the run is read here, while the one before it is passed in.
void printFigures(const ScaleRunFigures& f, double loadBefore) {
    std::printf(
        "%5d %5d %8.2f %7.2f %7.1f %8.1f %8.1f %9.1f %9.1f %6d %6d %6d %6d %6d %6zu %8.1f %9.1f %5.2f/%4.2f\n",
        f.phones, f.beats, f.liveSeconds, scalePercentile(f.pressMilliseconds, 0.5),
        scalePercentile(f.firstReadMilliseconds, 0.5), scalePercentile(f.reachMilliseconds, 0.5),
        scalePercentile(f.reachMilliseconds, 0.99),
        scalePercentile(f.receiptMilliseconds, 0.5), scalePercentile(f.receiptMilliseconds, 0.99),
        f.pressesNotReachingAll, f.pressesWithoutAllReceipts, f.noAnswerRecords, f.otherUnknownRecords, f.repeatedGOs,
        f.ledgerSize, f.idleCPUMillisecondsPerSecond, f.residentKiBPerPhone, loadBefore, scaleLoad());
    std::fflush(stdout);
}

int runScale(int argc, char** argv) {
    std::vector<int> phoneCounts{1, 10, 50, 200};
    std::vector<int> beatCounts{64, 400};
    int presses = 50;
    int phonesPerProcess = 25;
    // Options apply from left to right and the last one wins, so --smoke after --phones 50 still
    // gives 2 phones. An option that lacks its value falls through to the usage text and exit
    // status 2.
    for (int at = 1; at < argc; ++at) {
        const std::string_view option = argv[at];
        const bool hasValue = at + 1 < argc;
        if (option == "--phones" && hasValue) {
            phoneCounts = scaleNumbers(argv[++at]);
        } else if (option == "--beats" && hasValue) {
            beatCounts = scaleNumbers(argv[++at]);
        } else if (option == "--presses" && hasValue) {
            presses = std::stoi(argv[++at]);
        } else if (option == "--phones-per-process" && hasValue) {
            phonesPerProcess = std::max(1, std::stoi(argv[++at]));
        } else if (option == "--smoke") {
            phoneCounts = {2};
            beatCounts = {8};
            presses = 3;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--phones 1,10,50,200] [--beats 64,400] [--presses 50] "
                         "[--phones-per-process 25] [--smoke]\n",
                         argv[0]);
            return 2;
        }
    }
    // Has to exist before any run, since their timers and notifiers need it; one serves all of
    // them.
    QCoreApplication app(argc, argv);
    std::printf(
        "GO and receipts in ms from the intent (press50: sendIntent's own time, first50: the first phone's read; "
        "p50s); idle CPU in ms per second; load = 1-minute average before/after\n");
    std::printf("%5s %5s %8s %7s %7s %8s %8s %9s %9s %6s %6s %6s %6s %6s %6s %8s %9s %s\n", "phone", "beats",
                "live_s", "press50", "first50", "go_p50", "go_p99", "rcpt_p50", "rcpt_p99", "unreac", "no_rcp", "noansw", "unknwn", "resent", "ledger",
                "idle_cpu", "rss_KiB/p", "load");
    int failures = 0;
    for (const int beats : beatCounts) {
        for (const int phones : phoneCounts) {
            const double load = scaleLoad();
            // Lives for one pass of the loop, so its children have ended before the next pair of
            // sizes is measured.
            ScaleRun run(phones, beats, presses, phonesPerProcess);
            const auto figures = run.run();
            if (!figures) {
                std::printf("%5d %5d failed (see above)\n", phones, beats);
                ++failures;
                continue;
            }
            printFigures(*figures, load);
            // Only lost, unanswered or repeated commands make a run fail. The timings never do, as
            // they depend on the machine.
            const bool clean = figures->pressesNotReachingAll == 0 && figures->pressesWithoutAllReceipts == 0 &&
                               figures->noAnswerRecords == 0 && figures->otherUnknownRecords == 0 &&
                               figures->repeatedGOs == 0;
            if (!clean) ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vesk

// The same program plays both roles. The child's arguments come in the order startHosts writes
// them; with any other number of arguments, --phone-host reaches runScale and gets the usage text.
int main(int argc, char** argv) {
    // A child hosts phones for its parent: --phone-host <first index> <count> <beats>.
    if (argc == 5 && std::string_view(argv[1]) == "--phone-host") {
        return vesk::runPhoneHost(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    return vesk::runScale(argc, argv);
}
