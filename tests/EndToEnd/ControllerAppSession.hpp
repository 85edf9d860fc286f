#pragma once

#include "support/AccessibilityClient.hpp"

#include <QImage>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vesk::testing {

// The real VeskController binary on the test's display, driven as an operator
// would through the accessibility tree it publishes (AT-SPI), and seen
// through screen grabs from the test's own connection to the same display.
// The test process must run on that display (QT_QPA_PLATFORM=xcb) and beside
// an accessibility bus (with-accessibility-bus.sh); the application inherits
// the test's environment, with the variables of `environment` added.
class ControllerAppSession {
public:
    struct Options {
        std::string binary;
        std::vector<std::pair<std::string, std::string>> environment{};
        // For the application to start and publish its main window.
        std::chrono::milliseconds deadline{90'000};
    };

    // Null after reporting why when the application did not come up in time.
    static std::unique_ptr<ControllerAppSession> start(const Options& options);
    ~ControllerAppSession();
    ControllerAppSession(const ControllerAppSession&) = delete;
    ControllerAppSession& operator=(const ControllerAppSession&) = delete;

    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    AccessibilityClient& client() { return client_; }
    // The application's root, looked up afresh.
    AccessibleElement application() const;
    // The first element below the application that matches, once there is one.
    AccessibleElement waitFor(const AccessibleQuery& query, std::chrono::milliseconds timeout) const;
    AccessibleElement waitFor(const std::function<bool(const AccessibleElement&)>& matches,
                              std::chrono::milliseconds timeout) const;
    // Waits for the element and does its action; false when either did not happen.
    bool act(const AccessibleQuery& query, std::string_view action, std::chrono::milliseconds timeout) const;

    // A click of the pointer's first button at the middle of the element, through the X server's test extension,
    // as a mouse would make it: it also gives the element's window the keyboard focus.
    static bool click(const AccessibleElement& element);
    // Gives the keyboard focus to the top-level window of that title, as a window manager would when the operator
    // clicks it (the test's display has no window manager).
    static bool focusWindow(std::string_view title);
    // Moves the top-level window of that title to the screen's corner at that size, as a window manager would.
    static bool resizeWindow(std::string_view title, int width, int height);
    // Types the text (lower-case letters, digits and spaces) on the keyboard of the X server, into whichever
    // window has the focus.
    static bool type(std::string_view text);
    // Presses and releases one key by its X keysym name ("Tab", "Return", "space"), with Shift held when asked.
    static bool pressKey(std::string_view keysym, bool shift = false);

    // The element's area of the screen as it is now; a null image when it has no extents on screen.
    static QImage grab(const AccessibleElement& element);
    // Writes that grab as a PNG; false when there was nothing to write.
    static bool saveGrab(const AccessibleElement& element, const std::filesystem::path& file);

private:
    ControllerAppSession() = default;

    AccessibilityClient client_;
    QProcess process_;
};

// Whether the image shows the simulated phones' test picture: its red left half and blue right half, over
// enough of the image to be a picture (not a uniform area, a red badge or a blue button).
bool showsSimulatedPhonePicture(const QImage& image);

}  // namespace vesk::testing
