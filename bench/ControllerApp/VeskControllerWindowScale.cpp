// The Release application's window against many simulated phones, as an
// operator meets it: the real binary on a private Xvfb, the phones in child
// processes of simulated-phones (50 to a process, numbered apart) on the private
// Avahi of with-avahi.sh, every key typed through the X server's test extension.
//
// The phones are the operator's recipients from an earlier day (their ids are in
// the stored checked recipients), so each one is checked as it connects. The run:
//   1. first start: the welcome holds discovery back; Return presses its Continue;
//   2. until every phone has read the controller's hello on a link;
//   3. a quiet spell with every phone connected and checked: CPU, resident memory,
//      threads (the probe below paused, as its pings would be the load), then as
//      long again for the main thread's delay;
//   4. GO presses (Ctrl+Return) two seconds apart, with a Restart (Ctrl+Esc) after
//      every fourth: from the key to the moment each phone read the GO, stamped by
//      the phones on CLOCK_MONOTONIC as this program stamps its keys; GOs a phone
//      read again under the same command id; presses that missed a phone; and, on
//      every other press (reading the window's picture loads the X server), when
//      the window stopped repainting after the press (its last change before a
//      quiet 300 ms), and when the GO button and the next-beat line above it
//      last changed (the GO button showing the next beat);
//   5. with --monitor, the stored monitored phones are all of them, so the Live
//      Monitor (shown in the window from the start) streams each phone as it
//      connects: the same figures with the streams running, and links that
//      dropped (a phone reading a second hello); after the quiet spell the
//      panel is hidden and shown again (Ctrl+Alt+2 twice), which starts every
//      stream at once: the main thread's delay then, and the CPU and memory of
//      every stream running, and how many pictures a second each tile on
//      screen painted (the application tells every picture it paints to a
//      log this program reads; see RemoteStreamMonitor).
// Throughout, the main thread's delay is measured from outside: a _NET_WM_PING
// every 10 ms (Qt answers it on its main thread), its round trip recorded.
//
// Usage (from the source folder, after `make bench`'s configure and a build of
// this target):
//   tests/support/with-avahi.sh tests/support/with-secret-service.sh build-release/bench/vesk_bench_window
//       [--phones 200] [--presses 20] [--monitor] [--idle-seconds 10]

#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"
#include "support/XTopLevelWindow.hpp"
#include "support/XvfbDisplay.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef VESK_CONTROLLER_PROGRAM
#error "the program to start must be named by the build"
#endif
#ifndef VESK_SIMULATED_PHONES_PROGRAM
#error "the phones' program must be named by the build"
#endif

extern char** environ;

namespace vesk {
namespace {

constexpr int phonesPerProcess = 50;
constexpr const char* windowTitle = "VeskController";
constexpr const char* welcomeTitle = "Welcome to VeskController";

using Nanoseconds = std::int64_t;

Nanoseconds monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Nanoseconds>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double milliseconds(Nanoseconds span) {
    return static_cast<double>(span) / 1e6;
}

void sleepFor(Nanoseconds span) {
    if (span <= 0) return;
    timespec wait{.tv_sec = static_cast<time_t>(span / 1'000'000'000),
                  .tv_nsec = static_cast<long>(span % 1'000'000'000)};
    ::nanosleep(&wait, nullptr);
}

// Polls until the test holds or the deadline passes.
bool waitUntil(const std::function<bool()>& test, Nanoseconds deadline) {
    const Nanoseconds until = monotonicNow() + deadline;
    while (!test()) {
        if (monotonicNow() > until) return false;
        sleepFor(5'000'000);
    }
    return true;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::string deviceIDOf(int number) {
    return "simulated-phone-" + std::to_string(number);
}

// --- The phones ------------------------------------------------------------------

struct PhoneEvent {
    std::string kind;  // "hello" or a command kind ("go", "reset", …)
    std::string deviceID;
    std::string commandID;
    Nanoseconds at = 0;
};

// One simulated-phones process; a thread of its own reads its lines at once, so
// that a full pipe never holds a phone back.
class PhonesProcess {
public:
    static std::unique_ptr<PhonesProcess> start(int count, int first) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = VESK_SIMULATED_PHONES_PROGRAM;
        std::string countText = std::to_string(count);
        std::string firstText = std::to_string(first);
        char* argv[] = {program.data(), countText.data(), firstText.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            return nullptr;
        }
        auto process = std::unique_ptr<PhonesProcess>(new PhonesProcess(pid, out[0]));
        process->reader_ = std::thread([raw = process.get()] { raw->read(); });
        return process;
    }

    ~PhonesProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        if (reader_.joinable()) reader_.join();
        ::close(fd_);
    }

    bool isReady() const { return ready_.load(); }
    std::vector<PhoneEvent> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    PhonesProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}

    void read() {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t start = 0;
            for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
                handle(std::string_view(pending).substr(start, end - start));
                start = end + 1;
            }
            pending.erase(0, start);
        }
    }

    void handle(std::string_view text) {
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object()) return;
        const std::string event = line.value("event", "");
        if (event == "ready") {
            ready_ = true;
            return;
        }
        PhoneEvent parsed{.kind = {},
                          .deviceID = line.value("deviceId", ""),
                          .commandID = {},
                          .at = line.value("at", Nanoseconds{0})};
        if (event == "hello") {
            parsed.kind = "hello";
        } else if (event == "command") {
            const auto frame = line.find("frame");
            if (frame == line.end() || !frame->is_object()) return;
            parsed.commandID = frame->value("id", "");
            const auto command = frame->find("command");
            if (command == frame->end() || !command->is_object()) return;
            parsed.kind = command->value("kind", "");
        } else {
            return;
        }
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(parsed));
    }

    pid_t pid_;
    int fd_;
    std::thread reader_;
    std::atomic<bool> ready_{false};
    mutable std::mutex mutex_;
    std::vector<PhoneEvent> events_;
};

struct Phones {
    std::vector<std::unique_ptr<PhonesProcess>> processes;

    std::vector<PhoneEvent> events() const {
        std::vector<PhoneEvent> all;
        for (const auto& process : processes) {
            std::vector<PhoneEvent> some = process->events();
            all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
        }
        return all;
    }
};

// --- The X server, from outside -----------------------------------------------------

struct XClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using XDisplay = std::unique_ptr<Display, XClose>;

void focus(Display* display, Window window) {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

// Presses the key with the modifiers held, as a keyboard does.
void pressKey(Display* display, KeySym key, const std::vector<KeySym>& modifiers) {
    for (const KeySym modifier : modifiers) XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, 0);
    }
    XSync(display, False);
}

// A hash of what the window shows now; none when it could not be read.
// Where a hash looks: the whole window, or the dock's GO button and the
// next-beat line above it (the right half of the dock, above its press lines).
enum class PictureArea { window, goButton };

std::optional<std::uint64_t> windowPictureHash(Display* display, Window window,
                                               PictureArea area = PictureArea::window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    int x = 0;
    int y = 0;
    int width = attributes.width;
    int height = attributes.height;
    if (area == PictureArea::goButton) {
        x = width / 2;
        y = std::max(0, height - 190);
        width -= x;
        height = std::min(height, 190) - 65;
        if (height <= 0) return std::nullopt;
    }
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    std::uint64_t hash = 1469598103934665603ull;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    const auto* words = reinterpret_cast<const std::uint64_t*>(image->data);
    for (std::size_t i = 0; i < bytes / 8; ++i) hash = (hash ^ words[i]) * 1099511628211ull;
    XDestroyImage(image);
    return hash;
}

// The main thread's delay as a window manager sees it: a ping every 10 ms, the
// next one sent when the last was answered. The X server hands the answer, sent
// to the root window, only to the client that redirects the root's children, so
// the probe is the display's window manager too and grants every request.
class PingProbe {
public:
    struct Sample {
        Nanoseconds sentAt;
        Nanoseconds roundTrip;
    };

    PingProbe(const std::string& displayName, Window window) : window_(window) {
        display_.reset(XOpenDisplay(displayName.c_str()));
        if (!display_) return;
        XSelectInput(display_.get(), DefaultRootWindow(display_.get()),
                     SubstructureNotifyMask | SubstructureRedirectMask);
        protocols_ = XInternAtom(display_.get(), "WM_PROTOCOLS", False);
        ping_ = XInternAtom(display_.get(), "_NET_WM_PING", False);
        thread_ = std::thread([this] { run(); });
    }

    ~PingProbe() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }

    bool isRunning() const { return display_ != nullptr; }

    // A ping every 10 ms costs the application a wake-up and an answer each:
    // the idle CPU is measured with the probe paused.
    void pause(bool paused) { paused_ = paused; }

    std::vector<Sample> samples(Nanoseconds from, Nanoseconds to) const {
        const std::lock_guard lock(mutex_);
        std::vector<Sample> chosen;
        for (const Sample& sample : samples_) {
            if (sample.sentAt >= from && sample.sentAt < to) chosen.push_back(sample);
        }
        return chosen;
    }

private:
    void passOn(const XEvent& event) {
        Display* display = display_.get();
        if (event.type == MapRequest) {
            XMapWindow(display, event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            XWindowChanges changes{.x = request.x,
                                   .y = request.y,
                                   .width = request.width,
                                   .height = request.height,
                                   .border_width = request.border_width,
                                   .sibling = request.above,
                                   .stack_mode = request.detail};
            XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
        } else if (event.type == CirculateRequest) {
            XCirculateSubwindows(display, event.xcirculaterequest.parent,
                                 event.xcirculaterequest.place == PlaceOnTop ? RaiseLowest : LowerHighest);
        }
    }

    void run() {
        Display* display = display_.get();
        long serial = 1;
        while (!stopping_) {
            if (paused_) {
                // The window manager's part goes on: requests are passed on.
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    passOn(event);
                }
                sleepFor(10'000'000);
                continue;
            }
            XClientMessageEvent message{};
            message.type = ClientMessage;
            message.window = window_;
            message.message_type = protocols_;
            message.format = 32;
            message.data.l[0] = static_cast<long>(ping_);
            message.data.l[1] = serial;
            message.data.l[2] = static_cast<long>(window_);
            const Nanoseconds sent = monotonicNow();
            XSendEvent(display, window_, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
            XFlush(display);
            bool answered = false;
            while (!answered && !stopping_) {
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    passOn(event);
                    if (event.type == ClientMessage && event.xclient.message_type == protocols_ &&
                        static_cast<Atom>(event.xclient.data.l[0]) == ping_ && event.xclient.data.l[1] == serial) {
                        answered = true;
                    }
                }
                if (answered) break;
                pollfd readable{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
                ::poll(&readable, 1, 5);
            }
            const Nanoseconds roundTrip = monotonicNow() - sent;
            if (answered) {
                const std::lock_guard lock(mutex_);
                samples_.push_back({sent, roundTrip});
            }
            ++serial;
            sleepFor(10'000'000 - roundTrip);
        }
    }

    XDisplay display_;
    Window window_;
    Atom protocols_ = 0;
    Atom ping_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
};

// --- The application -------------------------------------------------------------------

struct ProcessUse {
    double cpuSeconds = 0;
    double residentMB = 0;
    int threads = 0;
};

ProcessUse processUse(pid_t pid) {
    ProcessUse use;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces, start after its ")".
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value;) values.push_back(value);
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        if (values.size() > 13) {
            const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
            use.cpuSeconds = (std::stod(values[11]) + std::stod(values[12])) / ticks;
        }
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) use.residentMB = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("Threads:", 0) == 0) use.threads = std::stoi(line.substr(8));
    }
    return use;
}

void writeStoredValues(const std::filesystem::path& config, int phones, bool monitor) {
    std::filesystem::create_directories(config / "VeskController");
    std::vector<std::string> recipients;
    std::vector<std::string> monitored;
    for (int number = 1; number <= phones; ++number) {
        recipients.push_back(deviceIDOf(number));
        monitored.push_back("lan:" + deviceIDOf(number));
    }
    UserDefaultsDocument::Values values;
    values.emplace("controller.checkedRecipientIDs", UserDefaultsValue::stringArray(recipients));
    if (monitor) values.emplace("controller.liveMonitorPhoneIDs", UserDefaultsValue::stringArray(monitored));
    const Bytes document = UserDefaultsDocument::encode(values);
    std::ofstream(config / "VeskController" / "UserDefaults.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
}

std::string setting(const char* name, const std::string& value) {
    std::string text(name);
    text += value;
    return text;
}

// The application's messages go to a file in the run's folder: the Live
// Monitor's pictures are read from there (see picturesShown).
std::filesystem::path applicationLog(const std::filesystem::path& folder) {
    return folder / "application.log";
}

pid_t startApplication(const std::string& display, const std::filesystem::path& folder) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            text.rfind("XDG_RUNTIME_DIR=", 0) == 0 || text.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            text.rfind("QT_LOGGING_RULES=", 0) == 0) {
            continue;
        }
        environment.push_back(text);
    }
    environment.push_back(setting("DISPLAY=", display));
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back(setting("XDG_CONFIG_HOME=", (folder / "config").string()));
    environment.push_back(setting("XDG_RUNTIME_DIR=", (folder / "runtime").string()));
    // A line for every picture a monitor tile paints for the first time.
    environment.push_back("QT_LOGGING_RULES=com.trellimond.veskcontroller.MonitorPictures.debug=true");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = VESK_CONTROLLER_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = applicationLog(folder).string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

std::uintmax_t logSize(const std::filesystem::path& folder) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(applicationLog(folder), error);
    return error ? 0 : size;
}

// The pictures each monitor tile painted for the first time between two
// sizes of the log, by device: a tile off screen paints none.
std::map<std::string, int> picturesShown(const std::filesystem::path& folder, std::uintmax_t from, std::uintmax_t to) {
    constexpr std::string_view marker = "Picture painted for ";
    std::map<std::string, int> pictures;
    std::ifstream log(applicationLog(folder), std::ios::binary);
    log.seekg(static_cast<std::streamoff>(from));
    std::string line;
    while (static_cast<std::uintmax_t>(log.tellg()) < to && std::getline(log, line)) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) ++pictures[line.substr(at + marker.size())];
    }
    return pictures;
}

// What the application said apart from its pictures, passed on once it ended.
void passOnApplicationMessages(const std::filesystem::path& folder) {
    std::ifstream log(applicationLog(folder));
    for (std::string line; std::getline(log, line);) {
        if (line.find("Picture painted for ") == std::string::npos) std::cerr << line << "\n";
    }
}

// --- Reporting ------------------------------------------------------------------------

struct Options {
    int phones = 50;
    int presses = 20;
    int idleSeconds = 10;
    bool monitor = false;
};

void reportDelay(const char* phase, const std::vector<PingProbe::Sample>& samples) {
    std::vector<double> trips;
    for (const PingProbe::Sample& sample : samples) trips.push_back(milliseconds(sample.roundTrip));
    std::printf("  main-thread delay, %-22s p50 %6.1f  p90 %6.1f  max %7.1f ms  (%zu pings)\n", phase,
                percentile(trips, 0.5), percentile(trips, 0.9), trips.empty() ? 0.0 : percentile(trips, 1.0),
                trips.size());
}

struct Press {
    Nanoseconds at;
    bool watched;
    std::optional<double> settledAfterMS;
    std::optional<double> goShownAfterMS;
};

int run(const Options& options) {
    const std::unique_ptr<XvfbDisplay> xvfb = XvfbDisplay::start();
    if (!xvfb) {
        std::cerr << "Xvfb did not start\n";
        return 1;
    }

    Phones phones;
    for (int first = 1; first <= options.phones; first += phonesPerProcess) {
        const int count = std::min(phonesPerProcess, options.phones - first + 1);
        auto process = PhonesProcess::start(count, first);
        if (!process) {
            std::cerr << "simulated-phones did not start\n";
            return 1;
        }
        phones.processes.push_back(std::move(process));
    }
    if (!waitUntil(
            [&] {
                return std::all_of(phones.processes.begin(), phones.processes.end(),
                                   [](const auto& process) { return process->isReady(); });
            },
            120'000'000'000)) {
        std::cerr << "the phones were not published in time\n";
        return 1;
    }

    char pattern[] = "/tmp/vesk-window-bench.XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    writeStoredValues(folder / "config", options.phones, options.monitor);

    const pid_t app = startApplication(xvfb->name(), folder);
    if (app == 0) {
        std::cerr << "the application could not be started\n";
        return 1;
    }
    int status = 1;
    XDisplay display(XOpenDisplay(xvfb->name().c_str()));
    std::optional<Window> welcome;
    std::optional<Window> window;
    std::unique_ptr<PingProbe> probe;
    std::vector<Press> presses;
    do {
        if (!display) break;
        if (!waitUntil(
                [&] { return (welcome = testing::mappedTopLevelWindow(display.get(), welcomeTitle)).has_value(); },
                60'000'000'000)) {
            std::cerr << "the welcome did not show\n";
            break;
        }
        window = testing::mappedTopLevelWindow(display.get(), windowTitle);
        if (!window) {
            std::cerr << "the main window did not show\n";
            break;
        }
        probe = std::make_unique<PingProbe>(xvfb->name(), *window);
        // Qt draws the welcome's focus once it is mapped; a key before that goes nowhere.
        sleepFor(500'000'000);

        // 1 and 2: Continue, then every phone linked.
        focus(display.get(), *welcome);
        const Nanoseconds continued = monotonicNow();
        pressKey(display.get(), XK_Return, {});
        std::map<std::string, Nanoseconds> firstHello;
        const bool linked = waitUntil(
            [&] {
                firstHello.clear();
                for (const PhoneEvent& event : phones.events()) {
                    if (event.kind == "hello" && !firstHello.contains(event.deviceID)) {
                        firstHello[event.deviceID] = event.at;
                    }
                }
                return static_cast<int>(firstHello.size()) >= options.phones;
            },
            60'000'000'000);
        Nanoseconds lastHello = continued;
        for (const auto& [device, at] : firstHello) lastHello = std::max(lastHello, at);
        std::printf("VeskController window, %d phones%s (load average at start: %s)\n", options.phones,
                    options.monitor ? ", Live Monitor on" : "",
                    [] {
                        std::ifstream load("/proc/loadavg");
                        std::string text;
                        std::getline(load, text);
                        return text;
                    }()
                        .c_str());
        if (!linked) {
            std::printf("  only %zu of %d phones linked within 60 s\n", firstHello.size(), options.phones);
            break;
        }
        std::printf("  Continue -> every phone linked        %8.0f ms\n", milliseconds(lastHello - continued));

        focus(display.get(), *window);
        // The phones' states, rundowns and checks settle.
        sleepFor(3'000'000'000);
        const Nanoseconds arrivalsEnd = monotonicNow();
        reportDelay("while phones arrive:", probe->samples(continued, arrivalsEnd));

        // 3. Quiet: the CPU with the probe paused, then the delay with it running.
        probe->pause(true);
        const ProcessUse before = processUse(app);
        const Nanoseconds quietFrom = monotonicNow();
        sleepFor(static_cast<Nanoseconds>(options.idleSeconds) * 1'000'000'000);
        const ProcessUse after = processUse(app);
        std::printf(
            "  idle CPU                              %8.1f %% of a core\n",
            100.0 * (after.cpuSeconds - before.cpuSeconds) / (milliseconds(monotonicNow() - quietFrom) / 1000.0));
        std::printf("  resident memory                       %8.0f MB, %d threads\n", after.residentMB, after.threads);
        probe->pause(false);
        const Nanoseconds idleFrom = monotonicNow();
        sleepFor(static_cast<Nanoseconds>(options.idleSeconds) * 1'000'000'000);
        const Nanoseconds idleTo = monotonicNow();
        reportDelay("idle:", probe->samples(idleFrom, idleTo));

        // 3b. With the Live Monitor: the panel hidden (every stream stops), then
        // shown again, which starts every phone's stream at once.
        if (options.monitor) {
            focus(display.get(), *window);
            pressKey(display.get(), XK_2, {XK_Control_L, XK_Alt_L});
            sleepFor(3'000'000'000);
            const Nanoseconds shownAt = monotonicNow();
            pressKey(display.get(), XK_2, {XK_Control_L, XK_Alt_L});
            sleepFor(5'000'000'000);
            const Nanoseconds shownTo = monotonicNow();
            std::set<std::string> restarted;
            for (const PhoneEvent& event : phones.events()) {
                if (event.kind == "streamStart" && event.at >= shownAt) restarted.insert(event.deviceID);
            }
            std::printf("  Live Monitor shown again: streams asked to start  %zu of %d within 5 s\n", restarted.size(),
                        options.phones);
            reportDelay("Live Monitor shown:", probe->samples(shownAt, shownTo));
            const ProcessUse streamingFrom = processUse(app);
            const Nanoseconds streamingAt = monotonicNow();
            const std::uintmax_t logFrom = logSize(folder);
            sleepFor(static_cast<Nanoseconds>(options.idleSeconds) * 1'000'000'000);
            const ProcessUse streamingTo = processUse(app);
            const double streamingSeconds = milliseconds(monotonicNow() - streamingAt) / 1000.0;
            const std::map<std::string, int> shown = picturesShown(folder, logFrom, logSize(folder));
            std::printf("  CPU, every stream running             %8.1f %% of a core\n",
                        100.0 * (streamingTo.cpuSeconds - streamingFrom.cpuSeconds) / streamingSeconds);
            std::vector<double> rates;
            for (const auto& [device, count] : shown) rates.push_back(count / streamingSeconds);
            std::printf("  pictures a second, tiles on screen    min %6.1f  p50 %6.1f  max %6.1f  (%zu tiles)\n",
                        percentile(rates, 0.0), percentile(rates, 0.5), percentile(rates, 1.0), rates.size());
            std::printf("  resident memory                       %8.0f MB, %d threads\n", streamingTo.residentMB,
                        streamingTo.threads);
        }

        // 4. GO presses, a Restart after every fourth.
        const Nanoseconds pressesFrom = monotonicNow();
        for (int index = 0; index < options.presses; ++index) {
            focus(display.get(), *window);
            // Reading the window's picture keeps the X server busy, which the
            // application feels: every other press is watched, and the arrival
            // times come from the presses nobody watched.
            // With the Live Monitor the pictures never stop changing: nothing to watch.
            const bool watched = !options.monitor && index % 2 == 1;
            std::optional<std::uint64_t> shown = watched ? windowPictureHash(display.get(), *window) : std::nullopt;
            std::optional<std::uint64_t> goShown =
                watched ? windowPictureHash(display.get(), *window, PictureArea::goButton) : std::nullopt;
            Press press{.at = monotonicNow(), .watched = watched};
            pressKey(display.get(), XK_Return, {XK_Control_L});
            // The last change of the window, and of the GO button, before a
            // quiet 300 ms, within 1.8 s.
            Nanoseconds lastChange = 0;
            Nanoseconds lastGoChange = 0;
            while (watched && monotonicNow() - press.at < 1'800'000'000) {
                const std::optional<std::uint64_t> now = windowPictureHash(display.get(), *window);
                const std::optional<std::uint64_t> goNow =
                    windowPictureHash(display.get(), *window, PictureArea::goButton);
                const Nanoseconds seen = monotonicNow();
                if (goNow != goShown) {
                    goShown = goNow;
                    lastGoChange = seen;
                }
                if (now != shown) {
                    shown = now;
                    lastChange = seen;
                } else if (lastChange != 0 && seen - lastChange > 300'000'000) {
                    break;
                }
                sleepFor(10'000'000);
            }
            if (lastChange != 0) press.settledAfterMS = milliseconds(lastChange - press.at);
            if (lastGoChange != 0) press.goShownAfterMS = milliseconds(lastGoChange - press.at);
            presses.push_back(press);
            sleepFor(2'000'000'000 - (monotonicNow() - press.at));
            if (index % 4 == 3) {
                pressKey(display.get(), XK_Escape, {XK_Control_L});
                sleepFor(2'000'000'000);
            }
        }
        const Nanoseconds pressesTo = monotonicNow();

        // The GOs each phone read, by press and by command id.
        const std::vector<PhoneEvent> events = phones.events();
        std::vector<double> arrivals;
        std::vector<double> settled;
        std::vector<double> goShown;
        int missed = 0;
        std::map<std::pair<std::string, std::string>, int> copies;
        for (const PhoneEvent& event : events) {
            if (event.kind == "go" && event.at >= pressesFrom) ++copies[{event.deviceID, event.commandID}];
        }
        int repeated = 0;
        for (const auto& [key, count] : copies) repeated += count - 1;
        // When the copies came, after their press: a resend on the engine's
        // half-second tick shows as 0.5 to 1 s.
        std::vector<double> copiesAfter;
        std::map<std::pair<std::string, std::string>, int> seen;
        for (const PhoneEvent& event : events) {
            if (event.kind != "go" || event.at < pressesFrom) continue;
            if (++seen[{event.deviceID, event.commandID}] < 2) continue;
            Nanoseconds pressedAt = presses.front().at;
            for (const Press& press : presses) {
                if (press.at <= event.at) pressedAt = press.at;
            }
            copiesAfter.push_back(milliseconds(event.at - pressedAt));
        }
        for (std::size_t index = 0; index < presses.size(); ++index) {
            const Nanoseconds from = presses[index].at;
            const Nanoseconds to = index + 1 < presses.size() ? presses[index + 1].at : pressesTo;
            std::map<std::string, Nanoseconds> firstGo;
            for (const PhoneEvent& event : events) {
                if (event.kind != "go" || event.at < from || event.at >= to) continue;
                auto [entry, inserted] = firstGo.try_emplace(event.deviceID, event.at);
                if (!inserted) entry->second = std::min(entry->second, event.at);
            }
            missed += options.phones - static_cast<int>(firstGo.size());
            if (!presses[index].watched) {
                for (const auto& [device, at] : firstGo) arrivals.push_back(milliseconds(at - from));
            }
            if (presses[index].settledAfterMS) settled.push_back(*presses[index].settledAfterMS);
            if (presses[index].goShownAfterMS) goShown.push_back(*presses[index].goShownAfterMS);
        }
        std::printf("  GO key -> each phone read it          p50 %6.1f  p99 %6.1f  max %6.1f ms  (%zu arrivals)\n",
                    percentile(arrivals, 0.5), percentile(arrivals, 0.99), percentile(arrivals, 1.0), arrivals.size());
        std::printf("  phones a press missed                 %8d of %zu\n", missed,
                    presses.size() * static_cast<std::size_t>(options.phones));
        std::printf("  GOs read again (same command id)      %8d", repeated);
        if (!copiesAfter.empty()) {
            std::printf("  (after their press: p50 %.0f, min %.0f, max %.0f ms)", percentile(copiesAfter, 0.5),
                        percentile(copiesAfter, 0.0), percentile(copiesAfter, 1.0));
        }
        std::printf("\n");
        std::printf("  window settled after GO               p50 %6.0f  max %6.0f ms  (%zu of %zu presses)\n",
                    percentile(settled, 0.5), percentile(settled, 1.0), settled.size(), presses.size());
        std::printf("  GO button settled after GO            p50 %6.0f  max %6.0f ms  (%zu of %zu presses)\n",
                    percentile(goShown, 0.5), percentile(goShown, 1.0), goShown.size(), presses.size());
        std::vector<PingProbe::Sample> duringPresses;
        for (const Press& press : presses) {
            const std::vector<PingProbe::Sample> some = probe->samples(press.at, press.at + 1'500'000'000);
            duringPresses.insert(duringPresses.end(), some.begin(), some.end());
        }
        reportDelay("1.5 s after each GO:", duringPresses);

        std::map<std::string, int> hellos;
        for (const PhoneEvent& event : events) {
            if (event.kind == "hello") ++hellos[event.deviceID];
        }
        int relinked = 0;
        for (const auto& [device, count] : hellos) relinked += count - 1;
        std::printf("  links made again                      %8d\n", relinked);
        const ProcessUse end = processUse(app);
        std::printf("  resident memory at the end            %8.0f MB, %d threads\n", end.residentMB, end.threads);
        status = 0;
    } while (false);

    probe.reset();
    ::kill(app, SIGTERM);
    int exitStatus = 0;
    ::waitpid(app, &exitStatus, 0);
    passOnApplicationMessages(folder);
    std::filesystem::remove_all(folder);
    return status;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const auto number = [&]() -> std::optional<int> {
            if (index + 1 >= argc) return std::nullopt;
            char* end = nullptr;
            const long value = std::strtol(argv[++index], &end, 10);
            if (*end != '\0' || value < 1 || value > 100000) return std::nullopt;
            return static_cast<int>(value);
        };
        std::optional<int> value;
        if (argument == "--monitor") {
            options.monitor = true;
            continue;
        }
        if (argument == "--phones" && (value = number()) && *value <= 1000) {
            options.phones = *value;
        } else if (argument == "--presses" && (value = number())) {
            options.presses = *value;
        } else if (argument == "--idle-seconds" && (value = number())) {
            options.idleSeconds = *value;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
    const std::optional<vesk::Options> options = vesk::parse(argc, argv);
    if (!options) {
        std::cerr << "usage: vesk_bench_window [--phones N] [--presses K] [--idle-seconds S] [--monitor]\n"
                     "   inside tests/support/with-avahi.sh tests/support/with-secret-service.sh\n";
        return 2;
    }
    return vesk::run(*options);
}
