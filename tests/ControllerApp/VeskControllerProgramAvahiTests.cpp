// The real program on a private Xvfb, beside the test's private Avahi daemon and
// one simulated phone that it finds and links over loopback.

#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"
#include "support/ProgramRun.hpp"
#include "support/QtWait.hpp"
#include "support/SimulatedNearbyPhone.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/XvfbDisplay.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef VESK_CONTROLLER_PROGRAM
#error "the program under test must be named by the build"
#endif

extern char** environ;

namespace vesk {
namespace {

constexpr std::chrono::seconds programDeadline{40};

// The program's environment: the private display, its own configuration and runtime folders, the parent's buses.
struct ProgramSession {
    std::unique_ptr<XvfbDisplay> display = XvfbDisplay::start();
    TemporaryFolder folders;

    std::filesystem::path config() const { return folders.path() / "config"; }
    std::filesystem::path runtime() const { return folders.path() / "runtime"; }

    ProgramSession() {
        std::filesystem::create_directories(config() / "VeskController");
        std::filesystem::create_directories(runtime());
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
        // A later run: the welcome was accepted, so discovery starts with the engine.
        UserDefaultsDocument::Values values;
        values.emplace("controller.firstRunWelcomeShown", UserDefaultsValue::boolean(true));
        const Bytes document = UserDefaultsDocument::encode(values);
        std::ofstream(config() / "VeskController" / "UserDefaults.json", std::ios::binary)
            .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
    }

    std::vector<std::string> environment() const {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                text.rfind("XDG_CONFIG_HOME=", 0) == 0 || text.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                text.rfind("QT_QPA_PLATFORM=", 0) == 0) {
                continue;
            }
            entries.push_back(text);
        }
        entries.push_back("DISPLAY=" + display->name());
        entries.push_back("QT_QPA_PLATFORM=xcb");
        entries.push_back("XDG_CONFIG_HOME=" + config().string());
        entries.push_back("XDG_RUNTIME_DIR=" + runtime().string());
        // libdbus keeps a buffer for the life of the process; the leak is the library's, not the program's.
        entries.push_back("ASAN_OPTIONS=detect_leaks=0");
        return entries;
    }
};

// One started program; stopped (SIGTERM) and reaped with the object.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    }
    ~RunningProgram() { stop(); }

    bool started() const { return pid_ > 0; }
    bool isRunning() const {
        siginfo_t info{};
        if (pid_ <= 0 || waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        return info.si_pid == 0;
    }
    // The exit status once it ended by itself within the deadline; -1 otherwise.
    int waitForExit(std::chrono::milliseconds deadline) {
        int status = -1;
        const bool ended = waitUntil(
            [&] {
                int raw = 0;
                if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                pid_ = 0;
                return true;
            },
            deadline);
        return ended ? status : -1;
    }
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        const int status = waitForExit(std::chrono::seconds(20));
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        return status;
    }

private:
    pid_t pid_ = 0;
};

// Whether the display shows a window titled VeskController.
bool mainWindowViewable(const XvfbDisplay& display) {
    const ProgramRun run = ProgramRun::run({"xwininfo", "-display", display.name(), "-name", "VeskController"});
    return run.exitStatus == 0 && run.standardOutput.find("IsViewable") != std::string::npos;
}

TEST(VeskControllerProgram, LinksThePhoneAndASecondLaunchHandsOverAndExits) {
    ProgramSession session;
    ASSERT_NE(session.display, nullptr);
    const SimulatedPhoneScene scene{"Pilot", "rev-1", {{.id = "beat-1"}, {.id = "beat-2"}}};
    auto started = SimulatedNearbyPhone::start(
        {.profile = {.deviceId = "program-phone-1", .deviceName = "Hero Phone"}, .scene = scene, .advertise = true});
    ASSERT_TRUE(started.has_value()) << started.error();
    SimulatedNearbyPhone& phone = **started;

    const std::string script = std::string(VESK_SOURCE_ROOT) + "/tests/support/with-secret-service.sh";
    RunningProgram first({script, VESK_CONTROLLER_PROGRAM}, session.environment());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitUntil([&] { return mainWindowViewable(*session.display); }, programDeadline));
    ASSERT_TRUE(
        waitUntil([&] { return phone.linkCount() > 0 && phone.isLinkOpen(phone.linkCount() - 1); }, programDeadline))
        << "the program never linked the phone";
    const std::size_t links = phone.linkCount();

    // The second launch finds the first, hands over and ends with 0; the first keeps its window and its link.
    RunningProgram second({script, VESK_CONTROLLER_PROGRAM}, session.environment());
    EXPECT_EQ(second.waitForExit(programDeadline), 0);
    EXPECT_TRUE(first.isRunning());
    EXPECT_TRUE(mainWindowViewable(*session.display));
    EXPECT_EQ(phone.linkCount(), links);
    EXPECT_TRUE(phone.isLinkOpen(links - 1));

    // SIGTERM ends it through its ordinary quit.
    EXPECT_EQ(first.stop(), 0);
}

TEST(VeskControllerProgram, MakeRunWithoutADisplayNamesItAndFails) {
    const ProgramRun run =
        ProgramRun::run({"sh", "-c", "env -u DISPLAY -u WAYLAND_DISPLAY make -s -C \"$0\" run 2>&1", VESK_SOURCE_ROOT});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.standardOutput.find("No display: set DISPLAY or WAYLAND_DISPLAY"), std::string::npos)
        << run.standardOutput;
}

}  // namespace
}  // namespace vesk
