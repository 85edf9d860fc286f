/*
 * Runs a private Xvfb server for tests, and finds, inspects, photographs and closes windows on it
 * over XCB. Starting spawns the server and reads the display number it chose from a pipe; that
 * number becomes the name under which each query opens its own short connection, so queries share
 * no X state. The object owns the child process, and stopping it, which destruction also does,
 * signals the server and reaps it.
 */
#include "support/XvfbDisplay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

// POSIX leaves this declaration to the program; it passes the test's own environment on to the
// server.
extern char** environ;

namespace vesk {
namespace {

using XvfbClock = std::chrono::steady_clock;

// Waits for the child to exit until the deadline; true once it is reaped.
bool reapBefore(pid_t pid, XvfbClock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as gone. A result of
        // 0 means it still runs.
        if (done == pid || (done < 0 && errno == ECHILD)) return true;
        // Checked after the wait, so a child that has already exited is reported as gone even when
        // the deadline has passed.
        if (XvfbClock::now() >= deadline) return false;
        // A short poll on nothing: the child's exit is not a file descriptor we can wait on here.
        ::poll(nullptr, 0, 5);
    }
}

// Appends rather than `"literal" + text`, on which GCC 12 raises a false -Wrestrict.
std::string displayName(int number) {
    std::string name(":");
    name += std::to_string(number);
    return name;
}

// Sixteen characters hold any 32-bit int, sign included, so the conversion has room. It writes no
// closing zero, so the string ends at the returned pointer.
std::string decimal(int value) {
    std::array<char, 16> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return std::string(digits.data(), written.ptr);
}

using XcbConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// XCB allocates replies with malloc and leaves them to the caller, so they are released with free
// and not with delete.
template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Waits for the server's answer. The 0 asks it to create the atom if the name is new, so NONE
// comes back only when the request itself fails.
xcb_atom_t xcbAtom(xcb_connection_t* connection, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Accepts any property type, since titles come both as plain and as UTF-8 strings. The limit of
// 1024 counts four-byte units, so at most 4096 bytes are read. A missing property and a failed
// request both give an empty string.
std::string xcbTextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        &std::free);
    if (!reply) return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // Built from a length, because WM_CLASS has zero bytes inside it that the caller needs.
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The shown top-level window with that title whose class names that application; none when there is none.
std::optional<xcb_window_t> xcbFindWindow(xcb_connection_t* connection, const std::string& title,
                                          const std::string& className) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return std::nullopt;
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr), &std::free);
    if (!tree) return std::nullopt;
    const xcb_atom_t netName = xcbAtom(connection, "_NET_WM_NAME");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Looks only at the root's own children, which is where application windows sit while no
    // window manager puts them into frames. The server lists them from bottom to top, so the
    // lowest match wins.
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        const xcb_window_t window = children[index];
        std::string name = xcbTextProperty(connection, window, netName);
        // Falls back to the older title property for windows that set no _NET_WM_NAME.
        if (name.empty()) name = xcbTextProperty(connection, window, XCB_ATOM_WM_NAME);
        if (name != title) continue;
        // WM_CLASS is the instance and the class, each ending in a zero byte.
        const std::string classes = xcbTextProperty(connection, window, XCB_ATOM_WM_CLASS);
        const std::size_t split = classes.find('\0');
        // For "app\0App\0" the split is at 3 and the comparison starts at 4. It covers as many
        // characters as className has, which leaves the closing zero out.
        if (split == std::string::npos || classes.compare(split + 1, className.size(), className) != 0) continue;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
            &std::free);
        // A match that is not viewable does not end the search; a later window of the same title
        // may be the shown one.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return window;
    }
    return std::nullopt;
}

}  // namespace

// xcb_connect returns an object even when it fails, so failure shows in the error check and not as
// null, and the object still has to be disconnected.
bool XvfbDisplay::isWindowViewable(const std::string& title, const std::string& className) const {
    XcbConnection connection(xcb_connect(name_.c_str(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    return xcbFindWindow(connection.get(), title, className).has_value();
}

// Answers true as soon as one sampled byte is not zero, so a window that is black in all three
// blocks counts as not painted.
bool XvfbDisplay::isWindowPainted(const std::string& title, const std::string& className) const {
    XcbConnection connection(xcb_connect(name_.c_str(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    const std::optional<xcb_window_t> window = xcbFindWindow(connection.get(), title, className);
    if (!window) return false;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), *window), nullptr), &std::free);
    // Smaller windows cannot hold a block of 16 by 16.
    if (!geometry || geometry->width < 16 || geometry->height < 16) return false;
    // Three blocks (a corner, the centre, the opposite corner): a sheet over the centre hides it, and the
    // server keeps no picture of a hidden part.
    constexpr std::uint16_t block = 16;
    // For a window of 100 by 60 the blocks start at (8, 8), (42, 22) and (76, 36).
    const std::array<std::pair<int, int>, 3> corners{
        {{8, 8},
         {geometry->width / 2 - block / 2, geometry->height / 2 - block / 2},
         {geometry->width - block - 8, geometry->height - block - 8}}};
    for (const auto& [x, y] : corners) {
        XcbReply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(
                connection.get(),
                xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, *window, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), block, block, 0x00ffffff),
                nullptr),
            &std::free);
        // The server refuses a block that reaches off the screen or out of the window; the others
        // can still decide.
        if (!image) continue;
        const std::uint8_t* pixels = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        for (int index = 0; index < length; ++index) {
            // The plane mask zeroes the unused byte of each pixel, so a non-zero byte is colour.
            if (pixels[index] != 0) return true;
        }
    }
    return false;
}

bool XvfbDisplay::saveScreen(const std::string& pngPath) const {
    XcbConnection connection(xcb_connect(name_.c_str(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    // The code below reads four bytes per pixel in one fixed layout, which matches the depth of 24
    // that startOnce() asks for.
    if (!screen || screen->root_depth != 24) return false;
    XcbReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection.get(),
                            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, 0x00ffffff),
                            nullptr),
        &std::free);
    if (!image) return false;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    // QImage wraps the reply's memory without copying it, so the size is checked first: 640 by 480
    // needs 1,228,800 bytes. The reply must also outlive the picture.
    if (xcb_get_image_data_length(image.get()) < width * height * 4) return false;
    // Depth 24 comes as 32-bit pixels, blue first: Qt's RGB32 on this little-endian machine.
    const QImage picture(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32);
    return picture.save(QString::fromStdString(pngPath), "PNG");
}

// Asks the window to close as a window manager would, through WM_DELETE_WINDOW. True means the
// request was sent, not that the window has gone; the application may take time or decline.
bool XvfbDisplay::closeWindow(const std::string& title, const std::string& className) const {
    XcbConnection connection(xcb_connect(name_.c_str(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    const std::optional<xcb_window_t> window = xcbFindWindow(connection.get(), title, className);
    if (!window) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the server treat the data as 32-bit values, which data32 fills.
    message.format = 32;
    message.window = *window;
    message.type = xcbAtom(connection.get(), "WM_PROTOCOLS");
    message.data.data32[0] = xcbAtom(connection.get(), "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it has selected.
    xcb_send_event(connection.get(), 0, *window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // Sending only queues the message; it has to be flushed before the connection closes on
    // return.
    return xcb_flush(connection.get()) > 0;
}

XvfbDisplay::XvfbDisplay(pid_t pid, int number) : pid_(pid), number_(number), name_(displayName(number)) {}

XvfbDisplay::~XvfbDisplay() {
    stop();
}

std::unique_ptr<XvfbDisplay> XvfbDisplay::start(Options options) {
    // Servers started at the same moment by tests running side by side race on the keymap they compile at start,
    // and the loser exits at once ("Failed to activate virtual core keyboard"); a fresh start then succeeds.
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Each attempt is timed by itself, so an early quick failure does not shorten the next
        // one's deadline.
        const XvfbClock::time_point began = XvfbClock::now();
        std::unique_ptr<XvfbDisplay> display = startOnce(options);
        if (display != nullptr) return display;
        if (XvfbClock::now() - began >= options.deadline) break;  // a server that hangs is not retried
    }
    std::fprintf(stderr, "XvfbDisplay: Xvfb did not report a display\n");
    return nullptr;
}

// Makes one attempt: spawns the server, waits for its display number and returns null on failure.
// The deadline starts after the spawn and covers the wait.
std::unique_ptr<XvfbDisplay> XvfbDisplay::startOnce(const Options& options) {
    std::array<int, 2> pipeEnds{};
    // Close-on-exec keeps both ends out of other programs the test starts. A stray copy of the
    // write end would hide the server's exit from the reader.
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) return nullptr;
    // The child gets the write end under a fixed number without close-on-exec.
    constexpr int childDisplayFD = 3;
    // A width of 1280 and a height of 720 give "1280x720x24".
    std::string screen = decimal(options.width);
    screen += 'x';
    screen += decimal(options.height);
    screen += "x24";
    std::vector<std::string> arguments{
        "Xvfb",     "-displayfd", decimal(childDisplayFD), "-screen", "0", screen, "-nolisten", "tcp",
        "-noreset", "-nocursor"};
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input and output go to /dev/null, while stderr is inherited, so the server's own complaints
    // reach the test's log.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], childDisplayFD);
    pid_t child = 0;
    // Returns the error number itself instead of setting errno, and looks Xvfb up in PATH.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end; otherwise a server that dies early would never show as
    // end of file and the wait would last the whole deadline.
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
    // The number and its line feed may arrive in separate reads, so the text is gathered until the
    // line feed is there.
    std::string told;
    while (told.find('\n') == std::string::npos) {
        // Computed afresh each round, so interrupted or partial reads do not extend the total
        // wait.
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

    // Stays -1 unless everything before the line feed is a number: "99\n" gives 99, while "9x\n"
    // stops at the x and is refused.
    int number = -1;
    const std::size_t end = told.find('\n');
    if (end != std::string::npos) {
        const auto parsed = std::from_chars(told.data(), told.data() + end, number);
        if (parsed.ec != std::errc() || parsed.ptr != told.data() + end) number = -1;
    }
    // Returning here destroys `display`, whose destructor stops the child.
    if (number < 0) return nullptr;
    display->number_ = number;
    display->name_ = displayName(number);
    return display;
}

bool XvfbDisplay::isRunning() const {
    if (pid_ <= 0) return false;
    // Looks without reaping, so that stop() still owns the process id.
    siginfo_t info{};
    // With WNOHANG a running child leaves si_pid at the 0 set above, while an exited one fills in
    // its id. A failed call counts as not running.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void XvfbDisplay::stop() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    // Cleared before the signal, so a second call, such as the destructor's after an explicit
    // stop, does nothing and cannot hit a reused process id.
    pid_ = 0;
    ::kill(pid, SIGTERM);
    // SIGTERM lets the server remove its lock file and socket. After five seconds it is killed
    // outright.
    if (reapBefore(pid, XvfbClock::now() + std::chrono::seconds(5))) return;
    ::kill(pid, SIGKILL);
    // A killed child stays a zombie until it is waited for, so this reaps it as well; the whole
    // stop can take about ten seconds.
    reapBefore(pid, XvfbClock::now() + std::chrono::seconds(5));
}

}  // namespace vesk
