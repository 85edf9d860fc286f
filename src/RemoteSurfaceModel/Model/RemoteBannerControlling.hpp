#pragma once

#include "Foundation/Published.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// The window's error banner: the text it shows and its Dismiss. Main thread only.
class RemoteBannerControlling {
public:
    using TextEdit = std::function<void(std::optional<std::string>&)>;

    virtual ~RemoteBannerControlling() = default;

    virtual const Published<std::optional<std::string>>& lastError() const = 0;
    virtual void setLastError(std::optional<std::string> text) = 0;
    virtual void modifyLastError(const TextEdit& edit) = 0;
    // The operator's Dismiss: the banner clears, and so does the engine's copy
    // of the error shown, so that it does not come back on the next sync.
    virtual void dismissLastError() = 0;
};

}  // namespace vesk
