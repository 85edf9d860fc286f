#include "EndToEnd/ControllerAppSession.hpp"

#include "support/QtWait.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// After Qt: it brings X11's macros.
#include "support/XTopLevelWindow.hpp"

#include <iostream>
#include <memory>
#include <optional>

namespace vesk::testing {

namespace {

constexpr std::string_view applicationName = "VeskController";

}  // namespace

std::unique_ptr<ControllerAppSession> ControllerAppSession::start(const Options& options) {
    std::unique_ptr<ControllerAppSession> session(new ControllerAppSession);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The application publishes its tree on the accessibility bus whatever the desktop's setting.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const auto& [key, value] : options.environment) {
        environment.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    QProcess& process = session->process_;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromStdString(options.binary), {});
    ControllerAppSession* raw = session.get();
    const AccessibleElement frame = AccessibilityClient::waitFor(
        [&] {
            if (!raw->isRunning()) return AccessibleElement();
            return raw->application().find([](const AccessibleElement& element) {
                return element.roleName() == "frame" && element.hasState(AccessibleState::showing);
            });
        },
        options.deadline);
    if (!frame) {
        std::cerr << "VeskController did not show a window on the accessibility bus in time ("
                  << (raw->isRunning() ? "still running" : "exited") << ")\n";
        return nullptr;
    }
    return session;
}

ControllerAppSession::~ControllerAppSession() {
    process_.terminate();
    if (!process_.waitForFinished(15'000)) process_.kill();
    process_.waitForFinished(5'000);
}

AccessibleElement ControllerAppSession::application() const {
    return client_.application(applicationName);
}

AccessibleElement ControllerAppSession::waitFor(const std::function<bool(const AccessibleElement&)>& matches,
                                                std::chrono::milliseconds timeout) const {
    return AccessibilityClient::waitFor([&] { return application().find(matches); }, timeout);
}

AccessibleElement ControllerAppSession::waitFor(const AccessibleQuery& query, std::chrono::milliseconds timeout) const {
    return waitFor(std::function<bool(const AccessibleElement&)>(query), timeout);
}

bool ControllerAppSession::act(const AccessibleQuery& query, std::string_view action,
                               std::chrono::milliseconds timeout) const {
    const AccessibleElement element = waitFor(query, timeout);
    return element && element.doAction(action);
}

namespace {

struct ControllerAppXClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using ControllerAppXDisplay = std::unique_ptr<Display, ControllerAppXClose>;

ControllerAppXDisplay controllerAppXDisplay() {
    ControllerAppXDisplay display(XOpenDisplay(nullptr));
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (display && !XTestQueryExtension(display.get(), &event, &error, &major, &minor)) display.reset();
    return display;
}

}  // namespace

bool ControllerAppSession::click(const AccessibleElement& element) {
    const std::optional<AccessibleExtents> extents = element.extents();
    const ControllerAppXDisplay display = controllerAppXDisplay();
    if (!extents || !display) return false;
    XTestFakeMotionEvent(display.get(), -1, extents->x + extents->width / 2, extents->y + extents->height / 2,
                         CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool ControllerAppSession::focusWindow(std::string_view title) {
    const ControllerAppXDisplay display = controllerAppXDisplay();
    if (!display) return false;
    const std::optional<Window> found = mappedTopLevelWindow(display.get(), title);
    if (!found) return false;
    XRaiseWindow(display.get(), *found);
    XSetInputFocus(display.get(), *found, RevertToParent, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool ControllerAppSession::resizeWindow(std::string_view title, int width, int height) {
    const ControllerAppXDisplay display = controllerAppXDisplay();
    if (!display) return false;
    const std::optional<Window> found = mappedTopLevelWindow(display.get(), title);
    if (!found) return false;
    XMoveResizeWindow(display.get(), *found, 0, 0, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    XSync(display.get(), False);
    return true;
}

bool ControllerAppSession::type(std::string_view text) {
    const ControllerAppXDisplay display = controllerAppXDisplay();
    if (!display) return false;
    for (const char c : text) {
        const std::string name = c == ' ' ? std::string("space") : std::string(1, c);
        const KeyCode code = XKeysymToKeycode(display.get(), XStringToKeysym(name.c_str()));
        if (code == 0) return false;
        XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
        XTestFakeKeyEvent(display.get(), code, False, CurrentTime);
    }
    XSync(display.get(), False);
    return true;
}

bool ControllerAppSession::pressKey(std::string_view keysym, bool shift) {
    const ControllerAppXDisplay display = controllerAppXDisplay();
    if (!display) return false;
    const KeyCode code = XKeysymToKeycode(display.get(), XStringToKeysym(std::string(keysym).c_str()));
    const KeyCode shiftCode = XKeysymToKeycode(display.get(), XK_Shift_L);
    if (code == 0 || (shift && shiftCode == 0)) return false;
    if (shift) XTestFakeKeyEvent(display.get(), shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
    XTestFakeKeyEvent(display.get(), code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display.get(), shiftCode, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

QImage ControllerAppSession::grab(const AccessibleElement& element) {
    const std::optional<AccessibleExtents> extents = element.extents();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!extents || extents->width <= 0 || extents->height <= 0 || screen == nullptr) return {};
    return screen->grabWindow(0, extents->x, extents->y, extents->width, extents->height).toImage();
}

bool ControllerAppSession::saveGrab(const AccessibleElement& element, const std::filesystem::path& file) {
    const QImage image = grab(element);
    if (image.isNull()) return false;
    std::filesystem::create_directories(file.parent_path());
    return image.save(QString::fromStdString(file.string()), "PNG");
}

bool showsSimulatedPhonePicture(const QImage& image) {
    int red = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor colour = image.pixelColor(x, y);
            red += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60 ? 1 : 0;
            blue += colour.blue() > 200 && colour.red() < 60 && colour.green() < 60 ? 1 : 0;
        }
    }
    // A few hundred sampled pixels of each.
    return red > 200 && blue > 200;
}

}  // namespace vesk::testing
