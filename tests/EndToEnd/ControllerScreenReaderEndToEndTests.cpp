// The real VeskController binary read as a screen reader reads it: a client on
// the accessibility bus that follows the application's events and walks its
// whole tree again and again, while phones arrive, rows open and close, the
// live monitor starts and stops and the phones go away. Then the tree itself:
// roles, names, expanded states and the order Tab takes through the window.
#include "EndToEnd/ControllerAppSession.hpp"
#include "EndToEnd/SimulatedPhonesProcess.hpp"
#include "support/QtWait.hpp"
#include "support/Screenshots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

namespace {

using namespace std::chrono_literals;
using testing::AccessibleElement;
using testing::AccessibleQuery;
using testing::AccessibleState;
using testing::ControllerAppSession;

// An unoptimised, sanitized build on a loaded machine.
constexpr auto readerDeadline = 60s;

// The phones and the application beside them, for one case.
struct ScreenReaderWorld {
    std::unique_ptr<testing::SimulatedPhonesProcess> phones;
    std::unique_ptr<ControllerAppSession> app;

    static std::unique_ptr<ScreenReaderWorld> start(int phoneCount) {
        auto world = std::make_unique<ScreenReaderWorld>();
        world->phones = testing::SimulatedPhonesProcess::start(VESK_SIMULATED_PHONES_PROGRAM, phoneCount, 120s);
        if (!world->phones) return nullptr;
        world->app = ControllerAppSession::start({.binary = VESK_CONTROLLER_PROGRAM,
                                                  // Ended by a signal, the application leaves what it still held.
                                                  .environment = {{"LSAN_OPTIONS", "detect_leaks=0"}}});
        if (!world->app) return nullptr;
        return world;
    }

    AccessibleElement mainWindow() const {
        return app->waitFor(
            [](const AccessibleElement& element) {
                return element.roleName() == "frame" && element.name().find("VeskController") != std::string::npos;
            },
            readerDeadline);
    }

    // Everything below the application's root, read once as a screen reader reads it; the elements for which
    // `matches` holds, as they were met.
    std::vector<AccessibleElement> walk(const AccessibleQuery& matches = {}) const {
        std::vector<AccessibleElement> found;
        app->application().walk([&](const AccessibleElement& element) {
            if (matches(element)) found.push_back(element);
        });
        return found;
    }

    // Walks until a walk meets at least `count` elements that match; what the last walk met. Empty when the
    // application ended or the deadline passed first.
    std::vector<AccessibleElement> walkUntil(const AccessibleQuery& matches, std::size_t count = 1) const {
        std::vector<AccessibleElement> found;
        waitUntil(
            [&] {
                found = app->isRunning() ? walk(matches) : std::vector<AccessibleElement>{};
                return !app->isRunning() || found.size() >= count;
            },
            readerDeadline);
        if (found.size() < count) found.clear();
        return found;
    }

    void saveTreeOnFailure(bool failed) const {
        if (!failed || !app || !app->isRunning()) return;
        const std::filesystem::path tree = testing::screenshotPath("accessibility-tree").replace_extension(".txt");
        std::filesystem::create_directories(tree.parent_path());
        std::ofstream(tree) << app->application().dump(40);
    }
};

}  // namespace

TEST(ControllerUnderScreenReader, KeepsAnsweringWhileTwentyPhonesComeAndGo) {
    constexpr int phoneCount = 20;
    const std::unique_ptr<ScreenReaderWorld> world = ScreenReaderWorld::start(phoneCount);
    ASSERT_TRUE(world) << "the phones or the application did not start";
    world->app->client().listenToEvents();
    ControllerAppSession& app = *world->app;

    // The welcome closes and the roster fills while the reader walks.
    const std::vector<AccessibleElement> continueButton = world->walkUntil({.role = "push button", .name = "Continue"});
    ASSERT_FALSE(continueButton.empty());
    ASSERT_TRUE(continueButton.front().doAction("Press"));
    const std::vector<AccessibleElement> disclosures =
        world->walkUntil({.role = "push button", .namePrefix = "Beats for "}, phoneCount);
    ASSERT_EQ(disclosures.size(), std::size_t{phoneCount})
        << "the roster did not fill (the application " << (app.isRunning() ? "runs" : "ended") << ")";
    // The window as an operator sees it with the whole roster, on a laptop and on a desk screen.
    for (const auto& [width, height] : {std::pair{1360, 820}, std::pair{1920, 1080}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        ASSERT_TRUE(ControllerAppSession::resizeWindow("VeskController", width, height));
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<testing::AccessibleExtents> extents = world->mainWindow().extents();
                return extents && extents->width == width;
            },
            readerDeadline))
            << size;
        world->walk();
        EXPECT_TRUE(ControllerAppSession::saveGrab(world->mainWindow(), testing::screenshotPath("window-" + size)));
    }

    // Rows open their beats and close them again, each while the reader is in the middle of a walk.
    for (const AccessibleElement& disclosure : disclosures) {
        EXPECT_TRUE(disclosure.doAction("Press"));
    }
    world->walk();
    for (const AccessibleElement& disclosure : disclosures) {
        EXPECT_TRUE(disclosure.doAction("Press"));
    }
    world->walk();
    ASSERT_TRUE(app.isRunning()) << "the application ended while rows opened and closed";

    // The live monitor starts, its tiles fill, and it stops.
    const std::vector<AccessibleElement> start =
        world->walkUntil({.role = "push button", .name = "Start Live Monitor"});
    ASSERT_FALSE(start.empty());
    ASSERT_TRUE(start.front().doAction("Press"));
    const std::vector<AccessibleElement> stop = world->walkUntil({.role = "push button", .name = "Stop Live Monitor"});
    ASSERT_FALSE(stop.empty());
    ASSERT_TRUE(stop.front().doAction("Press"));
    world->walk();
    ASSERT_TRUE(app.isRunning()) << "the application ended while the live monitor started and stopped";

    // The phones go away: rows turn offline and tiles leave while the reader walks.
    world->phones.reset();
    world->walk();
    world->walk();

    ASSERT_TRUE(app.isRunning()) << "the application ended";
    const AccessibleElement root = app.application();
    ASSERT_TRUE(root) << "the application left the accessibility bus";
    EXPECT_FALSE(root.children().empty()) << "the application's root answers with no window";
    EXPECT_TRUE(world->mainWindow()) << "the main window is no longer in the tree";
    world->saveTreeOnFailure(HasFailure());
}

}  // namespace vesk

namespace vesk {

namespace {

// Presses Tab and answers the element that took the focus; empty when none did in time.
AccessibleElement readerTab(ControllerAppSession& app) {
    const int before = app.client().focusChanges();
    if (!ControllerAppSession::pressKey("Tab")) return {};
    waitUntil([&] { return app.client().focusChanges() != before; }, readerDeadline);
    return app.client().focusChanges() != before ? app.client().lastFocused() : AccessibleElement();
}

}  // namespace

TEST(ControllerAccessibleTree, RolesNamesDisclosuresAndTheTabOrderFollowTheWindow) {
    constexpr int phoneCount = 3;
    const std::unique_ptr<ScreenReaderWorld> world = ScreenReaderWorld::start(phoneCount);
    ASSERT_TRUE(world) << "the phones or the application did not start";
    ControllerAppSession& app = *world->app;
    app.client().listenToEvents();
    ASSERT_TRUE(app.act({.role = "push button", .name = "Continue"}, "Press", readerDeadline));
    ASSERT_EQ(world->walkUntil({.role = "push button", .namePrefix = "Beats for "}, phoneCount).size(),
              std::size_t{phoneCount});
    const AccessibleElement window = world->mainWindow();
    ASSERT_TRUE(window);

    // Only the window is a frame; each pane is a grouping under its title; the search field is named.
    for (const AccessibleElement& frame : window.findAll(AccessibleQuery{.role = "frame"})) {
        EXPECT_EQ(frame.name(), window.name()) << "a frame inside the window:\n" << frame.dump(2);
    }
    for (const std::string pane : {"Devices & Beats", "Live Monitor", "Controls", "Transport Dock"}) {
        EXPECT_TRUE(window.find([&](const AccessibleElement& element) {
            return element.name() == pane && (element.roleName() == "panel" || element.roleName() == "grouping");
        })) << "no grouping named "
            << pane;
    }
    EXPECT_TRUE(window.find(AccessibleQuery{.role = "text", .name = "Search devices"})) << "no named search field";
    // Qt's own frames (a label is one) keep their roles.
    EXPECT_TRUE(window.find(AccessibleQuery{.role = "label", .name = "Live Monitor"})) << "the pane title is no label";

    // Buttons that share a name do the same thing: the tiles' and rows' own buttons say whose they are.
    std::map<std::string, int> buttonNames;
    for (const AccessibleElement& button : window.findAll([](const AccessibleElement& element) {
             return (element.roleName() == "push button" || element.roleName() == "toggle button") &&
                    element.hasState(AccessibleState::showing);
         })) {
        ++buttonNames[button.name()];
    }
    for (const auto& [name, count] : buttonNames) {
        EXPECT_EQ(count, 1) << "buttons named \"" << name << "\"";
    }

    // A row's beats and a control section open and close, and say so.
    const AccessibleElement beats =
        window.find(AccessibleQuery{.role = "push button", .name = "Beats for Simulated Phone 1"});
    ASSERT_TRUE(beats);
    EXPECT_TRUE(beats.hasState(AccessibleState::expandable));
    const bool beatsOpen = beats.hasState(AccessibleState::expanded);
    ASSERT_TRUE(beats.doAction("Press"));
    EXPECT_TRUE(waitUntil([&] { return beats.hasState(AccessibleState::expanded) != beatsOpen; }, readerDeadline));
    ASSERT_TRUE(beats.doAction("Press"));
    EXPECT_TRUE(waitUntil([&] { return beats.hasState(AccessibleState::expanded) == beatsOpen; }, readerDeadline));
    const AccessibleElement section = window.find([](const AccessibleElement& element) {
        return element.roleName() == "push button" && element.hasState(AccessibleState::expandable) &&
               element.name().rfind("Beats for ", 0) != 0;
    });
    ASSERT_TRUE(section) << "no control section header is expandable";
    const bool sectionOpen = section.hasState(AccessibleState::expanded);
    ASSERT_TRUE(section.doAction("Press"));
    EXPECT_TRUE(waitUntil([&] { return section.hasState(AccessibleState::expanded) != sectionOpen; }, readerDeadline))
        << section.name();

    // Tab from the tool bar's last item: the roster first, then the live monitor, then the dock, GO last. The
    // dock's buttons take the focus while they can act: every phone is checked first.
    for (int index = 1; index <= phoneCount; ++index) {
        // A phone's box takes a toggle once the phone is connected, which on a loaded machine can come after its row.
        AccessibleElement box;
        ASSERT_TRUE(waitUntil(
            [&] {
                box = window.find(AccessibleQuery{
                    .role = "check box", .name = "Check Simulated Phone " + std::to_string(index) + " for GO"});
                return box && box.hasState(AccessibleState::enabled);
            },
            readerDeadline))
            << index;
        ASSERT_TRUE(box.doAction("Toggle")) << index;
        ASSERT_TRUE(waitUntil([&] { return box.hasState(AccessibleState::checked); }, readerDeadline)) << index;
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return window.find(AccessibleQuery{.role = "push button", .name = "GO"}).hasState(AccessibleState::enabled);
        },
        readerDeadline));
    ASSERT_TRUE(ControllerAppSession::focusWindow("VeskController"));
    const AccessibleElement pill = window.find(AccessibleQuery{.role = "push button", .namePrefix = "Connection: "});
    ASSERT_TRUE(pill);
    ASSERT_TRUE(pill.doAction("SetFocus"));
    ASSERT_TRUE(waitUntil([&] { return pill.hasState(AccessibleState::focused); }, readerDeadline));
    std::vector<std::string> chain;
    for (int press = 0; press < 120; ++press) {
        const AccessibleElement focused = readerTab(app);
        ASSERT_TRUE(focused) << "Tab moved the focus nowhere after " << press << " presses";
        chain.push_back(focused.name());
        if (chain.back() == "GO") break;
    }
    const auto position = [&](const std::string& part) {
        const auto found = std::find_if(chain.begin(), chain.end(),
                                        [&](const std::string& name) { return name.find(part) != std::string::npos; });
        return found == chain.end() ? std::ptrdiff_t{-1} : found - chain.begin();
    };
    std::string chainText;
    for (const std::string& name : chain) chainText += "\n  " + name;
    const std::ptrdiff_t firstRow = position("Check Simulated Phone 1 for GO");
    ASSERT_GE(firstRow, 0) << chainText;
    EXPECT_LT(firstRow, 6) << "presses from the tool bar to the first roster row:" << chainText;
    EXPECT_LT(firstRow, position("Check Simulated Phone 3 for GO")) << chainText;
    EXPECT_LT(position("Check Simulated Phone 3 for GO"), position("Start Live Monitor")) << chainText;
    EXPECT_LT(position("Start Live Monitor"), position("Black")) << chainText;
    // The dock's buttons in their row; one that cannot act (Skip, Back before the first GO) takes no Tab.
    ASSERT_EQ(chain.back(), "GO") << chainText;
    std::vector<std::ptrdiff_t> dock;
    for (const std::string button : {"Black", "Skip", "Restart", "Back"}) {
        if (position(button) >= 0) dock.push_back(position(button));
    }
    EXPECT_TRUE(std::is_sorted(dock.begin(), dock.end())) << chainText;
    ASSERT_FALSE(dock.empty()) << chainText;
    EXPECT_EQ(dock.back(), static_cast<std::ptrdiff_t>(chain.size()) - 2) << chainText;

    // One element holds the focus: the one Tab reached.
    const std::vector<AccessibleElement> focused =
        window.findAll([](const AccessibleElement& element) { return element.hasState(AccessibleState::focused); });
    EXPECT_EQ(focused.size(), 1u) << [&] {
        std::string names;
        for (const AccessibleElement& element : focused) names += "\n  " + element.roleName() + ": " + element.name();
        return names;
    }();
    world->saveTreeOnFailure(HasFailure());
}

}  // namespace vesk
