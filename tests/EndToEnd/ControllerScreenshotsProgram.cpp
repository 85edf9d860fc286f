// controller-screenshots APP OUT_DIR PHONES: the application under a private
// Xvfb display, past its welcome, until its roster shows the simulated phones
// (started beside it, see tests/support/demo.sh); then screenshots of its main
// window to OUT_DIR: as discovered, with every phone checked, and with the live
// monitor streaming. Needs an accessibility bus (with-accessibility-bus.sh).
// With SIZES (e.g. 1280x720,1360x820,1920x1080) the window is also shot at
// each of those sizes, checked and monitoring, on a screen as large as the
// largest.
#include "EndToEnd/ControllerAppSession.hpp"
#include "support/QtWait.hpp"
#include "support/XvfbDisplay.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vesk::testing::AccessibleElement;
using vesk::testing::AccessibleQuery;
using vesk::testing::AccessibleState;
using vesk::testing::ControllerAppSession;

constexpr auto screenshotsDeadline = 60s;

int screenshotsFail(const std::string& why) {
    std::cerr << "controller-screenshots: " << why << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: controller-screenshots APP OUT_DIR PHONES [SIZES]\n";
        return 2;
    }
    const std::string binary = argv[1];
    const std::filesystem::path folder = argv[2];
    const int phones = std::stoi(argv[3]);
    std::vector<std::pair<int, int>> sizes;
    if (argc == 5) {
        std::stringstream list(argv[4]);
        for (std::string size; std::getline(list, size, ',');) {
            const std::size_t cross = size.find('x');
            if (cross == std::string::npos) return screenshotsFail("a size is WIDTHxHEIGHT: " + size);
            sizes.emplace_back(std::stoi(size.substr(0, cross)), std::stoi(size.substr(cross + 1)));
        }
    }
    vesk::XvfbDisplay::Options screen;
    for (const auto& [width, height] : sizes) {
        screen.width = std::max(screen.width, width);
        screen.height = std::max(screen.height, height);
    }
    const std::unique_ptr<vesk::XvfbDisplay> display = vesk::XvfbDisplay::start(screen);
    if (!display) return screenshotsFail("Xvfb did not start");
    qputenv("DISPLAY", QByteArray::fromStdString(display->name()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);

    const auto app = ControllerAppSession::start({.binary = binary});
    if (!app) return screenshotsFail("the application did not start");
    if (!app->act({.role = "push button", .name = "Continue"}, "Press", screenshotsDeadline)) {
        return screenshotsFail("the welcome did not close");
    }
    const auto window = [&] { return app->waitFor(AccessibleQuery{.role = "frame"}, screenshotsDeadline); };
    std::vector<AccessibleElement> boxes;
    for (int index = 1; index <= phones; ++index) {
        const std::string name = "Check Simulated Phone " + std::to_string(index) + " for GO";
        AccessibleElement box = app->waitFor(AccessibleQuery{.role = "check box", .name = name}, screenshotsDeadline);
        if (!box) return screenshotsFail("Simulated Phone " + std::to_string(index) + " did not appear");
        boxes.push_back(std::move(box));
    }
    const auto save = [&](const std::string& name) {
        const std::filesystem::path file = folder / (name + ".png");
        if (!ControllerAppSession::saveGrab(window(), file)) return false;
        std::cout << "controller-screenshots: " << file.string() << '\n';
        return true;
    };
    if (!save("main-window-discovered")) return screenshotsFail("the main window could not be grabbed");
    for (const AccessibleElement& box : boxes) {
        if (!box.doAction("Toggle")) box.doAction("Press");
    }
    vesk::waitUntil(
        [&] {
            for (const AccessibleElement& box : boxes) {
                if (!box.hasState(AccessibleState::checked)) return false;
            }
            return true;
        },
        screenshotsDeadline);
    save("main-window-checked");
    // Each size once the window has it (the grab is the frame's extents).
    const auto saveAtSizes = [&](const std::string& name) {
        for (const auto& [width, height] : sizes) {
            if (!ControllerAppSession::resizeWindow("VeskController", width, height)) return false;
            vesk::waitUntil(
                [&, width = width, height = height] {
                    const QImage shot = ControllerAppSession::grab(window());
                    return shot.width() == width && shot.height() == height;
                },
                screenshotsDeadline);
            if (!save(name + "-" + std::to_string(width) + "x" + std::to_string(height))) return false;
        }
        return true;
    };
    if (!saveAtSizes("main-window-checked")) return screenshotsFail("the window could not be resized");
    if (app->act({.role = "push button", .namePrefix = "Start Live Monitor"}, "Press", screenshotsDeadline)) {
        const AccessibleElement tile =
            app->waitFor(AccessibleQuery{.role = "filler", .name = "Simulated Phone 1"}, screenshotsDeadline);
        vesk::waitUntil([&] { return vesk::testing::showsSimulatedPhonePicture(ControllerAppSession::grab(tile)); },
                        screenshotsDeadline);
        save("main-window-monitoring");
        if (!saveAtSizes("main-window-monitoring")) return screenshotsFail("the window could not be resized");
    }
    return 0;
}
