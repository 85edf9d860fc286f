#pragma once

#include "ControllerCore/Link/PhoneID.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// An open drag on the maps route slider, over the devices checked when it
// began. A drag whose devices change under the hand stays open until released,
// but moves nothing more.
class RemoteRouteSeekDrag {
public:
    // Opens a drag over `targets`, or with none closes it.
    void set(std::optional<std::vector<PhoneID>> targets);
    const std::optional<std::vector<PhoneID>>& targets() const { return targets_; }
    bool isCancelled() const { return cancelled_; }
    // Whether a seek over `current` targets may move the route now.
    bool moves(const std::vector<PhoneID>& current) const;
    // The open drag moves nothing more.
    void cancel();
    // The same when one of these devices is among its targets.
    void cancelForAny(const std::vector<std::string>& ids);

private:
    std::optional<std::vector<PhoneID>> targets_;
    bool cancelled_ = false;
};

}  // namespace vesk
