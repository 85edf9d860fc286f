#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The product's web page, offered when a device asks for a newer controller.
namespace VeskControllerWebsite {

inline constexpr const char* downloadTitle = "Download VeskController";

// The page's https address, fixed when the program is built.
const std::string& productPageURL();

// Whether a device's message asks for a newer controller (it contains
// "Update VeskController", letter case as written).
inline bool needsControllerUpdate(std::string_view text) {
    return text.find("Update VeskController") != std::string_view::npos;
}

}  // namespace VeskControllerWebsite
}  // namespace vesk
