// The Release program from exec to the first paint of its main window on a private Xvfb: a first run (no stored
// values, so the welcome comes up over the window) and a later run (welcome accepted before). Each repetition
// starts the program once with fresh folders; the figure is the median of five. Run it beside a private Avahi
// and Secret Service, as the program expects them:
//   tests/support/with-avahi.sh tests/support/with-secret-service.sh build-release/bench/vesk_bench
//       --benchmark_filter=VeskControllerStartup

#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"
#include "support/XvfbDisplay.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef VESK_CONTROLLER_PROGRAM
#error "the program to start must be named by the build"
#endif

// Times a program start by hand: each pass makes its own config and runtime folders, derives the
// child's environment from this process's, spawns the program and polls the X display until the
// main window is painted. The clock runs from just before the spawn until polling ends, so folder
// setup, shutdown and clean-up stay out of the figure. The child must be reaped before its folder
// is removed.
extern char** environ;

namespace vesk {
namespace {

using StartupClock = std::chrono::steady_clock;

std::filesystem::path startupFolder() {
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string;
    // afterwards it holds the path of the folder made.
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-startup.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Appends rather than `"literal" + text`, on which GCC 12 raises a false -Wrestrict.
std::string startupSetting(const char* name, const std::string& value) {
    std::string setting(name);
    setting += value;
    return setting;
}

void writeWelcomeAccepted(const std::filesystem::path& config) {
    std::filesystem::create_directories(config / "VeskController");
    UserDefaultsDocument::Values values;
    values.emplace("controller.firstRunWelcomeShown", UserDefaultsValue::boolean(true));
    const Bytes document = UserDefaultsDocument::encode(values);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller spawns the program.
    std::ofstream(config / "VeskController" / "UserDefaults.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
}

// Returns 0 when the spawn fails, which is never a child's pid. The pointers passed on point into
// the caller's strings, so those must stay unchanged until posix_spawn returns.
pid_t startProgram(const std::vector<std::string>& environment) {
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::string program = VESK_CONTROLLER_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return 0;
    return pid;
}

// Needs a real child's pid: kill with 0 would signal this process's whole group. The wait has no
// time limit; once it returns, the child is reaped and no longer writes to its folder.
void stopProgram(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

void VeskControllerStartup(benchmark::State& state, bool laterRun) {
    const std::unique_ptr<XvfbDisplay> display = XvfbDisplay::start();
    if (!display) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        const std::filesystem::path folder = startupFolder();
        const std::filesystem::path config = folder / "config";
        const std::filesystem::path runtime = folder / "runtime";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(runtime);
        // The XDG rules want a runtime directory open to its owner alone (0700), while
        // create_directories leaves the mode to the umask, for example 0755 under 022.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        if (laterRun) writeWelcomeAccepted(config);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            // Inherited entries for the four names set below are dropped, as a name listed twice
            // would leave it open which value the program reads. rfind from position 0 is a prefix
            // test.
            if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
                text.rfind("XDG_RUNTIME_DIR=", 0) == 0 || text.rfind("QT_QPA_PLATFORM=", 0) == 0) {
                continue;
            }
            environment.push_back(text);
        }
        environment.push_back(startupSetting("DISPLAY=", display->name()));
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back(startupSetting("XDG_CONFIG_HOME=", config.string()));
        environment.push_back(startupSetting("XDG_RUNTIME_DIR=", runtime.string()));

        const StartupClock::time_point started = StartupClock::now();
        const pid_t pid = startProgram(environment);
        if (pid == 0) {
            state.SkipWithError("the program could not be started");
            break;
        }
        bool painted = false;
        // The 2 ms pause between looks bounds the precision: a paint is noticed late by up to that
        // pause plus the time of one look.
        while (StartupClock::now() - started < std::chrono::seconds(30)) {
            if (display->isWindowPainted("VeskController", "VeskController")) {
                painted = true;
                break;
            }
            ::poll(nullptr, 0, 2);
        }
        const std::chrono::duration<double> elapsed = StartupClock::now() - started;
        stopProgram(pid);
        std::filesystem::remove_all(folder);
        // Tested only after the stop and the removal, so a pass that timed out leaves no process
        // or folder behind either.
        if (!painted) {
            state.SkipWithError("the main window was not painted within 30 s");
            break;
        }
        // Takes seconds: 1.25 is reported as 1250 ms under the millisecond unit chosen below.
        state.SetIterationTime(elapsed.count());
    }
}

BENCHMARK_CAPTURE(VeskControllerStartup, first_run, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VeskControllerStartup, later_run, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk
