/*
 * Holds the parts a program is launched with and finds an added window by its id. The constructor
 * moves each part in and then stops the process on a repeated window id, so the lookup can have
 * one match at most.
 */
#include "ControllerApp/VeskControllerComposition.hpp"

#include <cstdlib>
#include <set>
#include <utility>

namespace vesk {

VeskControllerComposition::VeskControllerComposition(ControllerComposition controller,
                                                     RemoteSurfacePanes::Extensions surface,
                                                     std::vector<VeskControllerWindow> windows, CoreReady coreReady,
                                                     ControllerReady controllerReady)
    : controller_(std::move(controller)),
      surface_(std::move(surface)),
      windows_(std::move(windows)),
      coreReady_(std::move(coreReady)),
      controllerReady_(std::move(controllerReady)) {
    std::set<std::string> ids;
    // The set keeps one of each id: "a", "b", "a" give 2 ids against 3 windows, which the size
    // test below catches.
    for (const VeskControllerWindow& window : windows_) ids.insert(window.id);
    // Which of two windows an id opens would be a guess: a composition that allows it is wrong code.
    if (ids.size() < windows_.size()) std::abort();
}

const VeskControllerComposition& VeskControllerComposition::shared() {
    static const VeskControllerComposition composition(ControllerComposition::standard(),
                                                       RemoteSurfacePanes::Extensions::empty(), {}, nullptr, nullptr);
    return composition;
}

const VeskControllerWindow* VeskControllerComposition::window(const std::string& id) const {
    for (const VeskControllerWindow& window : windows_) {
        // The pointer leads into windows_, so it must not outlive this composition.
        if (window.id == id) return &window;
    }
    return nullptr;
}

}  // namespace vesk
