// The real program on a private Xvfb, beside the test's private Avahi daemon and
// one simulated phone that it finds and links over loopback.

#include "ControllerCore/Defaults/UserDefaultsDocument.hpp"
#include "support/ProgramRun.hpp"
#include "support/QtWait.hpp"
#include "support/Screenshots.hpp"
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

    // The program inside a private Secret Service; that script clears the display and the XDG folders, so
    // they are set again for the program alone.
    std::vector<std::string> command() const {
        return {std::string(VESK_SOURCE_ROOT) + "/tests/support/with-secret-service.sh", "env",
                "DISPLAY=" + display->name(), "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config().string(),
                "XDG_RUNTIME_DIR=" + runtime().string(),
                // libdbus keeps a buffer for the life of the process; the leak is the library's.
                "ASAN_OPTIONS=detect_leaks=0", VESK_CONTROLLER_PROGRAM};
    }
};

// One started program; stopped (SIGTERM) and reaped with the object.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // A group of its own, so that stopping it reaches the program inside the wrapper scripts too.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) != 0) pid_ = 0;
        posix_spawnattr_destroy(&attributes);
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
    // SIGTERM to the whole group; true when everything in it ended before the deadline.
    bool stop() {
        if (pid_ <= 0) return true;
        const pid_t group = pid_;
        ::kill(-group, SIGTERM);
        waitForExit(std::chrono::seconds(20));
        const bool ended = waitUntil([&] { return ::kill(-group, 0) != 0; }, std::chrono::seconds(20));
        if (!ended) ::kill(-group, SIGKILL);
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        return ended;
    }

private:
    pid_t pid_ = 0;
};

bool mainWindowViewable(const XvfbDisplay& display) {
    return display.isWindowViewable("VeskController", "VeskController");
}

TEST(VeskControllerProgram, LinksThePhoneAndASecondLaunchHandsOverAndExits) {
    ProgramSession session;
    ASSERT_NE(session.display, nullptr);
    const SimulatedPhoneScene scene{"Pilot", "rev-1", {{.id = "beat-1"}, {.id = "beat-2"}}};
    auto started = SimulatedNearbyPhone::start(
        {.profile = {.deviceId = "program-phone-1", .deviceName = "Hero Phone"}, .scene = scene, .advertise = true});
    ASSERT_TRUE(started.has_value()) << started.error();
    SimulatedNearbyPhone& phone = **started;

    RunningProgram first(session.command());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitUntil([&] { return !first.isRunning() || mainWindowViewable(*session.display); }, programDeadline));
    ASSERT_TRUE(first.isRunning());
    ASSERT_TRUE(
        waitUntil([&] { return phone.linkCount() > 0 && phone.isLinkOpen(phone.linkCount() - 1); }, programDeadline))
        << "the program never linked the phone";
    const std::size_t links = phone.linkCount();
    ASSERT_TRUE(waitUntil([&] { return session.display->isWindowPainted("VeskController", "VeskController"); },
                          programDeadline));
    const std::filesystem::path shot = testing::screenshotPath("main-window-with-phone");
    std::filesystem::create_directories(shot.parent_path());
    EXPECT_TRUE(session.display->saveScreen(shot.string()));

    // Closing the window keeps the program, its engine and the link.
    ASSERT_TRUE(session.display->closeWindow("VeskController", "VeskController"));
    // Asked again while it stays up: on a loaded machine a request that arrives while the window is still being
    // set up can go unanswered, as it can under a real window manager.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!mainWindowViewable(*session.display)) return true;
            session.display->closeWindow("VeskController", "VeskController");
            return false;
        },
        programDeadline));
    EXPECT_TRUE(first.isRunning());

    // The second launch finds the first, hands over and ends with 0; the first shows its window again, and the
    // link it kept all the while is the one it had.
    RunningProgram second(session.command());
    EXPECT_EQ(second.waitForExit(programDeadline), 0);
    EXPECT_TRUE(waitUntil([&] { return mainWindowViewable(*session.display); }, programDeadline));
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(phone.linkCount(), links);
    EXPECT_TRUE(phone.isLinkOpen(links - 1));

    // SIGTERM ends it (through its ordinary quit) and the scripts around it.
    EXPECT_TRUE(first.stop());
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
