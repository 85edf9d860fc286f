#pragma once

// Includes X11's headers (and their macros): only for files that already do.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string_view>

namespace vesk::testing {

// The mapped top-level window of that title on a display without a window
// manager, where the application's windows are the root's own children.
inline std::optional<Window> mappedTopLevelWindow(Display* display, std::string_view title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int index = 0; index < count; ++index) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[index], &name) && name != nullptr) {
            if (title == name && XGetWindowAttributes(display, children[index], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[index];
            }
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace vesk::testing
