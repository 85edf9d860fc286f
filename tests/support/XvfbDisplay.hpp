#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace vesk {

// A private X server (Xvfb) for tests that start the real application on a
// display. Xvfb picks a free display number itself and tells it on a pipe once
// it accepts clients, so two tests never race for one number and nothing
// sleeps: the wait polls that pipe until the deadline. The server listens on
// its local socket only and stops with this object.
class XvfbDisplay {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        std::chrono::milliseconds deadline{10'000};
    };

    // Null when Xvfb is not installed or did not come up before the deadline
    // (the reason goes to standard error).
    static std::unique_ptr<XvfbDisplay> start(Options options);
    static std::unique_ptr<XvfbDisplay> start() { return start(Options{}); }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay();

    // The value for DISPLAY, as ":93".
    const std::string& name() const { return name_; }
    int number() const { return number_; }
    pid_t processID() const { return pid_; }
    // Still running (it has not exited on its own).
    bool isRunning() const;
    // Stops the server (SIGTERM, then SIGKILL after a deadline) and reaps it; done by the destructor too.
    void stop();

    // The display has no window manager, so the tests act as one. A top-level
    // window is found by its title and its class's application name (Qt gives
    // its hidden helper windows a title but no class).
    bool isWindowViewable(const std::string& title, const std::string& className) const;
    // Viewable, and something drawn in it: a small block (a corner, the centre)
    // holds a pixel that is not black (the server's colour for a window nothing
    // has drawn into).
    bool isWindowPainted(const std::string& title, const std::string& className) const;
    // Writes the whole screen as a PNG (for a test's screenshot); false when it could not.
    bool saveScreen(const std::string& pngPath) const;
    // Asks the window to close as a window manager's close button does
    // (WM_DELETE_WINDOW); false when no such window is shown.
    bool closeWindow(const std::string& title, const std::string& className) const;

private:
    XvfbDisplay(pid_t pid, int number);
    static std::unique_ptr<XvfbDisplay> startOnce(const Options& options);

    pid_t pid_;
    int number_;
    std::string name_;
};

}  // namespace vesk
