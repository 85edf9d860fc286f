#include "support/XvfbDisplay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

extern char** environ;

namespace vesk {
namespace {

using XvfbClock = std::chrono::steady_clock;

// Waits for the child to exit until the deadline; true once it is reaped.
bool reapBefore(pid_t pid, XvfbClock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) return true;
        if (XvfbClock::now() >= deadline) return false;
        // A short poll on nothing: the child's exit is not a file descriptor we can wait on here.
        ::poll(nullptr, 0, 5);
    }
}

std::string decimal(int value) {
    std::array<char, 16> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return std::string(digits.data(), written.ptr);
}

}  // namespace

XvfbDisplay::XvfbDisplay(pid_t pid, int number) : pid_(pid), number_(number), name_(":" + decimal(number)) {}

XvfbDisplay::~XvfbDisplay() {
    stop();
}

std::unique_ptr<XvfbDisplay> XvfbDisplay::start(Options options) {
    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) return nullptr;
    // The child gets the write end under a fixed number without close-on-exec.
    constexpr int childDisplayFD = 3;
    const std::string screen = decimal(options.width) + "x" + decimal(options.height) + "x24";
    std::vector<std::string> arguments{
        "Xvfb",     "-displayfd", decimal(childDisplayFD), "-screen", "0", screen, "-nolisten", "tcp",
        "-noreset", "-nocursor"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], childDisplayFD);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        std::fprintf(stderr, "XvfbDisplay: Xvfb could not be started (is the xvfb package installed?)\n");
        return nullptr;
    }
    // Owned from here on, so that every early return stops the server.
    std::unique_ptr<XvfbDisplay> display(new XvfbDisplay(child, -1));

    // Xvfb writes the display number and a line feed once it accepts clients.
    const XvfbClock::time_point deadline = XvfbClock::now() + options.deadline;
    std::string told;
    while (told.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - XvfbClock::now());
        if (left.count() <= 0) break;
        pollfd ready{.fd = pipeEnds[0], .events = POLLIN, .revents = 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        std::array<char, 32> buffer{};
        const ssize_t got = ::read(pipeEnds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the server exited before it was ready
        told.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);

    int number = -1;
    const std::size_t end = told.find('\n');
    if (end != std::string::npos) {
        const auto parsed = std::from_chars(told.data(), told.data() + end, number);
        if (parsed.ec != std::errc() || parsed.ptr != told.data() + end) number = -1;
    }
    if (number < 0) {
        std::fprintf(stderr, "XvfbDisplay: Xvfb did not report a display before the deadline\n");
        return nullptr;
    }
    display->number_ = number;
    display->name_ = ":" + decimal(number);
    return display;
}

bool XvfbDisplay::isRunning() const {
    if (pid_ <= 0) return false;
    // Looks without reaping, so that stop() still owns the process id.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void XvfbDisplay::stop() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    pid_ = 0;
    ::kill(pid, SIGTERM);
    if (reapBefore(pid, XvfbClock::now() + std::chrono::seconds(5))) return;
    ::kill(pid, SIGKILL);
    reapBefore(pid, XvfbClock::now() + std::chrono::seconds(5));
}

}  // namespace vesk
